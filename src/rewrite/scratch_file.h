#pragma once

#include "io/file_steps.h"
#include "io/unique_fd.h"
#include "rewrite/rewrite_result.h"

// A file the rewrite writes and may have to take back: pass one's temporary
// file, or the output before it is put in place. It is gone if the run
// dies, where the file system allows (no name, or a name marked for
// deletion); where `named`, `name` in `dir_fd` is it for as long as it is
// the file `id` says.
struct ScratchFile {
  UniqueFd fd;
  DirRef dir_fd{};
  char name[kScratchNameSize] = {};
  bool named = false;
  FileId id{};
};

// Creates `file` in `dir`, owner-only, readable and writable: gone if the
// run dies, or else under a unique name made from `pattern` (a template of
// kTempFileName's shape). `may_keep` is false for a file never named.
int create_scratch(ScratchFile& file, DirRef dir, const char* pattern, bool may_keep = true);

// Gives `file` a unique name from its pattern if it has none yet; from
// then on it outlives the run.
int name_scratch(ScratchFile& file);

// Takes back the name of `file` if it still names it; without one, closing
// the file is all it takes.
int discard_scratch(ScratchFile& file);
