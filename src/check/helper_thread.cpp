#include "check/helper_thread.h"

#include "io/sleep_while.h"

namespace {

enum JobState : uint32_t { idle, posted, done, quit };

// Looks this many times (about a millisecond) before sleeping: a thread
// woken from sleep is put on the core of the thread that woke it, behind
// that thread, and a short wait ends sooner than the system moves it.
constexpr int kSpins = 1 << 20;

// Waits until `value` differs from `seen`, spinning a little first.
template <typename T>
T wait_change(const std::atomic<T>& value, T seen) {
  for (int i = 0; i < kSpins; ++i) {
    const T now = value.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
  for (;;) {
    sleep_while(value, seen);
    const T now = value.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
}

void helper_loop(void* self) {
  HelperThread& h = *static_cast<HelperThread*>(self);
  uint32_t now = h.state.load(std::memory_order_acquire);
  for (;;) {
    if (now == quit) return;
    if (now == posted) {
      h.job(h.arg);
      h.state.store(done, std::memory_order_release);
      wake_sleepers(h.state);
      now = done;
    }
    now = wait_change(h.state, now);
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
  h.state.store(posted, std::memory_order_release);
  wake_sleepers(h.state);
}

void wait_for_job(HelperThread& h) {
  uint32_t now = h.state.load(std::memory_order_acquire);
  while (now != done)
    now = wait_change(h.state, now);
  h.state.store(idle, std::memory_order_relaxed);
}

uint64_t wait_for_change(const std::atomic<uint64_t>& value, uint64_t seen) {
  return wait_change(value, seen);
}

void stop_helper(HelperThread& h) {
  if (!h.running) return;
  h.state.store(quit, std::memory_order_release);
  wake_sleepers(h.state);
  join_worker(h.thread);
  h.running = false;
}
