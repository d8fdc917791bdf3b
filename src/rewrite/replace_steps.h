#pragma once

#include <cstddef>
#include <cstdint>

#include "io/file_steps.h"
#include "rewrite/input_file.h"
#include "rewrite/pass_checks.h"
#include "rewrite/rewrite_result.h"

// The steps that check the input once the passes are done, make its backup
// and take that back: each relative to NAME's directory, opened once.

// Where the rewrite happens: NAME's directory, opened once, and the names
// in it.
struct Place {
  UserId user{};  // the user the run acts as, asked once
  DirRef dir_fd{};
  const char* base = nullptr;
  char backup[kBackupNameSize] = {};
};

// What the rewrite knows of the input as it goes.
struct InputWatch {
  const InputFile& input;
  PassOneReport read;       // what pass one read and wrote
  bool racy = false;        // changed too recently for its times to tell a later change
  bool renumbered = false;  // the file system gave the backup another file number
  FileId name_id{};         // what NAME is to hold: input.named, or as NAME shows it after
  FileId backup_id{};       // what NAME.old holds once made
  unsigned char* buffer;    // for reading files back once the passes are done
  size_t capacity;
  // The digest of the input's first input.file.st_size bytes, read once
  // where a file system that renumbers first needs it and kept for every
  // later comparison.
  bool input_digest_known = false;
  uint64_t input_digest = 0;
};

// Whether `name` in `dir` holds the input, known as `expected`. Where the
// file system numbers names rather than files (`w.renumbered`), the same
// kind, size, time and bytes are taken for the same file. `err` is set where
// that cannot be read.
bool holds_input(DirRef dir, const char* name, const FileId& expected, InputWatch& w, int& err);

// Whether NAME still holds the file that was read, unchanged since: its
// times, and where they are too coarse to tell (`w.racy`), its bytes; and
// whether it was read to its size, unless a Ctrl-Z ended the text. Only
// its change time moved is taken for its names changing (input_relinked)
// where its number of links moved too, or its bytes are known the same.
Status check_input(const Place& place, InputWatch& w);

// How the backup is made.
enum class BackupWay {
  none,        // not made (or taken back)
  link,        // a second name of the input
  move,        // the input moved to NAME.old, NAME free for the output
  after_swap,  // not yet: the output swaps places with the input, which
               // then moves from the output's hidden name to NAME.old
};

// Makes the backup, a second name of the input where hard links are to be
// had. Where the link is refused and `may_swap`, makes nothing and leaves
// it for after the swap (`after_swap`), so that NAME is never missing; else
// moves the input there (`move`). Never replaces a file. Where the file
// system gives the link another number than the file had, the backup is
// read back instead. Takes the backup back where it fails after making it.
Status make_backup(const Place& place, InputWatch& w, bool may_swap, BackupWay& way,
                   RewriteResult& result);

// Where the rewrite failed after the backup was made: the backup goes only
// while NAME still holds the input, so that the input always keeps a name.
void take_back_backup(const Place& place, InputWatch& w, bool moved, RewriteResult& result);
