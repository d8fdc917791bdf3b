#include "io/open_for_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int open_for_check(const char* name, CheckOpened& opened) {
  opened = CheckOpened{};
  // Non-blocking, so that a FIFO is refused rather than waited on.
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return 0;
  }
  opened.regular = true;
  opened.fd = fd;
  return 0;
}
