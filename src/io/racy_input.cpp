#include "io/racy_input.h"

#include <time.h>

#include <cerrno>

#include "io/stamp_window.h"

namespace {

// The clock a local file system stamps times from.
StampTime stamping_clock() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return {t.tv_sec, t.tv_nsec};
}

// The clock the stamping clock follows a tick behind.
StampTime precise_clock() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return {t.tv_sec, t.tv_nsec};
}

// Sleeps until the stamping clock is past `until`: true once it is. That
// clock moves a whole number of ticks after its last step, so the sleep
// lasts until the step due after `until`, as the precise clock tells; a
// step that comes late (a core with its tick stopped) gets short naps, and
// a clock still short of `until` after two ticks' worth of them is not one
// to rely on.
bool wait_for_clock(StampTime until, int64_t tick_ns) {
  const int64_t shortest = tick_ns / 8 > 0 ? tick_ns / 8 : 1;
  int64_t slept = 0;
  for (;;) {
    const StampTime now = stamping_clock();
    const int64_t left = ns_between(now, until);
    if (left < 0) return true;
    if (slept > 2 * tick_ns) return false;
    // A little past the step, which the tick's own work delays.
    const int64_t due =
        (left / tick_ns + 1) * tick_ns - ns_between(now, precise_clock()) + shortest / 2;
    const int64_t nap = due > shortest ? due : shortest;
    struct timespec t {
      nap / 1'000'000'000, static_cast<long>(nap % 1'000'000'000)
    };
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
    slept += nap;
  }
}

}  // namespace

bool needs_content_check(const struct stat& st, bool kernel_stamped) {
  struct timespec res {};
  if (::clock_getres(CLOCK_REALTIME_COARSE, &res) != 0 || res.tv_sec != 0 || res.tv_nsec <= 0) {
    kernel_stamped = false;  // no step to wait for: the wide windows
  }
  const RacyPlan plan = plan_racy_check(
      {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}, {st.st_ctim.tv_sec, st.st_ctim.tv_nsec},
      stamping_clock(), res.tv_nsec, kernel_stamped, static_cast<uint64_t>(st.st_size));
  if (plan.check == RacyCheck::wait) return !wait_for_clock(plan.until, res.tv_nsec);
  return plan.check == RacyCheck::content;
}
