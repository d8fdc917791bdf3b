#pragma once

#include <cstddef>

// Writes the system's own text for the error `code` a rewrite reported (an
// errno value on POSIX, a GetLastError value on Windows) into `out`, one
// line, always terminated, as the reason in "pare: NAME: reason". Each
// system has its own (cli/posix/, cli/win/). Returns `out`.
const char* describe_error(int code, char* out, size_t size);
