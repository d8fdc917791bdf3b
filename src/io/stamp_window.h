#pragma once

#include <cstdint>

// Whether a file time is too close to now to tell a later change from it: a
// change made within the time's own granularity of the one it records can
// leave it as it was, so a file changed that recently is checked by its
// bytes. The granularity shows in the time itself. One with no fraction of a
// second may be kept to the second, or to two (FAT): it takes the wide
// window. One with a fraction is kept at least to the kernel's clock tick
// (10 ms at most on Linux): a tenth of a second covers it with room, and
// spares most files copied or built just before the run a second read.
inline constexpr int64_t kCoarseStampWindowNs = 2'000'000'000;
inline constexpr int64_t kFineStampWindowNs = 100'000'000;

struct StampTime {
  int64_t sec = 0;
  int64_t nsec = 0;
};

constexpr bool too_recent_to_tell(StampTime stamp, StampTime now) {
  const int64_t window = stamp.nsec == 0 ? kCoarseStampWindowNs : kFineStampWindowNs;
  // A stamp ahead of the clock is always too recent; one seconds behind it
  // never is, and the rest fits nanoseconds.
  if (stamp.sec > now.sec) return true;
  if (now.sec - stamp.sec > 3) return false;
  const int64_t apart = (now.sec - stamp.sec) * 1'000'000'000 + (now.nsec - stamp.nsec);
  return apart < window;
}
