#include "io/file_ops.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int open_parent_dir(const char* name, int& dir_fd, const char*& base) {
  const char* slash = std::strrchr(name, '/');
  base = slash != nullptr ? slash + 1 : name;
  char dir[4096];
  if (slash == nullptr) {
    std::memcpy(dir, ".", 2);
  } else if (slash == name) {
    std::memcpy(dir, "/", 2);
  } else {
    const size_t len = static_cast<size_t>(slash - name);
    if (len >= sizeof dir) return ENAMETOOLONG;
    std::memcpy(dir, name, len);
    dir[len] = '\0';
  }
  // O_PATH: only looked up, so a directory that may be searched but not
  // read still serves.
  dir_fd = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return dir_fd < 0 ? errno : 0;
}

int create_unnamed_file(int dir_fd, int& fd) {
  fd = ::openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  return fd >= 0 ? 0 : errno;
}

namespace {

constexpr size_t kUniqueLength = 6;  // the X's of a template
constexpr int kAttempts = 100;       // names tried before giving up

// Fills `x` with letters and digits that no other process can guess.
void fill_random(char* x, size_t len) {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[16];
  if (len > sizeof bytes) len = sizeof bytes;
  if (::getrandom(bytes, len, GRND_NONBLOCK) != static_cast<ssize_t>(len)) {
    // No entropy yet (early boot): the clock and pid still make clashes rare,
    // and O_EXCL makes a clash harmless.
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(::getpid()) << 32);
    for (size_t i = 0; i < len; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      bytes[i] = static_cast<unsigned char>(seed >> 56);
    }
  }
  for (size_t i = 0; i < len; ++i)
    x[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
}

// Where the X's of a template lie, or nullptr when it has too few bytes.
char* unique_part(char* name, int suffix_len) {
  const size_t len = std::strlen(name);
  if (suffix_len < 0 || len < kUniqueLength + static_cast<size_t>(suffix_len)) return nullptr;
  return name + len - static_cast<size_t>(suffix_len) - kUniqueLength;
}

// Links the file open as `fd` under `name`: through the descriptor itself
// (AT_EMPTY_PATH needs a privilege), or else its /proc link (anyone may).
int link_fd(int fd, int dir_fd, const char* name) {
  if (::linkat(fd, "", dir_fd, name, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, path, dir_fd, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace

int create_unique_file(int dir_fd, char* name, int suffix_len, int& fd) {
  char* const x = unique_part(name, suffix_len);
  if (x == nullptr) return EINVAL;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fill_random(x, kUniqueLength);
    fd = ::openat(dir_fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Created 0600 less the umask: make it exactly 0600.
      if (::fchmod(fd, 0600) != 0) {
        const int err = errno;
        ::close(fd);
        fd = -1;
        ::unlinkat(dir_fd, name, 0);
        return err;
      }
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int name_unnamed_file(int fd, int dir_fd, char* name, int suffix_len) {
  char* const x = unique_part(name, suffix_len);
  if (x == nullptr) return EINVAL;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fill_random(x, kUniqueLength);
    const int err = link_fd(fd, dir_fd, name);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// Copies the access ACL of `from` to `to`. False where `from` has one that
// `to` could not be given.
bool copy_acl(int to, int from) {
  char acl[8192];
  const ssize_t len = ::fgetxattr(from, kAccessAcl, acl, sizeof acl);
  if (len < 0) return errno == ENODATA || errno == ENOTSUP;
  return ::fsetxattr(to, kAccessAcl, acl, static_cast<size_t>(len), 0) == 0;
}

}  // namespace

int copy_access(int fd, int like_fd, const struct stat& like) {
  // Owner and group first: changing them clears set-group-ID, so the mode
  // goes on last. Only a privileged process may give the file away; others
  // still keep the group where they belong to it.
  if (::fchown(fd, like.st_uid, like.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
  struct stat now;
  if (::fstat(fd, &now) != 0) return errno;
  const bool owners_kept = now.st_uid == like.st_uid && now.st_gid == like.st_gid;
  // With another owner or group, the group and other bits would be handed
  // to people the input did not give them to.
  const mode_t owner_only = like.st_mode & 0700;
  if (::fchmod(fd, owners_kept ? like.st_mode & 07777 : owner_only) != 0) return errno;
  if (owners_kept && !copy_acl(fd, like_fd) && ::fchmod(fd, owner_only) != 0) return errno;
  return 0;
}

int link_no_replace(int dir_fd, const char* from, const char* to) {
  return ::linkat(dir_fd, from, dir_fd, to, 0) == 0 ? 0 : errno;
}

int move_no_replace(int dir_fd, const char* from, const char* to) {
  if (::renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  // The file system does not know the flag: a hard link fails when `to`
  // exists, exactly like the rename would have.
  if (const int link_err = link_no_replace(dir_fd, from, to)) return link_err;
  if (::unlinkat(dir_fd, from, 0) != 0) {
    const int unlink_err = errno;
    ::unlinkat(dir_fd, to, 0);
    return unlink_err;
  }
  return 0;
}

int exchange_names(int dir_fd, const char* a, const char* b) {
  if (::renameat2(dir_fd, a, dir_fd, b, RENAME_EXCHANGE) == 0) return 0;
  const int err = errno;
  return err == EINVAL || err == ENOSYS ? ENOTSUP : err;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_content_times(const struct stat& before, const struct stat& now) {
  return now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
         now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

int remove_if_same(int dir_fd, const char* name, const struct stat& expected) {
  struct stat named;
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!same_file(named, expected)) return 0;
  return ::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT ? 0 : errno;
}
