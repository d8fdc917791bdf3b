#pragma once

#include <cstddef>

// Fixed names and sizes of the in-place rewrite.

// The temporary file between the passes, in the current directory. The X's
// are replaced by a unique suffix when the file is created.
inline constexpr char kTempFileName[] = "tempCssJsXXXXXX.dat";
inline constexpr int kTempFileSuffixLength = 4;  // ".dat" after the X's

// The backup is the input's name, exactly as given, followed by ".old".
inline constexpr char kBackupSuffixFormat[] = "%s.old";
inline constexpr size_t kBackupNameSize = 512;

// Where a rewrite stopped. Each failure leaves the disk as it was before the
// run, except where `RewriteResult::input_in_backup` says otherwise.
enum class Failure : unsigned char {
  none,
  out_of_memory,
  open_input,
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
  remove_temp,  // the output is complete; only the temporary file is left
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
  // The temporary file's name as created, for messages.
  char temp_name[sizeof kTempFileName] = {};
};
