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

}  // namespace
