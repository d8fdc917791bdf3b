#pragma once

#include <sys/stat.h>

#include "io/unique_fd.h"
#include "rewrite/rewrite_result.h"

// The file to rewrite, open for reading, and what its name held when it was
// opened: the file itself, or a symlink to it.
struct InputFile {
  UniqueFd fd;
  struct stat file {};
  struct stat named {};
  bool remote = false;          // on a file system whose client may cache it (FileSystemKind)
  bool kernel_stamped = false;  // its times come from this kernel's clock (FileSystemKind)
};

// Opens `base` in `dir_fd` for reading without blocking (a FIFO is refused
// afterwards, not waited on). Symlinks are followed, each to the end of a
// chain, only where they belong to this user or to root: someone else's
// link could make a privileged run publish a file that only it may read.
// A file on a pseudo file system is refused too (`pseudo` names it): its
// content depends on who reads it.
Status open_input(int dir_fd, const char* base, InputFile& input, const char*& pseudo);
