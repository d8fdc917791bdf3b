// A FUSE file system for the fault suite that passes everything through to
// a backing directory, but can misbehave as a hostile or failing server
// does: its statfs fails, its reads end early, it shows every file as
// the caller's own, and it logs every write it is handed (so that a test
// can tell whether the input's bytes reached it).
//
//   fickle_fs BACKING MOUNTPOINT [--statfs-fails] [--reads-end-at=N]
//             [--owner-is-caller] [--as-user=UID] [--log=FILE]
//
// Started by root, it mounts with allow_other and, with --as-user, as that
// user (the mount's user_id) before it drops to that user for good: a file
// system served by another user, with no /etc/fuse.conf change. It goes
// into the background once mounted and ends when unmounted.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Settings {
  int backing = -1;
  bool statfs_fails = false;
  long long reads_end_at = -1;  // reads from this offset on return nothing
  bool owner_is_caller = false;
  int log_fd = -1;
};
Settings settings;

// A path below the mount point, as a path below the backing directory.
const char* below(const char* path) {
  return path[1] == '\0' ? "." : path + 1;
}

void log_line(const std::string& line) {
  if (settings.log_fd < 0) return;
  const std::string text = line + "\n";
  if (::write(settings.log_fd, text.data(), text.size()) < 0) return;
}

int fail() {
  return -errno;
}

int fs_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  const int r = fi != nullptr ? ::fstat(static_cast<int>(fi->fh), st)
                              : ::fstatat(settings.backing, below(path), st, AT_SYMLINK_NOFOLLOW);
  if (r != 0) return fail();
  if (settings.owner_is_caller) {
    st->st_uid = fuse_get_context()->uid;
    st->st_gid = fuse_get_context()->gid;
  }
  return 0;
}

int fs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  const int fd = ::openat(settings.backing, below(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return fail();
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return fail();
  }
  while (const dirent* e = ::readdir(dir)) {
    fill(buf, e->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  ::closedir(dir);
  return 0;
}

void set_file(fuse_file_info* fi, int fd) {
  fi->fh = static_cast<uint64_t>(fd);
  // Every read reaches the server as asked, so that a short one is seen.
  fi->direct_io = settings.reads_end_at >= 0;
}

int fs_open(const char* path, fuse_file_info* fi) {
  const int fd = ::openat(settings.backing, below(path), fi->flags & ~O_NOFOLLOW);
  if (fd < 0) return fail();
  set_file(fi, fd);
  return 0;
}

int fs_create(const char* path, mode_t mode, fuse_file_info* fi) {
  const int fd = ::openat(settings.backing, below(path), fi->flags | O_CREAT, mode);
  if (fd < 0) return fail();
  set_file(fi, fd);
  log_line(std::string("create ") + path);
  return 0;
}

int fs_read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  if (settings.reads_end_at >= 0 && offset >= settings.reads_end_at) return 0;
  const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? fail() : static_cast<int>(n);
}

int fs_write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, size, offset);
  if (n < 0) return fail();
  log_line(std::string("write ") + path + " " + std::to_string(n));
  return static_cast<int>(n);
}

int fs_release(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int fs_fsync(const char*, int, fuse_file_info* fi) {
  return ::fsync(static_cast<int>(fi->fh)) == 0 ? 0 : fail();
}

int fs_unlink(const char* path) {
  return ::unlinkat(settings.backing, below(path), 0) == 0 ? 0 : fail();
}

int fs_rename(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) return -EINVAL;
  return ::renameat(settings.backing, below(from), settings.backing, below(to)) == 0 ? 0 : fail();
}

int fs_link(const char* from, const char* to) {
  return ::linkat(settings.backing, below(from), settings.backing, below(to), 0) == 0 ? 0 : fail();
}

int fs_chmod(const char* path, mode_t mode, fuse_file_info* fi) {
  const int r = fi != nullptr ? ::fchmod(static_cast<int>(fi->fh), mode)
                              : ::fchmodat(settings.backing, below(path), mode, 0);
  return r == 0 ? 0 : fail();
}

