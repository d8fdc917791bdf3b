#include "io/open_for_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int open_for_check(const char* name, int& fd, bool& regular) {
  fd = -1;
  regular = false;
  // Non-blocking, so that a FIFO is refused rather than waited on.
  const int opened = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) return errno;
  struct stat st;
  if (::fstat(opened, &st) != 0) {
    const int error = errno;
    ::close(opened);
    return error;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(opened);
    return 0;
  }
  regular = true;
  fd = opened;
  return 0;
}
