// Windows' body of the file steps (io/file_steps.h), over HANDLEs and
// UTF-16 full paths through NAME's directory as resolved (io/win/). Files
// reach the shared passes as the C runtime's descriptors, each owning the
// HANDLE it wraps.
#include "io/file_steps.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "io/stamp_window.h"
#include "io/win/not_a_file.h"
#include "io/win/wide_names.h"

namespace {

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Hands `h` to the C runtime as `fd`, or closes it where the runtime has no
// descriptor left.
DWORD wrap_handle(HANDLE h, int flags, int& fd) {
  fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  return 0;
}

// `name` (UTF-8) as a full path through `dir` in `out` (kLinkPathSize units).
DWORD join(DirRef dir, const char* name, wchar_t* out) {
  size_t len = 0;
  if (dir != nullptr && dir->path[0] != L'\0') {
    len = std::wcslen(dir->path);
    if (len + 2 > kLinkPathSize) return ERROR_FILENAME_EXCED_RANGE;
    std::wmemcpy(out, dir->path, len);
    if (out[len - 1] != L'\\') out[len++] = L'\\';
  }
  return utf8_to_wide(name, out + len, kLinkPathSize - len);
}

// The last component of the full path `path`, in UTF-8, into `name`, a
// template of the same length the caller gave.
DWORD base_to_utf8(const wchar_t* path, char* name) {
  const wchar_t* base = std::wcsrchr(path, L'\\');
  base = base != nullptr ? base + 1 : path;
  char utf8[kWideNameSize];
  if (const DWORD err = wide_to_utf8(base, utf8, sizeof utf8)) return err;
  if (std::strlen(utf8) != std::strlen(name)) return ERROR_INVALID_NAME;
  std::memcpy(name, utf8, std::strlen(utf8) + 1);
  return 0;
}

DWORD WINAPI worker_entry(void* self) {
  const WorkerThread& t = *static_cast<WorkerThread*>(self);
  t.run(t.arg);
  return 0;
}

const WinDir kCurrentDir{};

}  // namespace

ErrorKind error_kind(int err) {
  switch (static_cast<DWORD>(err)) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return ErrorKind::exists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ErrorKind::missing;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return ErrorKind::unsupported;
    case ERROR_TOO_MANY_LINKS:
      return ErrorKind::link_refused;
    default:
      return ErrorKind::other;
  }
}

// The runtime keeps the system's code of its last failed call in
// _doserrno, for this thread; where it has none (a write of no bytes on a
// full disk), the errno tells.
int pass_error(int err) {
  if (err == 0) return 0;
  if (_doserrno != 0) return static_cast<int>(_doserrno);
  switch (err) {
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case ECANCELED:
      return ERROR_OPERATION_ABORTED;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_IO_DEVICE;
  }
}

void clear_pass_error() {
  _doserrno = 0;
}

int open_dir_of(const char* path, DirHold& dir, PlaceOpened& opened) {
  const char* const base = last_component(path);
  opened.base = base;
  opened.not_a_file = not_a_file(base);
  if (opened.not_a_file != nullptr) return ERROR_INVALID_NAME;
  wchar_t given[kLinkPathSize];
  if (const DWORD err = utf8_to_wide(path, given, kLinkPathSize)) return static_cast<int>(err);
  LinkWalk walk;
  if (const DWORD err = start_link_walk(walk)) return static_cast<int>(err);
  wchar_t* const full = dir.dir.path;
  const DWORD len = ::GetFullPathNameW(given, kLinkPathSize, full, nullptr);
  if (len == 0) return static_cast<int>(::GetLastError());
  if (len >= kLinkPathSize) return ERROR_FILENAME_EXCED_RANGE;
  const size_t root = path_root_length(full);
  if (root == 0) return ERROR_INVALID_NAME;
  size_t end = std::wcslen(full);
  while (end > root && full[end - 1] != L'\\')
    --end;
  full[end > root ? end - 1 : root] = L'\0';
  const DWORD err = resolve_dir(full, walk, dir.held);
  opened.foreign = walk.foreign;
  return static_cast<int>(err);
}

DirRef dir_ref(const DirHold& dir) {
  return &dir.dir;
}

