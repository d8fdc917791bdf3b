#pragma once

#include <cstdint>

// Whether a file time is too close to now to tell a later change from it: a
// change made within the time's own granularity of the one it records can
// leave it as it was, so a file changed that recently is checked by its
// bytes. The granularity shows in the time itself. One with no fraction of a
// second may be kept to the second, or to two (FAT): it takes the wide
// window. One with a fraction, on a file system this run cannot tell stamps
// from this machine's clock (remote, FUSE, exFAT's hundredths), takes a
// tenth of a second.
inline constexpr int64_t kCoarseStampWindowNs = 2'000'000'000;
inline constexpr int64_t kFineStampWindowNs = 100'000'000;

// What a content check costs per byte, in picoseconds: the digest as pass
// one reads (0.1 to 0.2 ns a byte), then the whole input read again from the
// page cache and digested (0.2 to 0.3 ns).
inline constexpr int64_t kContentCheckPsPerByte = 400;

struct StampTime {
  int64_t sec = 0;
  int64_t nsec = 0;
};

constexpr int64_t ns_between(StampTime from, StampTime to) {
  return (to.sec - from.sec) * 1'000'000'000 + (to.nsec - from.nsec);
}

constexpr bool too_recent_to_tell(StampTime stamp, StampTime now) {
  const int64_t window = stamp.nsec == 0 ? kCoarseStampWindowNs : kFineStampWindowNs;
  // A stamp ahead of the clock is always too recent; one seconds behind it
  // never is, and the rest fits nanoseconds.
  if (stamp.sec > now.sec) return true;
  if (now.sec - stamp.sec > 3) return false;
  return ns_between(stamp, now) < window;
}

// How a run makes sure that a change to the input while it runs shows.
enum class RacyCheck {
  none,     // its times move with any change from now on
  wait,     // they will once the stamping clock is past `until`: read from then
  content,  // they might not: its bytes are read again at the end
};

struct RacyPlan {
  RacyCheck check = RacyCheck::none;
  StampTime until{};
};

// The input's stamps as fstat showed them, against the clock a local file
// system stamps from (`coarse_now`, read after that fstat; one `tick_ns`
// per step). Where `kernel_stamped` (the file system keeps nanoseconds and
// takes them from that clock), any change gets a stamp no earlier than the
// clock at that moment: once the clock is past both stamps, a change moves
// one of them. A stamp in the clock's current step needs the next step; a
// stamp further ahead was set by hand (or the clock went back) and tells
// nothing. Waiting for the next step costs up to a tick, reading the input
// again a time that grows with its `size`: the cheaper is chosen.
constexpr RacyPlan plan_racy_check(StampTime mtime, StampTime ctime, StampTime coarse_now,
                                   int64_t tick_ns, bool kernel_stamped, uint64_t size) {
  const StampTime stamps[] = {mtime, ctime};
  RacyPlan plan;
  for (const StampTime stamp : stamps) {
    if (!kernel_stamped || stamp.nsec == 0) {
      if (too_recent_to_tell(stamp, coarse_now)) return {RacyCheck::content, {}};
      continue;
    }
    if (stamp.sec < coarse_now.sec - 3) continue;
    if (stamp.sec > coarse_now.sec + 1) return {RacyCheck::content, {}};
    const int64_t ahead = ns_between(coarse_now, stamp);
    if (ahead < 0) continue;
    if (ahead >= tick_ns) return {RacyCheck::content, {}};
    if (plan.check == RacyCheck::none || ns_between(plan.until, stamp) > 0) {
      plan = {RacyCheck::wait, stamp};
    }
  }
  if (plan.check == RacyCheck::wait) {
    const int64_t wait_ns = ns_between(coarse_now, plan.until) + tick_ns;
    if (static_cast<uint64_t>(wait_ns) * 1000 > size * kContentCheckPsPerByte) {
      return {RacyCheck::content, {}};
    }
  }
  return plan;
}
