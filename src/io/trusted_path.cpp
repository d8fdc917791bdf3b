#include "io/trusted_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>
#include <cerrno>

#include <cstring>

#include "io/unique_fd.h"

namespace {

constexpr size_t kPathMax = 4096;

// Reads the link open as `link_fd` (O_PATH) into `target` after checking
// its owner and the walk's budget.
int read_trusted_link(int link_fd, LinkWalk& walk, char (&target)[kPathMax], size_t& len) {
  struct stat st;
  if (::fstat(link_fd, &st) != 0) return errno;
  if (st.st_uid != walk.trusted_uid && st.st_uid != 0) {
    walk.foreign = true;
    return EPERM;
  }
  if (walk.links_left-- <= 0) return ELOOP;
  const ssize_t n = ::readlinkat(link_fd, "", target, sizeof target);
  if (n < 0) return errno;
  if (static_cast<size_t>(n) >= sizeof target) return ENAMETOOLONG;
  target[n] = '\0';
  len = static_cast<size_t>(n);
  return 0;
}

// Opens the component `name` of the directory `dir_fd` as a directory,
// following a trusted link. The result replaces `dir`.
int step_into(UniqueFd& dir, int dir_fd, const char* name, LinkWalk& walk) {
  const int fd = ::openat(dir_fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    dir.reset(fd);
    return 0;
  }
  if (errno != ENOTDIR) return errno;
  // Not a directory: a link to follow, or else not a directory at all.
  const UniqueFd link(::openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!link.valid()) return errno;
  struct stat st;
  if (::fstat(link.get(), &st) != 0) return errno;
  if (!S_ISLNK(st.st_mode)) return ENOTDIR;
  char target[kPathMax];
  size_t len = 0;
  if (const int err = read_trusted_link(link.get(), walk, target, len)) return err;
  int resolved = -1;
  // A relative target is relative to the link's own directory.
  if (const int err = open_dir_path(dir_fd, target, len, walk, resolved)) return err;
  dir.reset(resolved);
  return 0;
}

}  // namespace

int open_dir_path(int start_fd, const char* path, size_t len, LinkWalk& walk, int& dir_fd) {
  UniqueFd dir;
  size_t i = 0;
  if (len > 0 && path[0] == '/') {
    // The first directory straight from the root where it is one (not a
    // link): a call fewer, and an emulator that looks "/" up in its own
    // root first (qemu-user -L) still finds the real one.
    size_t first = 1;
    while (first < len && path[first] != '/')
      ++first;
    char top[kPathMax];
    if (first > 1 && first < sizeof top) {
      std::memcpy(top, path, first);
      top[first] = '\0';
      dir.reset(::open(top, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (dir.valid()) {
      i = first + 1;
    } else {
      dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      i = 1;
    }
  } else {
    dir.reset(::openat(start_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (!dir.valid()) return errno;
  char name[kPathMax];
  while (i < len) {
    size_t end = i;
    while (end < len && path[end] != '/')
      ++end;
    const size_t part = end - i;
    if (part >= sizeof name) return ENAMETOOLONG;
    if (part > 0 && !(part == 1 && path[i] == '.')) {
      std::memcpy(name, path + i, part);
      name[part] = '\0';
      if (const int err = step_into(dir, dir.get(), name, walk)) return err;
    }
    i = end + 1;
  }
  dir_fd = dir.release();
  return 0;
}

int open_through_links(int dir_fd, const char* base, int flags, LinkWalk& walk, int& fd) {
  UniqueFd dir;
  int at = dir_fd;
  char target[kPathMax];
  const char* name = base;
  for (;;) {
    fd = ::openat(at, name, flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return 0;
    if (errno != ELOOP) return errno;
    const UniqueFd link(::openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!link.valid()) return errno;
    struct stat st;
    if (::fstat(link.get(), &st) != 0) return errno;
    if (!S_ISLNK(st.st_mode)) return ELOOP;  // replaced meanwhile
    size_t len = 0;
    if (const int err = read_trusted_link(link.get(), walk, target, len)) return err;
    // The target's directory part from the link's directory, then its
    // last component, which may be a link in turn.
    const char* slash = static_cast<const char*>(::memrchr(target, '/', len));
    if (slash != nullptr) {
      const size_t dir_len = slash == target ? 1 : static_cast<size_t>(slash - target);
      int next = -1;
      if (const int err = open_dir_path(at, target, dir_len, walk, next)) return err;
      dir.reset(next);
      at = dir.get();
      name = slash + 1;
      if (*name == '\0') name = ".";
    } else {
      name = target;
    }
  }
}