DirRef current_dir() {
  return &kCurrentDir;
}

UserId current_user() {
  return 0;
}

bool is_superuser(UserId) {
  return false;
}

int identify_name(DirRef dir, const char* name, FileId& id) {
  wchar_t path[kLinkPathSize];
  if (const DWORD err = join(dir, name, path)) return static_cast<int>(err);
  bool found = false;
  if (const DWORD err = ::identify_name(path, id, found)) return static_cast<int>(err);
  return found ? 0 : ERROR_FILE_NOT_FOUND;
}

int identify_file(int fd, FileId& id) {
  return static_cast<int>(identify_file(handle_of(fd), id));
}

bool same_file(const FileId& a, const FileId& b) {
  return same_file_id(a, b);
}

bool same_content_times(const FileId& before, const FileId& now) {
  return same_contents_stamp(before, now);
}

bool only_change_time_moved(const FileId& before, const FileId& now) {
  return before.size == now.size && same_write_time(before, now) &&
         before.attributes == now.attributes;
}

bool is_regular_file(const FileId& id) {
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
  return (id.attributes & kNotPlain) == 0;
}

uint64_t file_size(const FileId& id) {
  return id.size;
}

uint64_t link_count(const FileId& id) {
  return id.links;
}

bool same_write_time(const FileId& a, const FileId& b) {
  return a.last_write.dwLowDateTime == b.last_write.dwLowDateTime &&
         a.last_write.dwHighDateTime == b.last_write.dwHighDateTime;
}

namespace {

// A FILETIME (100 ns since 1601) as seconds and nanoseconds.
StampTime stamp_of(ULONGLONG ticks) {
  return {static_cast<int64_t>(ticks / 10'000'000), static_cast<int64_t>(ticks % 10'000'000) * 100};
}

ULONGLONG ticks_of(const FILETIME& t) {
  return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Whether the volume of `h` keeps times and IDs that show every change: NTFS
// and ReFS on a local disk. FAT keeps times to two seconds and renumbers a
// file renamed to a longer name; a share's client may cache times.
bool times_kept_exactly(HANDLE h) {
  wchar_t system[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, nullptr, system,
                                       MAX_PATH + 1)) {
    return false;
  }
  if (std::wcscmp(system, L"NTFS") != 0 && std::wcscmp(system, L"ReFS") != 0) return false;
  FILE_REMOTE_PROTOCOL_INFO remote{};
  return !::GetFileInformationByHandleEx(h, FileRemoteProtocolInfo, &remote, sizeof remote);
}

}  // namespace

bool changed_recently(const FileId& id, bool /*kernel_stamped*/) {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const StampTime at = stamp_of(ticks_of(now));
  return too_recent_to_tell(stamp_of(ticks_of(id.last_write)), at) ||
         too_recent_to_tell(stamp_of(static_cast<ULONGLONG>(id.change.QuadPart)), at);
}

