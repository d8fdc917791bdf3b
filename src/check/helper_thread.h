#pragma once

#include <atomic>
#include <cstdint>

#include "io/file_steps.h"

// A second thread that runs one job at a time for the thread that owns it,
// which goes on with work of its own meanwhile and then waits for the job.
// Started once and kept, so that a job costs a hand-over, not a thread.
struct HelperThread {
  WorkerThread thread;
  bool running = false;
  void (*job)(void*) = nullptr;
  void* arg = nullptr;
  // A JobState; on a line of its own, since both threads write it and a
  // line written moves between the threads' cores.
  alignas(128) std::atomic<uint32_t> state{0};
  alignas(128) char after[1];
};

// Starts the thread; false where none can be had (the owner then does the
// work itself).
bool start_helper(HelperThread& helper);

// Gives `job(arg)` to the thread; the owner must not touch what the job
// works on, but through atomics, until wait_for_job returns.
void post_to_helper(HelperThread& helper, void (*job)(void*), void* arg);
void wait_for_job(HelperThread& helper);

// Waits until `value` differs from `seen` and returns it: a little while
// looking, then asleep until another thread stores and notifies.
uint64_t wait_for_change(const std::atomic<uint64_t>& value, uint64_t seen);

// Ends the thread.
void stop_helper(HelperThread& helper);
