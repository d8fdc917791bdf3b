/*
 * Reports the room left on an open file's file system.
 */
#include "io/file_space.h"

#include <sys/statvfs.h>

#include <cerrno>

int file_space(int fd, FileSpace& space) {
  struct statvfs fs;
  if (::fstatvfs(fd, &fs) != 0) return errno;
  // Counted in f_frsize units, not f_bsize.
  space.usable = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  space.has_reserve = fs.f_bfree > fs.f_bavail;
  return 0;
}