int open_input_file(DirRef dir, const char* name, UniqueFd& fd, FileId& file, FileId& named,
                    InputOpened& opened) {
  wchar_t path[kLinkPathSize];
  if (const DWORD err = join(dir, name, path)) return static_cast<int>(err);
  LinkWalk walk;
  if (const DWORD err = start_link_walk(walk)) return static_cast<int>(err);
  HANDLE h = INVALID_HANDLE_VALUE;
  bool through_link = false;
  // Shared for reading only: no one may write to the input, move or
  // remove it while it is read (a program holding it open for writing
  // stops the run here).
  if (const DWORD err = open_through_links(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN, walk, h,
                                           named, through_link, FILE_SHARE_READ)) {
    opened.foreign = walk.foreign;
    return static_cast<int>(err);
  }
  int got = -1;
  if (const DWORD err = wrap_handle(h, _O_RDONLY, got)) return static_cast<int>(err);
  fd.reset(got);
  if (const DWORD err = identify_file(h, file)) return static_cast<int>(err);
  opened.regular = ::GetFileType(h) == FILE_TYPE_DISK &&
                   (file.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  if (!opened.regular) return 0;
  opened.times_untrusted = !times_kept_exactly(h);
  opened.remote = opened.times_untrusted;
  return 0;
}

// The input's handle is opened again sharing deletion too, in the place of
// the first (the runtime's descriptor stays the same), so that its names
// can be moved and removed: still by no writer.
int allow_input_moves(int fd) {
  const HANDLE again = ::ReOpenFile(handle_of(fd), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_FLAG_SEQUENTIAL_SCAN);
  if (again == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  int other = -1;
  if (const DWORD err = wrap_handle(again, _O_RDONLY, other)) return static_cast<int>(err);
  const int moved = ::_dup2(other, fd);
  ::_close(other);
  return moved == 0 ? 0 : ERROR_TOO_MANY_OPEN_FILES;
}

int open_for_reading(DirRef dir, const char* name, UniqueFd& fd) {
  wchar_t path[kLinkPathSize];
  if (const DWORD err = join(dir, name, path)) return static_cast<int>(err);
  const HANDLE h =
      ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  int got = -1;
  if (const DWORD err = wrap_handle(h, _O_RDONLY, got)) return static_cast<int>(err);
  fd.reset(got);
  return 0;
}

// No file is without a name here: it is made under its unique name, marked
// for deletion, so that a run killed before it is kept leaves nothing. A
// file never kept is opened to be deleted on close, which a second handle
// for reading it may share.
int create_transient_file(DirRef dir, const char* pattern, int suffix_len, bool may_keep, int& fd) {
  wchar_t path[kLinkPathSize];
  if (const DWORD err = join(dir, pattern, path)) return static_cast<int>(err);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (!may_keep) {
    if (const DWORD err = create_temp_file(path, static_cast<size_t>(suffix_len), h)) {
      return static_cast<int>(err);
    }
    return static_cast<int>(wrap_handle(h, _O_RDWR, fd));
  }
  if (const DWORD err = create_private_file(path, static_cast<size_t>(suffix_len), h)) {
    return static_cast<int>(err);
  }
  if (const DWORD err = set_delete_disposition(h, true)) {
    // Shared with no one for deleting while open: closed first.
    ::CloseHandle(h);
    ::DeleteFileW(path);
    return static_cast<int>(err);
  }
  return static_cast<int>(wrap_handle(h, _O_RDWR, fd));
}

int keep_transient_file(int fd, DirRef, char* name, int) {
  const HANDLE h = handle_of(fd);
  // The name it was made under, from the handle.
  alignas(FILE_NAME_INFO) unsigned char
      buffer[sizeof(FILE_NAME_INFO) + kLinkPathSize * sizeof(wchar_t)];
  auto* const info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
  if (!::GetFileInformationByHandleEx(h, FileNameInfo, info, sizeof buffer - sizeof(wchar_t))) {
    return static_cast<int>(::GetLastError());
  }
  info->FileName[info->FileNameLength / sizeof(wchar_t)] = L'\0';
  if (const DWORD err = base_to_utf8(info->FileName, name)) return static_cast<int>(err);
  return static_cast<int>(set_delete_disposition(h, false));
}

int create_unique_file(DirRef dir, char* name, int suffix_len, int& fd) {
  wchar_t path[kLinkPathSize];
  if (const DWORD err = join(dir, name, path)) return static_cast<int>(err);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const DWORD err = create_private_file(path, static_cast<size_t>(suffix_len), h)) {
    return static_cast<int>(err);
  }
  if (const DWORD err = base_to_utf8(path, name)) {
    set_delete_disposition(h, true);
    ::CloseHandle(h);
    return static_cast<int>(err);
  }
  return static_cast<int>(wrap_handle(h, _O_RDWR, fd));
}

// A handle of its own keeps its own position, which reads at an offset move
// here.
int open_second_reader(int fd, UniqueFd& reader) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const DWORD err = reopen_for_reading(handle_of(fd), h)) return static_cast<int>(err);
  int got = -1;
  if (const DWORD err = wrap_handle(h, _O_RDONLY, got)) return static_cast<int>(err);
  reader.reset(got);
  return 0;
}

