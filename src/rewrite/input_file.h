#pragma once

#include "io/file_steps.h"
#include "io/unique_fd.h"
#include "rewrite/rewrite_result.h"

// The file to rewrite, open for reading, and what its name held when it was
// opened: the file itself, or a symlink to it.
struct InputFile {
  UniqueFd fd;
  FileId file{};
  FileId named{};
  bool remote = false;           // on a file system whose client may cache it
  bool times_untrusted = false;  // checked by its bytes however long ago it changed
  bool kernel_stamped = false;   // its times come from this kernel's clock (InputOpened)
};

// Opens `base` in `dir` for reading without blocking (a FIFO is refused
// afterwards, not waited on). Symlinks are followed, each to the end of a
// chain, only where they belong to this user or to root: someone else's
// link could make a privileged run publish a file that only it may read.
// A file on a pseudo file system is refused too (`pseudo` names it): its
// content depends on who reads it.
Status open_input(DirRef dir, const char* base, InputFile& input, const char*& pseudo);
