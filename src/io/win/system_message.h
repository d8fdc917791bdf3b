#pragma once

#include <cstddef>

// Writes the system's own text for the error `code` (a GetLastError value)
// into `out` as UTF-8, one line with no closing period, so that it reads
// as the reason in "pare: NAME: reason"; "error N" where the system has
// none or it does not fit `size`. Always terminated. Returns its length.
size_t system_message(unsigned long code, char* out, size_t size);
