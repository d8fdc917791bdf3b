#include "io/file_ops.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int move_to_unique_name(int dir_fd, const char* from, char* name, int suffix_len) {
  char* const x = unique_part(name, suffix_len);
  if (x == nullptr) return EINVAL;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fill_random(x, kUniqueLength);
    if (::renameat2(dir_fd, from, dir_fd, name, RENAME_NOREPLACE) == 0) return 0;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
      return ::renameat(dir_fd, from, dir_fd, name) == 0 ? 0 : errno;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int exchange_names(int dir_fd, const char* a, const char* b) {
  if (::renameat2(dir_fd, a, dir_fd, b, RENAME_EXCHANGE) == 0) return 0;
  const int err = errno;
  return err == EINVAL || err == ENOSYS ? ENOTSUP : err;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

// What a write moves besides the change time: the size and the
// modification time, which a program may put back.
bool same_size_and_mtime(const struct stat& before, const struct stat& now) {
  return now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

bool same_ctime(const struct stat& before, const struct stat& now) {
  return now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

}  // namespace

bool same_content_times(const struct stat& before, const struct stat& now) {
  return same_size_and_mtime(before, now) && same_ctime(before, now);
}

bool only_change_time_moved(const struct stat& before, const struct stat& now) {
  return !same_ctime(before, now) && same_size_and_mtime(before, now) &&
         now.st_mode == before.st_mode && now.st_uid == before.st_uid &&
         now.st_gid == before.st_gid;
}

int remove_if_same(int dir_fd, const char* name, const struct stat& expected) {
  struct stat named;
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!same_file(named, expected)) return 0;
  return ::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT ? 0 : errno;
}

namespace {

// File systems whose files are made up as they are read.
struct PseudoFileSystem {
  unsigned long magic;
  const char* name;
};
constexpr PseudoFileSystem kPseudoFileSystems[] = {
    {PROC_SUPER_MAGIC, "proc"},
    {SYSFS_MAGIC, "sysfs"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"},
    {0x62656570UL, "configfs"},
    {EFIVARFS_MAGIC, "efivarfs"},
    {BPF_FS_MAGIC, "bpf"},
    {PSTOREFS_MAGIC, "pstore"},
    {DEVPTS_SUPER_MAGIC, "devpts"},
    {SELINUX_MAGIC, "selinuxfs"},
    {SMACK_MAGIC, "smackfs"},
    {0x65735543UL, "fusectl"},
    {BINFMTFS_MAGIC, "binfmt_misc"},
    {NSFS_MAGIC, "nsfs"},
    {0x19800202UL, "mqueue"},
    {0x67596969UL, "rpc_pipefs"},
    {0x6e667364UL, "nfsd"},
};

constexpr unsigned long kFuseMagic = 0x65735546UL;

// File systems whose clients may cache what the server holds.
constexpr unsigned long kRemoteFileSystems[] = {
    NFS_SUPER_MAGIC,         SMB_SUPER_MAGIC,  0xFF534D42UL /* cifs */,
    0xFE534D42UL /* smb2 */, CEPH_SUPER_MAGIC, V9FS_MAGIC,
    AFS_SUPER_MAGIC,         AFS_FS_MAGIC,     kFuseMagic,
};

// File systems that stamp times to the nanosecond from the kernel's clock.
// Overlayfs is left out: its times are another file system's.
constexpr unsigned long kKernelStampedFileSystems[] = {
    EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC, F2FS_SUPER_MAGIC, TMPFS_MAGIC,
};

}  // namespace

int file_system_kind(int fd, FileSystemKind& kind) {
  kind = FileSystemKind{};
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return errno;
  const auto magic = static_cast<unsigned long>(fs.f_type);
  for (const PseudoFileSystem& p : kPseudoFileSystems) {
    if (p.magic == magic) kind.pseudo = p.name;
  }
  for (const unsigned long remote : kRemoteFileSystems) {
    if (remote == magic) kind.remote = true;
  }
  for (const unsigned long stamped : kKernelStampedFileSystems) {
    if (stamped == magic) kind.kernel_stamped = true;
  }
  kind.fuse = magic == kFuseMagic;
  return 0;
}

int fuse_server_user(dev_t dev, uid_t& uid) {
  FILE* const info = std::fopen("/proc/self/mountinfo", "re");
  if (info == nullptr) return errno;
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, " %u:%u ", major(dev), minor(dev));
  char line[4096];
  int err = ENOENT;
  while (std::fgets(line, sizeof line, info) != nullptr) {
    if (std::strstr(line, wanted) == nullptr) continue;
    // The mount's own options follow " - TYPE SOURCE ".
    const char* dash = std::strstr(line, " - ");
    const char* user = dash != nullptr ? std::strstr(dash, "user_id=") : nullptr;
    if (user == nullptr) continue;
    uid = static_cast<uid_t>(std::strtoul(user + 8, nullptr, 10));
    err = 0;
    break;
  }
  std::fclose(info);
  return err;
}
