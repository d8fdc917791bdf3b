#pragma once

#include <cstddef>
#include <cstdint>

// Fixed names and sizes of the in-place rewrite.

// The temporary file between the passes, in the current directory. It has
// no name where the file system allows; elsewhere the X's are replaced by a
// unique suffix when the file is created.
inline constexpr char kTempFileName[] = "tempCssJsXXXXXX.dat";
inline constexpr int kTempFileSuffixLength = 4;  // ".dat" after the X's
// The output is written into a file with no name in NAME's directory and
// named this, hidden, only for the instant before it is renamed to NAME
// (and from the start where unnamed files are not to be had).
inline constexpr char kOutputHiddenName[] = ".tempCssJsXXXXXX.dat";
// Room for either name.
inline constexpr size_t kScratchNameSize = 32;
static_assert(sizeof kTempFileName <= kScratchNameSize);
static_assert(sizeof kOutputHiddenName <= kScratchNameSize);

// The backup is the input's name, exactly as given, followed by ".old".
inline constexpr char kBackupSuffixFormat[] = "%s.old";
inline constexpr size_t kBackupNameSize = 512;

// Where a rewrite stopped. Each failure leaves the disk as it was before the
// run, except where `RewriteResult::input_in_backup` says otherwise.
enum class Failure : unsigned char {
  none,
  out_of_memory,
  open_input,
  foreign_symlink,          // NAME is a symlink owned by neither this user nor root
  foreign_symlink_in_path,  // so is a link on the way to NAME's directory
  not_regular,
  not_a_file_name,  // the system takes the name for a device or the like (detail says what)
  pseudo_file,      // on /proc, /sys and the like (RewriteResult::detail names it)
  input_file_system_unknown,  // what file system holds it could not be asked
  create_temp,
  temp_not_private,  // the file system left the temporary file open to others
  temp_unchecked,    // who may read it could not be asked
  temp_changed,      // it did not read back as long as it was written
  read_input,
  write_temp,
  backup_exists,
  make_backup,
  input_changed,        // replaced or rewritten by someone else while it was read
  input_cut_short,      // its reads ended before its size, which did not change
  input_relinked,       // its names changed meanwhile, as another run on another name does
  input_removed,        // NAME was removed before the output could take its place
  backup_unverifiable,  // the backup shows another file number and cannot be read back
  create_output,
  output_not_private,  // the file system left the new output open to others
  output_unchecked,    // who may read it could not be asked
  read_input_acl,      // the input's access ACL could not be read
  output_too_wide,     // it shows more access than the input, once given the input's
  output_replaced,     // another file put under the output's hidden name
  give_owner,          // a privileged run could not give the output the input's owner
  read_temp,
  write_output,
  reserve_temp,     // a privileged run stopped before the space kept for root
  reserve_output,   // the same, writing the output
  reserve_unknown,  // a privileged run could not ask how much space is left
  mode_not_kept,    // the output did not keep the mode set after the last write
  close_output,
  publish_output,  // the output is complete but could not be put under NAME
  remove_temp,     // the output is complete; only the temporary file is left
};

// What one pass reports.
struct Status {
  Failure failure = Failure::none;
  int error = 0;  // errno of the failed call, 0 where none applies
};

struct RewriteResult {
  Failure failure = Failure::none;
  int error = 0;
  // NAME no longer holds the input, which NAME.old holds.
  bool input_in_backup = false;
  // Files a failed run could not take back: the backup, and up to three
  // scratch names (the output's, a second name of the input, the temporary
  // file's), "" where none.
  bool backup_left = false;
  char left[3][kScratchNameSize] = {};
  // Where the input was left under a scratch name rather than NAME or
  // NAME.old (a run that swapped it out and then could not name it
  // NAME.old, nor swap it back over a file saved at NAME meanwhile); "" where
  // not.
  char input_left_as[kScratchNameSize] = {};
  // More about the failure, where it has more ("proc" for pseudo_file).
  const char* detail = nullptr;
  // The name of the scratch file a message is about, as created (the
  // template where the file has none).
  char temp_name[kScratchNameSize] = {};
  // On success, where a Ctrl-Z ended the text before the file's end: its
  // offset in the input, and how many bytes followed it (in the backup
  // only). -1 where the text ran to the end of the file.
  int64_t ctrl_z_offset = -1;
  uint64_t bytes_after_ctrl_z = 0;
};
