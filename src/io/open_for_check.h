#pragma once

// Opens the file `name` (UTF-8) for pare-check to read, as a descriptor
// the text reader reads. Returns 0, or the system's error code for
// describe_error; `regular` is false, and nothing is opened, for a
// directory, a device or a FIFO. Each system has its own (io/posix/, io/win/).
int open_for_check(const char* name, int& fd, bool& regular);
