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
inline constexpr char kOutputTempName[] = ".tempCssJsXXXXXX.dat";
// Room for either name.
inline constexpr size_t kScratchNameSize = 32;
static_assert(sizeof kTempFileName <= kScratchNameSize);
static_assert(sizeof kOutputTempName <= kScratchNameSize);

// The backup is the input's name, exactly as given, followed by ".old".
inline constexpr char kBackupSuffixFormat[] = "%s.old";
inline constexpr size_t kBackupNameSize = 512;

// Where a rewrite stopped. Each failure leaves the disk as it was before the
// run, except where `RewriteResult::input_in_backup` says otherwise.
enum class Failure : unsigned char {
  none,
  out_of_memory,
  open_input,
  foreign_symlink,  // NAME is a symlink owned by neither this user nor root
  not_regular,
  create_temp,
  read_input,
  write_temp,
  backup_exists,
  make_backup,
  input_changed,  // replaced or rewritten by someone else while it was read
  create_output,
  read_temp,
  write_output,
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
  // Pass two failed and the input could not be moved back from its backup.
  bool input_in_backup = false;
  // The name of the scratch file a message is about, as created (the
  // template where the file has none).
  char temp_name[kScratchNameSize] = {};
  // On success, where a Ctrl-Z ended the text before the file's end: its
  // offset in the input, and how many bytes followed it (in the backup
  // only). -1 where the text ran to the end of the file.
  int64_t ctrl_z_offset = -1;
  uint64_t bytes_after_ctrl_z = 0;
};
