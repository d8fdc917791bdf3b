#pragma once

// What open_for_check found, besides an error.
struct CheckOpened {
  int fd = -1;                       // the file, where `regular`
  bool regular = false;              // false, and nothing open, for a directory, device or FIFO
  const char* not_a_file = nullptr;  // the system takes the name for something else: what
};

// Opens the file `name` (UTF-8) for pare-check to read, as a descriptor
// the text reader reads. Returns 0, or the system's error code for
// describe_error. A name the system takes for something other than a file
// (Windows: a device, a stream) is refused before anything is opened, as
// pare refuses it. Each system has its own (io/posix/, io/win/).
int open_for_check(const char* name, CheckOpened& opened);
