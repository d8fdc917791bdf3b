#pragma once

#include <unistd.h>

// Owns a file descriptor and closes it when it goes out of scope. Closing
// that matters (an output file) is done explicitly with `close_checked`, so
// its error is seen; the destructor only cleans up after failures.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Takes `fd`, closing the one held before.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  int get() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it from then on.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  bool valid() const { return fd_ >= 0; }

  // Closes now; returns 0 or the errno of a failed close.
  int close_checked();

 private:
  int fd_ = -1;
};
