#include "io/racy_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "io/stamp_window.h"
#include "support/scratch_dir.h"

namespace {

bool clock_past(const struct timespec& stamp) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now.tv_sec > stamp.tv_sec || (now.tv_sec == stamp.tv_sec && now.tv_nsec > stamp.tv_nsec);
}

// A file written just before, as a build step leaves it: where no content
// check is asked for, the clock that stamps it is already past both its
// stamps when the call returns, so that any change from then on moves one.
TEST(RacyInput, NoContentCheckOnlyOnceTheStampingClockIsPast) {
  ScratchDir dir;
  const std::string path = dir / "fresh.js";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "a{}", 3), 3);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    // Large enough that waiting is always the cheaper.
    st.st_size = 1'000'000'000'000;
    if (!needs_content_check(st, true)) {
      EXPECT_TRUE(clock_past(st.st_mtim));
      EXPECT_TRUE(clock_past(st.st_ctim));
    }
    // A file system whose stamps this run cannot trust takes the window.
    EXPECT_TRUE(needs_content_check(st, false));
  }
}

}  // namespace
