#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

// Helpers for the fault suite: what a directory holds, exactly, and runs of
// pare under strace with faults injected into chosen system calls.

// One entry of a directory: its bytes (a symlink's target after "->", "<dir>"
// for a directory) and its permission bits.
struct FileState {
  std::string bytes;
  mode_t mode = 0;
  bool operator==(const FileState&) const = default;
};
void PrintTo(const FileState& state, std::ostream* out);

// Every entry of `dir` by name. Temporary files of pare, whose names are
// random, are all listed under kTempKey, or kHiddenTempKey for the hidden
// name an output has just before it is put in place.
using Snapshot = std::multimap<std::string, FileState>;
inline constexpr char kTempKey[] = "tempCssJs*.dat";
inline constexpr char kHiddenTempKey[] = ".tempCssJs*.dat";
Snapshot snapshot(const std::string& dir);

// `text` with every temporary file name (and the template shown for a file
// with no name) replaced by kTempKey, so messages can be compared exactly.
std::string mask_temp_names(std::string text);

// Text that no rule changes (no white space, comments or punctuation): the
// temporary file and the output hold exactly these bytes.
std::string plain_text(size_t size);

// A style sheet of `size` bytes or a little more with CR LF lines, tabs and
// comments, and what pare makes of it.
std::string busy_style_sheet(size_t size);
std::string busy_style_sheet_minified(size_t size);

// strace arguments that make pare's unnamed files fail to open, as on a file
// system without them, so that it falls back to named ones. For a run whose
// input is a plain file.
std::vector<std::string> without_unnamed_files();

// Options for running pare under strace with `args` (filters, injections).
RunOptions under_strace(const std::string& cwd, const std::vector<std::string>& args);
// Skips the calling test when strace is missing.
#define SKIP_WITHOUT_STRACE() \
  if (!program_exists("strace")) GTEST_SKIP() << "strace is not installed"

// Skips the calling test under qemu-user, whose own calls come before
// pare's, for a test that stops or fails pare's Nth call of a kind.
#define SKIP_UNDER_EMULATOR_FOR_CALL_NUMBERS() \
  if (emulator_command()[0] != '\0')           \
  GTEST_SKIP() << "counts pare's own calls; under qemu-user the emulator's come first"

// One system call made by pare, as strace logged it.
struct TracedCall {
  std::string name;  // "openat"
  std::string text;  // the whole logged call, arguments and result
  int number = 0;    // 1 for the first call of this name in the process
};

// Runs `pare args` in `cwd` under strace with `strace_args` and returns the
// calls from the opening of `input` on (the loader's calls come before).
std::vector<TracedCall> traced_calls(const std::string& cwd, const std::vector<std::string>& args,
                                     const std::string& input,
                                     const std::vector<std::string>& strace_args = {});

// A pare run in the background, stopped by a SIGSTOP that strace injects at
// a chosen call, so that a test can act while it waits, then let it go on.
struct StoppedRun {
  pid_t strace_pid = -1;
  pid_t pare_pid = -1;
  int err_fd = -1;
};
// Starts pare under strace with `inject` (e.g. "lseek:signal=STOP:when=1")
// and `strace_args`, and waits until pare has stopped; false if it never did.
bool start_stopped(StoppedRun& run, const std::string& cwd, const std::vector<std::string>& args,
                   const std::string& inject, const std::vector<std::string>& strace_args = {});
// Lets the stopped run continue and waits for it to end.
RunResult finish_stopped(StoppedRun& run);

// `err` without the notes strace itself prints (lines starting "strace: ").
std::string without_strace_notes(const std::string& err);
