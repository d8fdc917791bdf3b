// POSIX's body of the file steps (io/file_steps.h): most are the calls of
// io/file_ops.h, io/file_access.h and io/trusted_path.h themselves, which
// take a directory descriptor and a struct stat as DirRef and FileId.
#include "io/file_steps.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/file_access.h"
#include "io/file_ops.h"
#include "io/racy_input.h"
#include "io/trusted_path.h"

ErrorKind error_kind(int err) {
  switch (err) {
    case EEXIST:
      return ErrorKind::exists;
    case ENOENT:
      return ErrorKind::missing;
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
      return ErrorKind::unsupported;
    case EPERM:
    case EMLINK:
      return ErrorKind::link_refused;
    default:
      return ErrorKind::other;
  }
}

int pass_error(int err) {
  return err;
}

void clear_pass_error() {}

// Every name is a file's name here: devices and the like are refused once
// opened, by what they are.
int open_dir_of(const char* path, DirHold& dir, PlaceOpened& opened) {
  const char* slash = std::strrchr(path, '/');
  opened.base = slash != nullptr ? slash + 1 : path;
  const size_t dir_len = slash == nullptr ? 0
                         : slash == path  ? 1
                                          : static_cast<size_t>(slash - path);
  LinkWalk walk;
  walk.trusted_uid = ::geteuid();
  int fd = -1;
  const int err = open_dir_path(AT_FDCWD, path, dir_len, walk, fd);
  opened.foreign = walk.foreign;
  if (err == 0) dir.fd.reset(fd);
  return err;
}

DirRef dir_ref(const DirHold& dir) {
  return dir.fd.get();
}

DirRef current_dir() {
  return AT_FDCWD;
}

UserId current_user() {
  return ::geteuid();
}

bool is_superuser(UserId user) {
  return user == 0;
}

int identify_name(DirRef dir, const char* name, FileId& id) {
  return ::fstatat(dir, name, &id, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int identify_file(int fd, FileId& id) {
  return ::fstat(fd, &id) == 0 ? 0 : errno;
}

bool is_regular_file(const FileId& id) {
  return S_ISREG(id.st_mode);
}

uint64_t file_size(const FileId& id) {
  return static_cast<uint64_t>(id.st_size);
}

uint64_t link_count(const FileId& id) {
  return static_cast<uint64_t>(id.st_nlink);
}

bool same_write_time(const FileId& a, const FileId& b) {
  return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool changed_recently(const FileId& id, bool kernel_stamped) {
  return needs_content_check(id, kernel_stamped);
}

int open_input_file(DirRef dir, const char* name, UniqueFd& fd, FileId& file, FileId& named,
                    InputOpened& opened) {
  // O_NONBLOCK: opening a FIFO must not hang before it is refused below.
  int got = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  const bool through_link = got < 0;
  if (through_link) {
    if (errno != ELOOP) return errno;
    // What the name holds: the link, whose second name the backup becomes.
    if (::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    LinkWalk walk;
    walk.trusted_uid = ::geteuid();
    if (const int err = open_through_links(dir, name, O_RDONLY | O_NONBLOCK, walk, got)) {
      opened.foreign = walk.foreign;
      return err;
    }
  }
  fd.reset(got);
  if (::fstat(fd.get(), &file) != 0) return errno;
  // Not through a link: the name holds the file itself.
  if (!through_link) named = file;
  opened.regular = S_ISREG(file.st_mode);
  if (!opened.regular) return 0;
  FileSystemKind kind;
  if (const int err = file_system_kind(fd.get(), kind)) {
    opened.kind_unknown = true;
    return err;
  }
  opened.pseudo = kind.pseudo;
  opened.remote = kind.remote;
  // A client may show cached times that miss another machine's change.
  opened.times_untrusted = kind.remote;
  opened.kernel_stamped = kind.kernel_stamped;
  return 0;
}

// Names are not held here: a change is found by the checks instead.
int allow_input_moves(int) {
  return 0;
}

int open_for_reading(DirRef dir, const char* name, UniqueFd& fd) {
  fd.reset(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return fd.valid() ? 0 : errno;
}

// Without a name, the file is gone with its last descriptor: whether it may
// be kept or not is the same file here.
int create_transient_file(DirRef dir, const char*, int, bool, int& fd) {
  return create_unnamed_file(dir, fd);
}

int keep_transient_file(int fd, DirRef dir, char* name, int suffix_len) {
  return name_unnamed_file(fd, dir, name, suffix_len);
}

// pread keeps no position: the writer's own descriptor does for the reader.
int open_second_reader(int fd, UniqueFd& reader) {
  reader.reset(::dup(fd));
  return reader.valid() ? 0 : errno;
}

int remove_name(DirRef dir, const char* name) {
  return ::unlinkat(dir, name, 0) == 0 ? 0 : errno;
}

int check_private_file(int fd, UserId user, const FileId& like, bool& private_enough) {
  return check_private(fd, user, like.st_mode, private_enough);
}

// On a FUSE file system that another user's daemon serves, not the input's
// own, that daemon would see every byte of the input, whatever modes it
// shows.
int served_by_another_user(int fd, const FileId& input, UserId user, bool& foreign) {
  foreign = true;
  FileSystemKind kind;
  if (const int err = file_system_kind(fd, kind)) return err;
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (!kind.fuse || st.st_dev == input.st_dev) {
    foreign = false;
    return 0;
  }
  uid_t server = 0;
  // A mount whose server is not found is not to be trusted either.
  foreign = fuse_server_user(st.st_dev, server) != 0 || server != user;
  return 0;
}

namespace {

void* run_worker(void* self) {
  const WorkerThread& t = *static_cast<WorkerThread*>(self);
  t.run(t.arg);
  return nullptr;
}

}  // namespace

// A pthread rather than a std::thread: the tool is built without
// exceptions, and std::thread reports a thread it cannot have only by one.
bool start_worker(WorkerThread& thread, void (*run)(void*), void* arg) {
  thread.run = run;
  thread.arg = arg;
  return ::pthread_create(&thread.thread, nullptr, run_worker, &thread) == 0;
}

void join_worker(WorkerThread& thread) {
  ::pthread_join(thread.thread, nullptr);
}

unsigned usable_processors() {
#ifdef __linux__
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1;
  }
#endif
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}