int fs_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  // A server that shows every file as the caller's takes every owner.
  if (settings.owner_is_caller) return 0;
  const int r = fi != nullptr ? ::fchown(static_cast<int>(fi->fh), uid, gid)
                              : ::fchownat(settings.backing, below(path), uid, gid, 0);
  return r == 0 ? 0 : fail();
}

int fs_truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (fi != nullptr) return ::ftruncate(static_cast<int>(fi->fh), size) == 0 ? 0 : fail();
  const int fd = ::openat(settings.backing, below(path), O_WRONLY);
  if (fd < 0) return fail();
  const int r = ::ftruncate(fd, size);
  ::close(fd);
  return r == 0 ? 0 : fail();
}

int fs_utimens(const char* path, const timespec times[2], fuse_file_info* fi) {
  const int r = fi != nullptr ? ::futimens(static_cast<int>(fi->fh), times)
                              : ::utimensat(settings.backing, below(path), times, 0);
  return r == 0 ? 0 : fail();
}

int fs_statfs(const char*, struct statvfs* st) {
  if (settings.statfs_fails) return -EIO;
  return ::fstatvfs(settings.backing, st) == 0 ? 0 : fail();
}

void* fs_init(fuse_conn_info*, fuse_config* config) {
  // Every question reaches the server: nothing cached.
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 1;
  return nullptr;
}

fuse_operations operations() {
  fuse_operations ops{};
  ops.getattr = fs_getattr;
  ops.readdir = fs_readdir;
  ops.open = fs_open;
  ops.create = fs_create;
  ops.read = fs_read;
  ops.write = fs_write;
  ops.release = fs_release;
  ops.fsync = fs_fsync;
  ops.unlink = fs_unlink;
  ops.rename = fs_rename;
  ops.link = fs_link;
  ops.chmod = fs_chmod;
  ops.chown = fs_chown;
  ops.truncate = fs_truncate;
  ops.utimens = fs_utimens;
  ops.statfs = fs_statfs;
  ops.init = fs_init;
  return ops;
}

int usage() {
  std::fprintf(stderr,
               "usage: fickle_fs BACKING MOUNTPOINT [--statfs-fails] [--reads-end-at=N] "
               "[--owner-is-caller] [--as-user=UID] [--log=FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  long as_user = -1;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--statfs-fails") {
      settings.statfs_fails = true;
    } else if (arg.rfind("--reads-end-at=", 0) == 0) {
      settings.reads_end_at = std::atoll(arg.c_str() + 15);
    } else if (arg == "--owner-is-caller") {
      settings.owner_is_caller = true;
    } else if (arg.rfind("--as-user=", 0) == 0) {
      as_user = std::atol(arg.c_str() + 10);
    } else if (arg.rfind("--log=", 0) == 0) {
      settings.log_fd = ::open(arg.c_str() + 6, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (settings.log_fd < 0) return usage();
    } else {
      return usage();
    }
  }
  settings.backing = ::open(argv[1], O_RDONLY | O_DIRECTORY);
  if (settings.backing < 0) {
    std::perror(argv[1]);
    return 1;
  }
  char name[] = "fickle_fs";
  char opt[] = "-o";
  char options[] = "allow_other,default_permissions,fsname=fickle";
  char* fuse_argv[] = {name, opt, options, nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, fuse_argv);
  const fuse_operations ops = operations();
  fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
  if (fs == nullptr) return 1;
  if (as_user >= 0) {
    // The mount names its server by the real user: that user's, mounted
    // with root's right to mount.
    const auto uid = static_cast<uid_t>(as_user);
    if (::setresgid(uid, 0, 0) != 0 || ::setresuid(uid, 0, 0) != 0) return 1;
  }
  if (fuse_mount(fs, argv[2]) != 0) return 1;
  if (as_user >= 0) {
    const auto uid = static_cast<uid_t>(as_user);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
      fuse_unmount(fs);
      return 1;
    }
  }
  if (fuse_daemonize(0) != 0) return 1;
  const int r = fuse_loop(fs);
  fuse_unmount(fs);
  fuse_destroy(fs);
  return r == 0 ? 0 : 1;
}
