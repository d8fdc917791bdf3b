#include "check/helper_thread.h"

namespace {

// Looks this many times (about a millisecond) before sleeping: a thread
// woken from sleep is put on the core of the thread that woke it, behind
// that thread, and jobs are too short for the system to move it in time.
constexpr int kSpins = 1 << 20;

// Waits until `value` differs from `seen`, spinning a little first.
uint32_t wait_change(const std::atomic<uint32_t>& value, uint32_t seen) {
  for (int i = 0; i < kSpins; ++i) {
    const uint32_t now = value.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
  for (;;) {
    value.wait(seen, std::memory_order_acquire);
    const uint32_t now = value.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
}

void helper_loop(void* self) {
  HelperThread& h = *static_cast<HelperThread*>(self);
  uint32_t done = 0;
  for (;;) {
    done = wait_change(h.posted, done);
    if (h.quit.load(std::memory_order_relaxed)) return;
    h.job(h.arg);
    h.finished.store(done, std::memory_order_release);
    h.finished.notify_one();
  }
}

}  // namespace

bool start_helper(HelperThread& h) {
  h.running = start_worker(h.thread, helper_loop, &h);
  return h.running;
}

void post_to_helper(HelperThread& h, void (*job)(void*), void* arg) {
  h.job = job;
  h.arg = arg;
  h.posted.fetch_add(1, std::memory_order_release);
  h.posted.notify_one();
}

void wait_for_helper(HelperThread& h) {
  const uint32_t want = h.posted.load(std::memory_order_relaxed);
  uint32_t now = h.finished.load(std::memory_order_acquire);
  while (now != want)
    now = wait_change(h.finished, now);
}

void stop_helper(HelperThread& h) {
  if (!h.running) return;
  h.quit.store(true, std::memory_order_relaxed);
  h.posted.fetch_add(1, std::memory_order_release);
  h.posted.notify_one();
  join_worker(h.thread);
  h.running = false;
}
