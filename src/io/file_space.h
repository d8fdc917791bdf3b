#pragma once

#include <cstdint>

// Space on the file system that holds `fd`: what ordinary users may still
// use, and whether the system keeps some beyond that for the administrator
// (ext4's reserve for root). Returns 0 or an error code.
struct FileSpace {
  uint64_t usable = 0;
  bool has_reserve = false;
};
int file_space(int fd, FileSpace& space);
