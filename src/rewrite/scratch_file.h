#pragma once

#include <sys/stat.h>

#include "io/unique_fd.h"
#include "rewrite/rewrite_result.h"

// A file the rewrite writes and may have to take back: pass one's temporary
// file, or the output before it is put in place. It has no name where the
// file system allows, so that nothing is left of it if the run dies; where
// `named`, `name` in `dir_fd` is it for as long as it is the file `id` says.
struct ScratchFile {
  UniqueFd fd;
  int dir_fd = -1;
  char name[kScratchNameSize] = {};
  bool named = false;
  struct stat id {};
};

// Creates `file` in `dir_fd`, owner-only, readable and writable: with no
// name, or else under a unique name made from `pattern` (a template of
// kTempFileName's shape).
int create_scratch(ScratchFile& file, int dir_fd, const char* pattern);

// Gives `file` a unique name from its pattern if it has none yet.
int name_scratch(ScratchFile& file);

// Takes back the name of `file` if it still names it; without one, closing
// the file is all it takes.
int discard_scratch(ScratchFile& file);
