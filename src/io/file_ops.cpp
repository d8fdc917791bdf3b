#include "io/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

int create_unique_file(char* name, int suffix_len, int& fd) {
  // mkostemps opens with O_CREAT | O_EXCL and mode 0600, whatever the umask.
  fd = ::mkostemps(name, suffix_len, O_CLOEXEC);
  return fd < 0 ? errno : 0;
}

int move_no_replace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  // The file system does not know the flag: a hard link fails when `to`
  // exists, exactly like the rename would have.
  if (::link(from, to) != 0) return errno;
  if (::unlink(from) != 0) {
    const int unlink_err = errno;
    ::unlink(to);
    return unlink_err;
  }
  return 0;
}

int create_file_like(const char* name, const struct stat& like, int& fd) {
  fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // Owner and group first: changing them clears set-group-ID, so the mode
  // goes on last. Only a privileged process may give the file away; others
  // still keep the group where they belong to it.
  if (::fchown(fd, like.st_uid, like.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
  if (::fchmod(fd, like.st_mode & 07777) != 0) {
    const int err = errno;
    ::close(fd);
    fd = -1;
    ::unlink(name);
    return err;
  }
  return 0;
}

bool is_same_unchanged(const char* name, const struct stat& before) {
  struct stat now;
  if (::stat(name, &now) != 0) return false;
  return now.st_dev == before.st_dev && now.st_ino == before.st_ino &&
         now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

int remove_if_same(const char* name, int fd) {
  struct stat open_file;
  struct stat named;
  if (::fstat(fd, &open_file) != 0) return errno;
  if (::fstatat(AT_FDCWD, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : errno;
  if (named.st_dev != open_file.st_dev || named.st_ino != open_file.st_ino) return 0;
  return ::unlink(name) == 0 || errno == ENOENT ? 0 : errno;
}
