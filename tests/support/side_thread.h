#pragma once

// A second thread beside the test's own, for the tests that act while
// something else goes on: a writer that a reader follows, a run that the
// test changes files under, a sampler of free space while pare writes.
// Header only: the unit tests and the suites that run the binary share it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>

// `work` on a thread of its own, started at once. `finished` is set once
// it has returned, for a loop on the test's thread that waits for it or for
// something else, whichever comes first. Joined by join() or when it goes.
struct SideThread {
  explicit SideThread(std::function<void()> work)
      : thread([this, work = std::move(work)] {
          work();
          finished = true;
        }) {}
  ~SideThread() { join(); }
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;
  void join() {
    if (thread.joinable()) thread.join();
  }
  std::atomic<bool> finished{false};  // declared first: set up before the thread starts
  std::thread thread;
};

// Runs `work` on this thread and `sample` over and over on a side thread,
// `pause` apart, until `work` has returned.
inline void sample_while(const std::function<void()>& work, const std::function<void()>& sample,
                         std::chrono::microseconds pause) {
  std::atomic<bool> done{false};
  SideThread sampler([&] {
    while (!done) {
      sample();
      std::this_thread::sleep_for(pause);
    }
  });
  work();
  done = true;
  sampler.join();
}

// Writes `content` to `fd` as a pass writes a file that another follows:
// in pieces of 1 to 70000 bytes with a pause of up to 300 us after about a
// quarter of them, all drawn from `seed`; `written(total)` after each.
inline void write_in_random_pieces(int fd, const std::string& content, unsigned seed,
                                   const std::function<void(size_t total)>& written) {
  std::mt19937 rng(seed);
  size_t done = 0;
  while (done < content.size()) {
    const size_t n = std::min<size_t>(content.size() - done, rng() % 70000 + 1);
    ASSERT_EQ(write(fd, content.data() + done, n), static_cast<ssize_t>(n));
    done += n;
    written(done);
    if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
  }
}
