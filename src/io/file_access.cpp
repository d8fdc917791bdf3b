#include "io/file_access.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr size_t kAclMax = 8192;

// Whether the failed ACL call's `err` means that `fd` has no access ACL.
// ENODATA says so; "not supported" says so only where the file shows none
// among its attributes: a filter or security module may refuse the call
// on a file that has one, and a file with an ACL taken for one without
// would give its owning group what the ACL's mask kept from it.
bool no_acl(int fd, int err) {
  if (err == ENODATA) return true;
  if (err != ENOTSUP && err != EOPNOTSUPP) return false;
  char names[4096];
  const ssize_t n = ::flistxattr(fd, names, sizeof names);
  if (n < 0) return errno == ENOTSUP || errno == EOPNOTSUPP;
  for (size_t at = 0; at < static_cast<size_t>(n);) {
    const char* name = names + at;
    if (std::strcmp(name, kAccessAcl) == 0) return false;
    at += std::strlen(name) + 1;
  }
  return true;
}

// Removes the access ACL of `fd` if it has one.
int remove_acl(int fd) {
  if (::fremovexattr(fd, kAccessAcl) == 0) return 0;
  const int err = errno;
  return no_acl(fd, err) ? 0 : err;
}

// Whether `mode` grants group and others nothing beyond `allowed`.
bool within(mode_t mode, mode_t allowed) {
  return (mode & 077 & ~(allowed & 077)) == 0;
}

// Reads the access ACL of `fd` into `acl`; `len` is 0 where it has none.
int read_acl(int fd, char* acl, size_t& len) {
  len = 0;
  const ssize_t n = ::fgetxattr(fd, kAccessAcl, acl, kAclMax);
  if (n >= 0) {
    len = static_cast<size_t>(n);
    return 0;
  }
  const int err = errno;
  return no_acl(fd, err) ? 0 : err;
}

}  // namespace

int check_private(int fd, uid_t owner, mode_t like_mode, bool& private_enough) {
  private_enough = false;
  // Removed, or there was none: either way the file has none now.
  if (const int err = remove_acl(fd)) return err;
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  private_enough = st.st_uid == owner && within(st.st_mode, like_mode);
  return 0;
}

int give_access(int fd, int like_fd, const struct stat& like, AccessOutcome& outcome) {
  outcome = AccessOutcome{};
  // Owner and group first: changing them clears set-user-ID and
  // set-group-ID, so the mode goes on last. Only a privileged process may
  // give the file away; others still keep the group where they belong to it.
  if (::fchown(fd, like.st_uid, like.st_gid) != 0) {
    outcome.owner_error = errno;
    (void)::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
  }
  struct stat now;
  if (::fstat(fd, &now) != 0) return errno;
  outcome.owner_lost = now.st_uid != like.st_uid;
  outcome.group_lost = now.st_gid != like.st_gid;

  char acl[kAclMax];
  size_t acl_len = 0;
  if (const int err = read_acl(like_fd, acl, acl_len)) {
    outcome.acl_unreadable = true;
    return err;
  }
  const bool acl_kept = acl_len > 0 && !outcome.owner_lost && !outcome.group_lost &&
                        ::fsetxattr(fd, kAccessAcl, acl, acl_len, 0) == 0;

  const mode_t others = like.st_mode & 07;
  mode_t mode = like.st_mode & 0707;
  // The group bits go to another group, or (without the ACL) would widen
  // what the ACL's mask let the named users and groups have: no more than
  // everyone else gets.
  const bool group_narrowed = outcome.group_lost || (acl_len > 0 && !acl_kept);
  mode |= group_narrowed ? like.st_mode & 070 & (others << 3) : like.st_mode & 070;
  if (!outcome.owner_lost) mode |= like.st_mode & S_ISUID;
  if (!outcome.group_lost) mode |= like.st_mode & S_ISGID;
  mode |= like.st_mode & S_ISVTX;
  outcome.mode = acl_kept ? like.st_mode & 07777 : mode;
  if (::fchmod(fd, outcome.mode) != 0) return errno;

  // Read back: a file system may keep modes, owners or ACLs of its own.
  if (::fstat(fd, &now) != 0) return errno;
  bool acl_as_input = true;
  if (acl_kept) {
    char got[kAclMax];
    size_t got_len = 0;
    if (const int err = read_acl(fd, got, got_len)) return err;
    acl_as_input = got_len == acl_len && std::memcmp(got, acl, acl_len) == 0;
  }
  const bool group_too_wide = outcome.group_lost && ((now.st_mode & 070) & ~(others << 3)) != 0;
  outcome.too_wide = !within(now.st_mode, like.st_mode) || group_too_wide || !acl_as_input;
  return 0;
}

int settle_mode(int fd, mode_t mode, bool& kept) {
  kept = false;
  if ((mode & (S_ISUID | S_ISGID)) == 0) {
    kept = true;
    return 0;
  }
  // A write by a process without the privilege to keep them cleared the
  // set-user-ID and set-group-ID bits: they go back on now that no write
  // follows, and are read back.
  if (::fchmod(fd, mode) != 0) return errno;
  struct stat now;
  if (::fstat(fd, &now) != 0) return errno;
  kept = (now.st_mode & 07777) == mode;
  return 0;
}
