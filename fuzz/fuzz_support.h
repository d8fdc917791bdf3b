#pragma once

// Helpers shared by the fuzz targets.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "io/text_writer.h"

// Stops the run, so libFuzzer keeps the input, when a property fails.
inline void check(bool ok, const char* what) {
  if (!ok) {
    __builtin_printf("property violated: %s\n", what);
    std::abort();
  }
}

// An in-memory file holding p[0, n), positioned at its start.
inline int memory_file(const unsigned char* p, size_t n) {
  const int fd = memfd_create("fuzz", MFD_CLOEXEC);
  check(fd >= 0, "memfd_create");
  check(write_all(fd, p, n) == 0, "write to memfd");
  check(lseek(fd, 0, SEEK_SET) == 0, "lseek");
  return fd;
}

// Text mode by hand, as the tests' whole-text model has it: what a read of
// p[0, n) delivers (CR LF as LF, a lone CR kept, Ctrl-Z ends the text) and
// what a write of `text` puts in the file (each LF as CR LF).
inline std::vector<unsigned char> read_in_text_mode(const unsigned char* p, size_t n) {
  std::vector<unsigned char> text;
  for (size_t i = 0; i < n && p[i] != 26; ++i) {
    if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') continue;  // the LF follows
    text.push_back(p[i]);
  }
  return text;
}

inline std::vector<unsigned char> write_in_text_mode(const std::vector<unsigned char>& text) {
  std::vector<unsigned char> bytes;
  for (const unsigned char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}
