#pragma once

#include "fast/implementation.h"
#include "io/file_progress.h"
#include "io/file_steps.h"
#include "io/unique_fd.h"
#include "rewrite/pass_checks.h"
#include "rewrite/rewrite_buffers.h"
#include "rules/file_kind.h"

// What pass two needs to run beside pass one.
struct PassTwoTask {
  int temp_fd = -1;  // the temporary file, read from its start as it grows
  int out_fd = -1;   // the output file
  FileKind kind = FileKind::css;
  RewriteBuffers* buffers = nullptr;
  const Implementation* impl = nullptr;
  PassChecks checks;
};

// The side-by-side mode: pass two on a thread of its own, reading the
// temporary file just behind pass one, which runs on the caller's thread
// and writes it through a TextWriter told of `progress()`.
//
// Contract, for the one thread that owns it:
//  - start() at most once; where it returns false (no thread to be had),
//    nothing was started and the passes are to take turns instead.
//  - After a true start(), pass one writes with publish_progress(writer,
//    progress()), then calls finish() exactly once with its status (the
//    destructor finishes, as abandoned, a start that was not finished).
//  - Memory ordering: the counter in progress() is stored after the bytes it
//    counts were written, and loaded before they are read (sequentially
//    consistent atomics), so pass two never reads past what pass one wrote;
//    finish() returns after pass two's thread has ended (join_worker), so
//    everything pass two did is visible to the caller then.
//  - Where pass two fails, it stops reading and pass one's next write out
//    fails (ECANCELED): pass one stops early instead of reading the rest of
//    the input, and pass two's failure is the one reported.
//  - Pass two reads through a descriptor of its own (open_second_reader),
//    which on some systems keeps a position that reads move.
//  - Both report the system's own error codes (pass_error, each on its
//    own thread).
class SideBySide {
 public:
  SideBySide() = default;
  SideBySide(const SideBySide&) = delete;
  SideBySide& operator=(const SideBySide&) = delete;
  ~SideBySide();

  // Starts pass two on `task` in a thread of its own; false where no thread
  // (or second reader) can be had.
  bool start(const PassTwoTask& task);

  // What pass one's writer tells of each write.
  FileProgress& progress() { return progress_; }

  // Ends the writing (complete when `pass_one` is no failure), waits for
  // pass two, and returns the failure to report: pass one's, as if the
  // passes had run one after the other, unless pass one stopped because
  // pass two had failed.
  Status finish(Status pass_one);

 private:
  static void run_pass_two(void* self);

  PassTwoTask task_;
  FileProgress progress_;
  Status pass_two_;
  UniqueFd reader_;
  WorkerThread thread_;
  bool running_ = false;
};
