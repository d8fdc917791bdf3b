/*
 * One pread per call: a short count or EINTR reaches the caller.
 */
#include "io/read_at.h"

#include <unistd.h>

long long read_at(int fd, unsigned char* to, size_t n, uint64_t offset) {
  return ::pread(fd, to, n, static_cast<off_t>(offset));
}
