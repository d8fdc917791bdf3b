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
  // Each on a line of its own: one thread writes it while the other waits
  // on it, and a line written moves between the threads' cores.
  alignas(128) std::atomic<uint32_t> posted{0};  // jobs given, counting
  std::atomic<bool> quit{false};
  alignas(128) std::atomic<uint32_t> finished{0};  // jobs done, counting
  alignas(128) char after[1];
};

// Starts the thread; false where none can be had (the owner then runs the
// jobs itself).
bool start_helper(HelperThread& helper);

// Gives the thread `job(arg)`; the owner must not touch what it works on
// until wait_for_helper returns.
void post_to_helper(HelperThread& helper, void (*job)(void*), void* arg);
void wait_for_helper(HelperThread& helper);

// Ends the thread, once its job is done.
void stop_helper(HelperThread& helper);
