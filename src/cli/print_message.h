#pragma once

#include <cstddef>

// Writes a message, `len` bytes of UTF-8, to stderr as this system shows
// text there (cli/posix/, cli/win/). Nothing more can be done if stderr
// itself fails; the exit code still tells.
void print_message(const char* text, size_t len);
