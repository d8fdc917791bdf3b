/*
 * Runs two tables of fixed times through too_recent_to_tell and plan_racy_check, so the results
 * depend on no real clock or file. The first table pins how old a stamp must be before it counts
 * as settled. The second pins the choice between no check, a wait and a content check, given both
 * stamps, the clock and its step, the file system's kind and the file's size.
 */
#include "io/stamp_window.h"

#include <gtest/gtest.h>

namespace {

struct WindowCase {
  const char* what;
  StampTime stamp;
  StampTime now;
  bool too_recent;
};

TEST(StampWindow, WidthFollowsTheStampsGranularity) {
  // A stamp with a zero fraction needs 2 s to pass, one with a nonzero fraction 100 ms. From
  // 100.950 to 101.049 is 99 ms, still too recent, and one more millisecond settles it. A stamp
  // ahead of the clock is too recent however far ahead it lies.
  const WindowCase cases[] = {
      {"whole second, 1.9 s ago", {100, 0}, {101, 900'000'000}, true},
      {"whole second, just 2 s ago", {100, 0}, {102, 0}, false},
      {"whole second, in the same second", {100, 0}, {100, 400'000'000}, true},
      {"fraction, 99 ms ago", {100, 950'000'000}, {101, 49'000'000}, true},
      {"fraction, 100 ms ago", {100, 950'000'000}, {101, 50'000'000}, false},
      {"fraction, 1.5 s ago", {100, 500'000'000}, {102, 0}, false},
      {"fraction, an hour ago", {100, 1}, {3700, 1}, false},
      {"whole second, an hour ago", {100, 0}, {3700, 0}, false},
      {"in the future", {200, 5}, {100, 0}, true},
      {"far in the future", {5'000'000'000, 0}, {100, 0}, true},
  };
  for (const WindowCase& c : cases) {
    EXPECT_EQ(too_recent_to_tell(c.stamp, c.now), c.too_recent) << c.what;
  }
}

struct PlanCase {
  const char* what;
  StampTime mtime;
  StampTime ctime;
  bool kernel_stamped;
  uint64_t size;
  RacyCheck check;
  // Compared only in rows that expect a wait; the others leave it empty.
  StampTime until;
};

// The stamping clock reads 100.5 s and steps 4 ms at a time; a content
// check of 100 MB costs about 40 ms, of 1 MB under 1 ms.
TEST(StampWindow, PlanWaitsForTheStampingClockOrChecksTheBytes) {
  constexpr StampTime kNow{100, 500'000'000};
  constexpr int64_t kTick = 4'000'000;
  constexpr uint64_t kLarge = 100'000'000;
  constexpr uint64_t kSmall = 1'000'000;
  // With the clock at 100.500 and a 4 ms step, 100.502 can still be waited for, while 100.504 is a
  // whole step ahead and gets a content check. A zero fraction falls back to the 2 s window even
  // where the kernel stamps: 100.0 needs the check, 97.0 does not.
  const PlanCase cases[] = {
      {"both stamps a tick before the clock",
       {100, 496'000'000},
       {100, 496'000'000},
       true,
       kLarge,
       RacyCheck::none,
       {}},
      {"change time one nanosecond before the clock",
       {90, 1},
       {100, 499'999'999},
       true,
       kSmall,
       RacyCheck::none,
       {}},
      {"change time at the clock, large",
       {90, 1},
       {100, 500'000'000},
       true,
       kLarge,
       RacyCheck::wait,
       {100, 500'000'000}},
      {"change time at the clock, small",
       {90, 1},
       {100, 500'000'000},
       true,
       kSmall,
       RacyCheck::content,
       {}},
      {"both in the current step: the later one",
       {100, 502'000'000},
       {100, 501'000'000},
       true,
       kLarge,
       RacyCheck::wait,
       {100, 502'000'000}},
      {"a whole tick ahead: set by hand",
       {100, 504'000'000},
       {100, 496'000'000},
       true,
       kLarge,
       RacyCheck::content,
       {}},
      {"whole seconds on a kernel-stamped file system",
       {100, 0},
       {100, 0},
       true,
       kLarge,
       RacyCheck::content,
       {}},
      {"whole seconds, 3 s before", {97, 0}, {97, 0}, true, kLarge, RacyCheck::none, {}},
      {"not kernel stamped, 50 ms before",
       {100, 450'000'000},
       {100, 450'000'000},
       false,
       kLarge,
       RacyCheck::content,
       {}},
      {"not kernel stamped, 200 ms before",
       {100, 300'000'000},
       {100, 300'000'000},
       false,
       kLarge,
       RacyCheck::none,
       {}},
      {"far in the future", {5'000'000'000, 1}, {100, 1}, true, kLarge, RacyCheck::content, {}},
      {"an hour before", {-3500, 1}, {-3500, 1}, true, kLarge, RacyCheck::none, {}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RacyPlan plan = plan_racy_check(c.mtime, c.ctime, kNow, kTick, c.kernel_stamped, c.size);
    EXPECT_EQ(plan.check, c.check);
    if (c.check == RacyCheck::wait) {
      EXPECT_EQ(plan.until.sec, c.until.sec);
      EXPECT_EQ(plan.until.nsec, c.until.nsec);
    }
  }
}

}  // namespace
