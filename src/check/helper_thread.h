#pragma once

#include <atomic>
#include <cstdint>

#include "io/file_steps.h"

// A second thread that runs one job at a time for the thread that owns it,
// which goes on with work of its own meanwhile and then finishes the job:
// by waiting for it where the helper has begun it, or by running it itself
// where the helper has not (a helper that was asleep may not be running
// yet). Started once and kept, so that a job costs a hand-over, not a
// thread.
struct HelperThread {
  WorkerThread thread;
  bool running = false;
  void (*job)(void*) = nullptr;
  void* arg = nullptr;
  // A JobState; on a line of its own, since both threads write it and each
  // line written moves between the threads' cores.
  alignas(128) std::atomic<uint32_t> state{0};
  alignas(128) char after[1];
};

// Starts the thread; false where none can be had (the owner then runs the
// jobs itself).
bool start_helper(HelperThread& helper);

// Gives `job(arg)` to the thread; the owner must not touch what it works on
// until finish_job returns.
void post_to_helper(HelperThread& helper, void (*job)(void*), void* arg);

// Returns once the job is done, by the helper or here.
void finish_job(HelperThread& helper);

// Ends the thread.
void stop_helper(HelperThread& helper);
