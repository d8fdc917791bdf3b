#include "io/unique_fd.h"

#include <cerrno>

int UniqueFd::close_checked() {
  const int fd = fd_;
  fd_ = -1;
  // Linux releases the descriptor even when close fails, so never retry.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}
