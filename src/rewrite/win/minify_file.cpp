#include "rewrite/minify_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

#include "io/content_digest.h"
#include "io/unique_fd.h"
#include "io/win/trusted_links.h"
#include "io/win/wide_names.h"
#include "io/win/win_file_ops.h"
#include "rewrite/pass_buffers.h"
#include "rewrite/pass_one.h"
#include "rewrite/pass_two.h"

// The rewrite on Windows: the same steps, checks and roll-back as on POSIX,
// in Windows' terms. The passes are shared and run over the C runtime's
// descriptors, each wrapping a HANDLE the file layer (io/win/) opened.

namespace {

// The passes speak errno, as the C runtime reports their reads and writes;
// a message is to give Windows' own text. The runtime keeps the system's
// code of its last failed call in _doserrno (cleared before each pass);
// where it has none (a write of no bytes on a full disk), the errno tells.
int system_error(int err, unsigned long doserr) {
  if (err == 0) return 0;
  if (doserr != 0) return static_cast<int>(doserr);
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

Status from_pass(Status status, unsigned long doserr) {
  status.error = system_error(status.error, doserr);
  return status;
}

Status failed(Failure failure, DWORD err) {
  return {failure, static_cast<int>(err)};
}

// Every name the rewrite uses, in UTF-16. NAME and the names beside it are
// full paths through its directory as resolved, held open by the run.
struct Names {
  wchar_t name[kLinkPathSize];    // NAME
  wchar_t backup[kLinkPathSize];  // NAME.old
  wchar_t temp[kWideNameSize];    // pass one's file, in the current directory
  wchar_t output[kLinkPathSize];  // the output, hidden beside NAME
};

// A file open as a HANDLE, and the C runtime's descriptor for the passes,
// which owns it.
struct CrtFile {
  UniqueFd fd;
  HANDLE handle = INVALID_HANDLE_VALUE;
};

// Hands `h` to the C runtime as `file`, or closes it where the runtime has
// no descriptor left.
DWORD wrap_handle(HANDLE h, int flags, CrtFile& file) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  file.fd.reset(fd);
  file.handle = h;
  return 0;
}

void close_file(CrtFile& file) {
  file.fd.reset(-1);
  file.handle = INVALID_HANDLE_VALUE;
}

// The input, open for reading, and what it was when opened.
struct Input {
  CrtFile file;
  FileIdentity id;
  // What NAME itself holds: the input, or a link followed to it, which is
  // then moved to the backup, as a second name would be the link's target.
  FileIdentity named;
  bool through_link = false;
};

// A file's times are only as fine as its file system keeps them (two
// seconds on FAT): a change within that of the last one can leave them as
// they were. Inputs changed this recently are checked by content.
constexpr ULONGLONG kRacyWindow = 2 * 10'000'000ULL;  // in 100 ns units

bool changed_recently(const FileIdentity& id) {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const ULONGLONG now_at = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const ULONGLONG written_at =
      (static_cast<ULONGLONG>(id.last_write.dwHighDateTime) << 32) | id.last_write.dwLowDateTime;
  const auto changed_at = static_cast<ULONGLONG>(id.change.QuadPart);
  return written_at + kRacyWindow >= now_at || changed_at + kRacyWindow >= now_at;
}

bool name_missing(const wchar_t* name) {
  if (::GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD err = ::GetLastError();
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

// Creates the temporary file in the current directory: new, private, gone
// when its last handle closes, even after a kill.
Status create_temp(CrtFile& temp, Names& names, RewriteResult& result) {
  if (const DWORD err = utf8_to_wide(kTempFileName, names.temp, kWideNameSize)) {
    return failed(Failure::create_temp, err);
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const DWORD err = create_temp_file(names.temp, kTempFileSuffixLength, h)) {
    return failed(Failure::create_temp, err);
  }
  wide_to_utf8(names.temp, result.temp_name, sizeof result.temp_name);
  if (const DWORD err = wrap_handle(h, _O_RDWR, temp)) return failed(Failure::create_temp, err);
  return {};
}

// Opens the output, a new hidden file beside NAME, private until it has the
// input's owner and DACL, which are then read back: it is not to be open
// to everyone where the input is not. Discarded by the caller where this
// fails.
Status open_output(CrtFile& out, Names& names, const Input& input) {
  wchar_t base[kScratchNameSize];
  if (const DWORD err = utf8_to_wide(kOutputHiddenName, base, kScratchNameSize)) {
    return failed(Failure::create_output, err);
  }
  if (const DWORD err = name_beside(names.name, base, names.output, kLinkPathSize)) {
    return failed(Failure::create_output, err);
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  const DWORD err = create_output_file(names.output, kTempFileSuffixLength, input.file.handle, h);
  if (h != INVALID_HANDLE_VALUE) {
    if (const DWORD wrap = wrap_handle(h, _O_WRONLY, out)) {
      // Closed already; the hidden file goes by name.
      ::DeleteFileW(names.output);
      return failed(Failure::create_output, wrap);
    }
  }
  if (err != 0) return failed(Failure::create_output, err);
  bool wider = false;
  if (const DWORD check = check_access(out.handle, input.file.handle, wider)) {
    return failed(Failure::create_output, check);
  }
  if (wider) return {Failure::output_too_wide, 0};
  return {};
}

// Pass two in a thread of its own, reading the temporary file behind pass
// one as it grows, through a handle of its own.
struct PassTwoJob {
  int temp_fd;
  FileProgress* progress;
  int out_fd;
  FileKind kind;
  RewriteBuffers* buffers;
  const Implementation* impl;
  PassChecks checks;
  Status status;
};

DWORD WINAPI run_pass_two(void* arg) {
  PassTwoJob& job = *static_cast<PassTwoJob*>(arg);
  _doserrno = 0;
  job.status = from_pass(run_pass_two_side_by_side(job.temp_fd, *job.progress, job.out_fd, job.kind,
                                                   *job.buffers, *job.impl, job.checks),
                         _doserrno);
  return 0;
}

// Both passes side by side. Returns false, having done nothing, where no
// second handle or thread can be had. Pass one's failure is the one
// reported, as if the passes had run one after the other.
bool run_side_by_side(const Input& input, const CrtFile& temp, int out_fd, FileKind kind,
                      PassBuffers& buffers, const PassChecks& checks, PassOneReport& read,
                      Status& status) {
  HANDLE reading = INVALID_HANDLE_VALUE;
  if (reopen_for_reading(temp.handle, reading) != 0) return false;
  CrtFile reader;
  if (wrap_handle(reading, _O_RDONLY, reader) != 0) return false;
  const Implementation& impl = active_implementation();
  FileProgress progress;
  PassTwoJob job{reader.fd.get(), &progress, out_fd, kind, &buffers.two, &impl, checks, {}};
  const HANDLE thread = ::CreateThread(nullptr, 0, run_pass_two, &job, 0, nullptr);
  if (thread == nullptr) return false;
  _doserrno = 0;
  status = from_pass(run_pass_one(input.file.fd.get(), temp.fd.get(), kind, buffers.one, impl,
                                  &progress, checks, &read),
                     _doserrno);
  finish_writing(progress, status.failure == Failure::none);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  if (status.failure == Failure::none) status = job.status;
  return true;
}

// Pass one into the temporary file, then pass two from it into the output,
// complete and still open on success. A large input has them run side by
// side, the output then opened first.
Status run_passes(CrtFile& out, Names& names, const Input& input, const CrtFile& temp,
                  FileKind kind, PassBuffers& buffers, const PassChecks& checks,
                  PassOneReport& read) {
  const bool side_by_side = input.id.size >= static_cast<ULONGLONG>(kSideBySideMinSize);
  Status opened;
  if (side_by_side) opened = open_output(out, names, input);
  Status status;
  if (!side_by_side || opened.failure != Failure::none ||
      !run_side_by_side(input, temp, out.fd.get(), kind, buffers, checks, read, status)) {
    _doserrno = 0;
    status = from_pass(run_pass_one(input.file.fd.get(), temp.fd.get(), kind, buffers.one,
                                    active_implementation(), nullptr, checks, &read),
                       _doserrno);
    if (status.failure == Failure::none && !side_by_side) opened = open_output(out, names, input);
    if (status.failure == Failure::none) status = opened;
    if (status.failure == Failure::none) {
      _doserrno = 0;
      status = from_pass(run_pass_two(temp.fd.get(), out.fd.get(), kind, buffers.one,
                                      active_implementation(), read.temp_size, checks),
                         _doserrno);
    }
  }
  return status;
}

// Whether the input, still open, is unchanged since it was opened: its
// size, last write time and change time, and where the times are too coarse
// to tell, its bytes.
Status check_input(const Input& input, const PassOneReport& read, bool racy, unsigned char* buffer,
                   size_t capacity) {
  FileIdentity now;
  if (identify_file(input.file.handle, now) != 0 || !same_contents_stamp(input.id, now)) {
    return {Failure::input_changed, 0};
  }
  if (!racy) return {};
  uint64_t digest = 0;
  if (const int err =
          digest_file_start(input.file.fd.get(), read.input_read, buffer, capacity, digest)) {
    if (err == EIO) return {Failure::input_changed, 0};
    return {Failure::read_input, system_error(err, 0)};
  }
  if (digest != read.digest) return {Failure::input_changed, 0};
  return {};
}

// Whether NAME, looked up again, is still the input, unchanged.
Status check_named(const Names& names, const Input& input) {
  bool same = false;
  if (const DWORD err = still_named(names.name, input.named, same)) {
    return failed(Failure::input_changed, err);
  }
  if (same) return {};
  return {name_missing(names.name) ? Failure::input_removed : Failure::input_changed, 0};
}

// Where the rewrite failed after the backup was made: the backup goes only
// while NAME still holds the input, so that the input always keeps a name.
void take_back_backup(const Names& names, const Input& input, bool moved, RewriteResult& result) {
  if (moved) {
    if (!::MoveFileExW(names.backup, names.name, 0)) result.input_in_backup = true;
    return;
  }
  bool same = false;
  if (still_named(names.name, input.named, same) != 0 || !same) {
    result.input_in_backup = true;
    return;
  }
  if (remove_if_same(names.backup, input.named) != 0) result.backup_left = true;
}

// Makes the backup, a second name of the input where the volume has hard
// links; else, or where NAME is a link, moves it there (`moved`). Never
// replaces a file. The
// backup is read back: where another file took NAME's place since it was
// checked, that file goes back and the run stops. The new name moves the
// input's change time, which is what NAME is checked against from here on.
Status make_the_backup(const Names& names, Input& input, bool& moved, RewriteResult& result) {
  moved = input.through_link;
  const DWORD made = moved ? move_to_backup(names.name, names.backup)
                           : make_backup(names.name, names.backup, moved);
  if (const DWORD err = made) {
    const bool taken = err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS;
    return failed(taken ? Failure::backup_exists : Failure::make_backup, err);
  }
  FileIdentity now;
  bool found = false;
  const DWORD err = identify_name(names.backup, now, found);
  if (err == 0 && found && same_after_new_name(input.named, now, moved)) {
    input.named = now;
    return {};
  }
  if (moved) {
    if (!::MoveFileExW(names.backup, names.name, 0)) result.input_in_backup = true;
  } else if (!::DeleteFileW(names.backup)) {
    result.backup_left = true;
  }
  if (err != 0) return failed(Failure::make_backup, err);
  return {Failure::input_changed, 0};
}

// Puts the complete output under NAME: over the input, checked to be still
// there, or where the input was moved to the backup, on the free name (a
// NAME saved meanwhile stays).
Status put_in_place(CrtFile& out, const Names& names, const Input& input, bool moved) {
  if (!moved) {
    if (const Status s = check_named(names, input); s.failure != Failure::none) return s;
  }
  if (const DWORD err = reveal_output(out.handle, input.id)) {
    return failed(Failure::close_output, err);
  }
  if (moved) {
    const DWORD err = name_output(out.handle, names.name);
    if (err == ERROR_ALREADY_EXISTS) return {Failure::input_changed, 0};
    return err == 0 ? Status{} : failed(Failure::publish_output, err);
  }
  if (const DWORD err = replace_with_output(out.handle, names.name)) {
    return failed(Failure::publish_output, err);
  }
  return {};
}

// After both passes: the input checked and closed (it shares no deleting,
// which the backup by move and the replace need), the backup made, the
// output put in place; on failure the backup taken back and the output
// discarded.
Status replace_input(CrtFile& out, const Names& names, Input& input, Status status, bool racy,
                     const PassOneReport& read, PassBuffers& buffers, RewriteResult& result) {
  if (status.failure == Failure::none) {
    status = check_input(input, read, racy, buffers.one.read, sizeof buffers.one.read);
  }
  if (status.failure == Failure::none) status = check_named(names, input);
  close_file(input.file);
  bool moved = false;
  bool backup_made = false;
  if (status.failure == Failure::none) {
    status = make_the_backup(names, input, moved, result);
    backup_made = status.failure == Failure::none;
  }
  if (status.failure == Failure::none) status = put_in_place(out, names, input, moved);
  if (status.failure != Failure::none && backup_made) take_back_backup(names, input, moved, result);
  if (status.failure != Failure::none && out.handle != INVALID_HANDLE_VALUE &&
      discard_output(out.handle) != 0) {
    const wchar_t* base = std::wcsrchr(names.output, L'\\');
    const wchar_t* slash = std::wcsrchr(names.output, L'/');
    if (slash != nullptr && (base == nullptr || slash > base)) base = slash;
    wide_to_utf8(base != nullptr ? base + 1 : names.output, result.left[0], sizeof result.left[0]);
  }
  if (const int err = out.fd.close_checked(); err != 0 && status.failure == Failure::none) {
    // Named already: the output is NAME, complete; only the close failed.
    status = {Failure::close_output, system_error(err, 0)};
  }
  out.handle = INVALID_HANDLE_VALUE;
  return status;
}

// Writes `name` followed by `suffix` into `out` (`size` units).
DWORD name_with_suffix(const wchar_t* name, const wchar_t* suffix, wchar_t* out, size_t size) {
  const size_t len = std::wcslen(name);
  const size_t more = std::wcslen(suffix);
  if (len + more + 1 > size) return ERROR_FILENAME_EXCED_RANGE;
  std::wmemcpy(out, name, len);
  std::wmemcpy(out + len, suffix, more + 1);
  return 0;
}

// Sets NAME to its full path through its directory, resolved a component
// at a time, following only links the user, the Administrators or SYSTEM
// own; each directory of it stays open in `held` for the run.
Status place_names(const char* name, Names& names, LinkWalk& walk, HeldDirs& held) {
  wchar_t given[kWideNameSize];
  if (const DWORD err = utf8_to_wide(name, given, kWideNameSize)) {
    return failed(Failure::open_input, err);
  }
  if (const DWORD err = start_link_walk(walk)) return failed(Failure::open_input, err);
  wchar_t dir[kLinkPathSize];
  const DWORD full = ::GetFullPathNameW(given, kLinkPathSize, dir, nullptr);
  if (full == 0) return failed(Failure::open_input, ::GetLastError());
  if (full >= kLinkPathSize) return failed(Failure::open_input, ERROR_FILENAME_EXCED_RANGE);
  const size_t root = path_root_length(dir);
  size_t base = std::wcslen(dir);
  while (base > root && dir[base - 1] != L'\\')
    --base;
  if (root == 0 || dir[base] == L'\0') {
    // A directory's name (it ends in a separator) or a root: nothing to read.
    const DWORD attributes = ::GetFileAttributesW(given);
    if (attributes == INVALID_FILE_ATTRIBUTES) return failed(Failure::open_input, ::GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {Failure::not_regular, 0};
    return failed(Failure::open_input, ERROR_INVALID_NAME);
  }
  wchar_t base_name[kLinkPathSize];
  std::wmemcpy(base_name, dir + base, std::wcslen(dir + base) + 1);
  dir[base > root ? base - 1 : root] = L'\0';
  if (const DWORD err = resolve_dir(dir, walk, held)) {
    if (walk.foreign) return {Failure::foreign_symlink_in_path, 0};
    return failed(Failure::open_input, err);
  }
  const size_t dir_len = std::wcslen(dir);
  const bool has_separator = dir_len > 0 && dir[dir_len - 1] == L'\\';
  if (const DWORD err =
          name_with_suffix(dir, has_separator ? L"" : L"\\", names.name, kLinkPathSize)) {
    return failed(Failure::open_input, err);
  }
  wchar_t joined[kLinkPathSize];
  if (const DWORD err = name_with_suffix(names.name, base_name, joined, kLinkPathSize)) {
    return failed(Failure::open_input, err);
  }
  std::wmemcpy(names.name, joined, std::wcslen(joined) + 1);
  return {};
}

// Opens NAME for reading, following it while it is a link the user, the
// Administrators or SYSTEM own; a directory or a device is not to be read.
Status open_the_input(const Names& names, LinkWalk& walk, Input& input) {
  wchar_t path[kLinkPathSize];
  std::wmemcpy(path, names.name, std::wcslen(names.name) + 1);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const DWORD err = open_through_links(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN, walk, h,
                                           input.named, input.through_link)) {
    if (walk.foreign) return {Failure::foreign_symlink, 0};
    return failed(Failure::open_input, err);
  }
  if (const DWORD err = wrap_handle(h, _O_RDONLY, input.file)) {
    return failed(Failure::open_input, err);
  }
  if (const DWORD err = identify_file(input.file.handle, input.id)) {
    return failed(Failure::open_input, err);
  }
  const bool regular =
      ::GetFileType(input.file.handle) == FILE_TYPE_DISK &&
      (input.id.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  if (!regular) return {Failure::not_regular, 0};
  return {};
}

}  // namespace

RewriteResult minify_file(const char* name, FileKind kind) {
  RewriteResult result;
  std::memcpy(result.temp_name, kTempFileName, sizeof kTempFileName);
  auto finish = [&result](Status status) {
    result.failure = status.failure;
    result.error = status.error;
    return result;
  };

  const PassBuffersHold buffers = map_pass_buffers();
  if (!buffers) return finish(failed(Failure::out_of_memory, ::GetLastError()));

  Names names;
  LinkWalk walk;
  HeldDirs held;
  if (const Status s = place_names(name, names, walk, held); s.failure != Failure::none) {
    return finish(s);
  }
  char backup[kBackupNameSize];
  const int backup_len = std::snprintf(backup, sizeof backup, kBackupSuffixFormat, name);
  if (backup_len < 0 || static_cast<size_t>(backup_len) >= sizeof backup) {
    return finish(failed(Failure::make_backup, ERROR_FILENAME_EXCED_RANGE));
  }
  if (const DWORD err = name_with_suffix(names.name, L".old", names.backup, kLinkPathSize)) {
    return finish(failed(Failure::make_backup, err));
  }
  // A taken backup name would stop the run later: say so before any work.
  if (::GetFileAttributesW(names.backup) != INVALID_FILE_ATTRIBUTES) {
    return finish(failed(Failure::backup_exists, ERROR_ALREADY_EXISTS));
  }

  Input input;
  if (const Status s = open_the_input(names, walk, input); s.failure != Failure::none) {
    return finish(s);
  }

  CrtFile temp;
  if (const Status s = create_temp(temp, names, result); s.failure != Failure::none) {
    return finish(s);
  }
  prepare_pass_buffers(buffers->one, input.id.size);

  const bool racy = changed_recently(input.id);
  PassChecks checks;
  checks.digest_input = racy;
  PassOneReport read;
  CrtFile out;
  Status status = run_passes(out, names, input, temp, kind, *buffers, checks, read);
  const int64_t ctrl_z_at = read.ctrl_z_at;
  const auto size = static_cast<int64_t>(input.id.size);
  if (status.failure == Failure::none && ctrl_z_at >= 0 && ctrl_z_at < size) {
    result.ctrl_z_offset = ctrl_z_at;
    result.bytes_after_ctrl_z = static_cast<uint64_t>(size - ctrl_z_at - 1);
  }
  status = replace_input(out, names, input, status, racy, read, *buffers, result);
  // Closing the temporary file removes it.
  close_file(temp);
  return finish(status);
}