// A link at `from` (a symbolic link or junction) gets no second name: the
// system could give one to its target instead. It is moved, as a file
// without hard links is.
int link_no_replace(DirRef dir, const char* from, const char* to) {
  wchar_t source[kLinkPathSize];
  wchar_t target[kLinkPathSize];
  if (const DWORD err = join(dir, from, source)) return static_cast<int>(err);
  if (const DWORD err = join(dir, to, target)) return static_cast<int>(err);
  const DWORD attributes = ::GetFileAttributesW(source);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return ERROR_NOT_SUPPORTED;
  }
  return ::CreateHardLinkW(target, source, nullptr) ? 0 : static_cast<int>(::GetLastError());
}

int move_no_replace(DirRef dir, const char* from, const char* to) {
  wchar_t source[kLinkPathSize];
  wchar_t target[kLinkPathSize];
  if (const DWORD err = join(dir, from, source)) return static_cast<int>(err);
  if (const DWORD err = join(dir, to, target)) return static_cast<int>(err);
  // Without MOVEFILE_REPLACE_EXISTING: a taken name fails, changing nothing.
  return ::MoveFileExW(source, target, 0) ? 0 : static_cast<int>(::GetLastError());
}

int move_to_unique_name(DirRef dir, const char* from, char* name, int suffix_len) {
  wchar_t source[kLinkPathSize];
  wchar_t target[kLinkPathSize];
  if (const DWORD err = join(dir, from, source)) return static_cast<int>(err);
  if (const DWORD err = join(dir, name, target)) return static_cast<int>(err);
  for (unsigned i = 0; i < 100; ++i) {
    fill_unique_suffix(target, static_cast<size_t>(suffix_len), i);
    if (::MoveFileExW(source, target, 0)) return static_cast<int>(base_to_utf8(target, name));
    const DWORD err = ::GetLastError();
    if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) return static_cast<int>(err);
  }
  return ERROR_FILE_EXISTS;
}

// Windows has no call that swaps two names in one step: the rewrite then
// moves NAME aside, checks it, and gives the output NAME without replacing.
int exchange_names(DirRef, const char*, const char*) {
  return ERROR_NOT_SUPPORTED;
}

int remove_name(DirRef dir, const char* name) {
  wchar_t path[kLinkPathSize];
  if (const DWORD err = join(dir, name, path)) return static_cast<int>(err);
  return static_cast<int>(::remove_name(path));
}

int remove_if_same(DirRef dir, const char* name, const FileId& expected) {
  wchar_t path[kLinkPathSize];
  if (const DWORD err = join(dir, name, path)) return static_cast<int>(err);
  return static_cast<int>(::remove_if_same(path, expected));
}

// A copy of an encrypted input must be encrypted too: a volume that makes
// the new file plain (no EFS there) cannot hold it privately.
int check_private_file(int fd, UserId, const FileId& like, bool& private_enough) {
  const HANDLE h = handle_of(fd);
  if (const DWORD err = check_private_security(h, private_enough)) return static_cast<int>(err);
  if (private_enough && (like.attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0) {
    FileIdentity made;
    if (const DWORD err = identify_file(h, made)) return static_cast<int>(err);
    private_enough = (made.attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
  }
  return 0;
}

// No other user's daemon serves a file system to this process's files here.
int served_by_another_user(int, const FileId&, UserId, bool& foreign) {
  foreign = false;
  return 0;
}

int give_access(int fd, int like_fd, const FileId& like, AccessOutcome& outcome) {
  outcome.mode = final_attributes(like);
  return static_cast<int>(give_security(handle_of(fd), handle_of(like_fd), outcome.too_wide));
}

int settle_mode(int fd, FileMode mode, bool& kept) {
  return static_cast<int>(settle_attributes(handle_of(fd), mode, kept));
}

bool start_worker(WorkerThread& thread, void (*run)(void*), void* arg) {
  thread.run = run;
  thread.arg = arg;
  thread.thread = ::CreateThread(nullptr, 0, worker_entry, &thread, 0, nullptr);
  return thread.thread != nullptr;
}

void join_worker(WorkerThread& thread) {
  ::WaitForSingleObject(thread.thread, INFINITE);
  ::CloseHandle(thread.thread);
  thread.thread = nullptr;
}

unsigned usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned n = 0;
    for (; process != 0; process &= process - 1)
      ++n;
    return n;
  }
  return 1;
}
