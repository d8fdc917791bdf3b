#pragma once

// Helpers shared by the fuzz targets.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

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
