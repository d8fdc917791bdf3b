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

// Sleeps until the stamping clock is past `until`: true once it is. The clock
// moves a tick at a time behind the precise one, so a sleep may end before
// it has moved; a clock still short of `until` after two ticks' worth of
// naps is not one to rely on.
bool wait_for_clock(StampTime until, int64_t tick_ns) {
  const int64_t shortest = tick_ns / 8 > 0 ? tick_ns / 8 : 1;
  int64_t slept = 0;
  for (;;) {
    const int64_t left = ns_between(stamping_clock(), until);
    if (left < 0) return true;
    if (slept > 2 * tick_ns) return false;
    const int64_t nap = left + 1 > shortest ? left + 1 : shortest;
    struct timespec t {
      0, static_cast<long>(nap)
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
