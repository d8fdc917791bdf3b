#pragma once

// Files in memory for the tests that run a pass from file to file, and the
// comparison of what they hold.
#include <gtest/gtest.h>

#include <string>

// A new file in memory holding `content`, its offset at the start; the
// caller closes it.
int memory_file(const char* name, const std::string& content = {});

// Everything the file `fd` holds.
std::string file_bytes(int fd);

// Whether `got` is `want`, naming the first byte where they differ.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want);
