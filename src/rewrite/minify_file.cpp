#include "rewrite/minify_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/file_ops.h"
#include "io/file_progress.h"
#include "io/unique_fd.h"
#include "rewrite/compact_file.h"
#include "rewrite/input_file.h"
#include "rewrite/rewrite_buffers.h"
#include "rewrite/scratch_file.h"
#include "rewrite/strip_into_temp.h"

namespace {

// One set of buffers for each pass, so that the two can run side by side.
struct PassBuffers {
  RewriteBuffers one;
  RewriteBuffers two;
};

struct BuffersUnmapper {
  void operator()(PassBuffers* p) const { ::munmap(p, sizeof *p); }
};

// Mapped in whole up front: one call instead of a page fault for each page
// as it is first touched, and a run takes the same memory whatever its
// input, small files included. Empty where no memory is to be had.
std::unique_ptr<PassBuffers, BuffersUnmapper> map_buffers() {
  void* const mapped = ::mmap(nullptr, sizeof(PassBuffers), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  return std::unique_ptr<PassBuffers, BuffersUnmapper>(static_cast<PassBuffers*>(mapped));
}

// Where the rewrite happens: NAME's directory, opened once, and the names
// in it.
struct Place {
  int dir_fd = -1;
  const char* base = nullptr;
  char backup[kBackupNameSize] = {};
};

// Opens `out`, a new file in NAME's directory with the input's owner,
// group, mode and ACL, for pass two to write (taken back by finish_output
// where this fails).
Status open_output(ScratchFile& out, const Place& place, const InputFile& input) {
  if (const int err = create_scratch(out, place.dir_fd, kOutputTempName)) {
    return {Failure::create_output, err};
  }
  if (const int err = copy_access(out.fd.get(), input.fd.get(), input.file)) {
    return {Failure::create_output, err};
  }
  return {};
}

// After the passes: the output complete, named (hidden) and closed, or
// taken back where anything failed.
Status finish_output(ScratchFile& out, Status status) {
  if (status.failure == Failure::none) {
    if (const int err = name_scratch(out)) status = {Failure::create_output, err};
  }
  // Named before it is closed: an unnamed file cannot be named once closed.
  if (out.fd.get() >= 0) {
    if (const int err = out.fd.close_checked(); err != 0 && status.failure == Failure::none) {
      status = {Failure::close_output, err};
    }
  }
  if (status.failure != Failure::none) discard_scratch(out);
  return status;
}

// Pass two in a thread of its own, reading the temporary file behind pass
// one as it grows.
struct PassTwoJob {
  int temp_fd;
  FileProgress* growing;
  int out_fd;
  FileKind kind;
  RewriteBuffers* buffers;
  const Implementation* impl;
  Status status;
};

void* run_pass_two(void* arg) {
  PassTwoJob& job = *static_cast<PassTwoJob*>(arg);
  job.status = compact_growing_file(job.temp_fd, *job.growing, job.out_fd, job.kind, *job.buffers,
                                    *job.impl);
  return nullptr;
}

// Both passes side by side, each on a core of its own: pass one into the
// temporary file while pass two reads it behind into `out_fd`. Returns false,
// having done nothing, where no thread can be had. Pass one's failure is
// the one reported, as if the passes had run one after the other.
bool run_side_by_side(const InputFile& input, int temp_fd, int out_fd, FileKind kind,
                      RewriteBuffers& one, RewriteBuffers& two, Status& status,
                      int64_t& ctrl_z_at) {
  const Implementation& impl = active_implementation();
  FileProgress growing;
  PassTwoJob job{temp_fd, &growing, out_fd, kind, &two, &impl, {}};
  pthread_t thread;
  if (::pthread_create(&thread, nullptr, run_pass_two, &job) != 0) return false;
  status = strip_into_temp(input.fd.get(), temp_fd, kind, one, impl, &growing, &ctrl_z_at);
  finish_writing(growing, status.failure == Failure::none);
  ::pthread_join(thread, nullptr);
  if (status.failure == Failure::none) status = job.status;
  return true;
}

// Pass one into the temporary file, then pass two from it into `out`, a new
// file in NAME's directory, complete, named (hidden) and closed on success.
// A large input has them run side by side, the output then opened first;
// whatever fails is reported as if they had run one after the other.
// `ctrl_z_at` is where a Ctrl-Z ended the text, or -1.
Status run_passes(ScratchFile& out, const Place& place, const InputFile& input, int temp_fd,
                  FileKind kind, PassBuffers& buffers, int64_t& ctrl_z_at) {
  const bool side_by_side = input.file.st_size >= kSideBySideMinSize;
  Status opened;
  if (side_by_side) opened = open_output(out, place, input);
  Status status;
  if (!side_by_side || opened.failure != Failure::none ||
      !run_side_by_side(input, temp_fd, out.fd.get(), kind, buffers.one, buffers.two, status,
                        ctrl_z_at)) {
    status = strip_into_temp(input.fd.get(), temp_fd, kind, buffers.one, active_implementation(),
                             nullptr, &ctrl_z_at);
    if (status.failure == Failure::none && !side_by_side) opened = open_output(out, place, input);
    if (status.failure == Failure::none) status = opened;
    if (status.failure == Failure::none) {
      status = compact_file(temp_fd, out.fd.get(), kind, buffers.two);
    }
  }
  return finish_output(out, status);
}

// Whether NAME still holds the file that was read, unchanged since.
bool input_unchanged(const Place& place, const InputFile& input) {
  struct stat now;
  if (::fstat(input.fd.get(), &now) != 0 || !same_content_times(input.file, now)) return false;
  return ::fstatat(place.dir_fd, place.base, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(now, input.named);
}

// Makes the backup, a second name of the input where hard links are to be
// had; else moves the input there (`moved`). Never replaces a file.
Status make_backup(const Place& place, const InputFile& input, bool& moved, bool& input_in_backup) {
  moved = false;
  int err = link_no_replace(place.dir_fd, place.base, place.backup);
  if (err == EPERM || err == EMLINK || err == ENOTSUP || err == EOPNOTSUPP) {
    err = move_no_replace(place.dir_fd, place.base, place.backup);
    moved = err == 0;
  }
  if (err != 0) return {err == EEXIST ? Failure::backup_exists : Failure::make_backup, err};
  // NAME may have changed hands between the check and the backup.
  struct stat now;
  if (::fstatat(place.dir_fd, place.backup, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(now, input.named)) {
    if (moved) {
      if (move_no_replace(place.dir_fd, place.backup, place.base) != 0) input_in_backup = true;
    } else {
      ::unlinkat(place.dir_fd, place.backup, 0);
    }
    return {Failure::input_changed, 0};
  }
  return {};
}

// Puts the output under NAME in one step, swapping it with the input, which
// the backup holds; undoes the backup if that fails.
Status put_in_place(ScratchFile& out, const Place& place, const InputFile& input, bool moved,
                    bool& input_in_backup) {
  if (moved) {
    // NAME is free: the input was moved to the backup.
    if (const int err = move_no_replace(place.dir_fd, out.name, place.base)) {
      if (move_no_replace(place.dir_fd, place.backup, place.base) != 0) input_in_backup = true;
      return {Failure::publish_output, err};
    }
    out.named = false;
    return {};
  }
  int err = exchange_names(place.dir_fd, out.name, place.base);
  if (err == 0) {
    // The scratch name now holds what NAME held: the input, unless someone
    // put another file there since the backup. Theirs goes back.
    struct stat swapped;
    if (::fstatat(place.dir_fd, out.name, &swapped, AT_SYMLINK_NOFOLLOW) == 0 &&
        !same_file(swapped, input.named)) {
      // Should the swap back fail, their file keeps the scratch name.
      const int back = exchange_names(place.dir_fd, out.name, place.base);
      input_in_backup = true;
      return {Failure::input_changed, back};
    }
    out.id = input.named;  // the input's second name, to be taken back
    return {};
  }
  if (err == ENOTSUP) {
    // No swap on this file system: NAME was checked a moment ago.
    if (::renameat(place.dir_fd, out.name, place.dir_fd, place.base) == 0) {
      out.named = false;
      return {};
    }
    err = errno;
  }
  remove_if_same(place.dir_fd, place.backup, input.named);
  return {Failure::publish_output, err};
}

// After both passes: the input checked, the backup made, the output put in
// place.
Status replace_input(ScratchFile& out, const Place& place, const InputFile& input,
                     RewriteResult& result) {
  Status status;
  bool moved = false;
  if (!input_unchanged(place, input)) {
    // Someone saved over NAME while it was read: publishing the old text
    // would hide the newer one in the backup. Left to a later run.
    status = {Failure::input_changed, 0};
  } else {
    status = make_backup(place, input, moved, result.input_in_backup);
  }
  if (status.failure == Failure::none) {
    status = put_in_place(out, place, input, moved, result.input_in_backup);
  }
  if (const int err = discard_scratch(out); err != 0 && status.failure == Failure::none) {
    std::memcpy(result.temp_name, out.name, sizeof out.name);
    status = {Failure::remove_temp, err};
  }
  return status;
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

  const auto buffers = map_buffers();
  if (!buffers) return finish({Failure::out_of_memory, errno});

  // Every later step is relative to this directory, so that a directory
  // swapped into the path meanwhile changes nothing.
  Place place;
  int dir_raw = -1;
  if (const int err = open_parent_dir(name, dir_raw, place.base)) {
    return finish({Failure::open_input, err});
  }
  const UniqueFd dir(dir_raw);
  place.dir_fd = dir.get();
  const int backup_len =
      std::snprintf(place.backup, sizeof place.backup, kBackupSuffixFormat, place.base);
  if (backup_len < 0 || static_cast<size_t>(backup_len) >= sizeof place.backup) {
    return finish({Failure::make_backup, ENAMETOOLONG});
  }
  // A taken backup name would stop the run later: say so before any work.
  struct stat taken;
  if (::fstatat(place.dir_fd, place.backup, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    return finish({Failure::backup_exists, EEXIST});
  }

  InputFile input;
  if (const Status s = open_input(place.dir_fd, place.base, input); s.failure != Failure::none) {
    return finish(s);
  }

  // In the current directory, which the process holds whatever is renamed.
  ScratchFile temp;
  if (const int err = create_scratch(temp, AT_FDCWD, kTempFileName)) {
    std::memcpy(result.temp_name, temp.name, sizeof temp.name);
    return finish({Failure::create_temp, err});
  }
  std::memcpy(result.temp_name, temp.name, sizeof temp.name);

  // Pass two reads this very descriptor back, so a file swapped in under a
  // temporary name is never what gets published.
  ScratchFile out;
  int64_t ctrl_z_at = -1;
  Status status = run_passes(out, place, input, temp.fd.get(), kind, *buffers, ctrl_z_at);
  if (status.failure == Failure::none && ctrl_z_at >= 0 && ctrl_z_at < input.file.st_size) {
    result.ctrl_z_offset = ctrl_z_at;
    result.bytes_after_ctrl_z = static_cast<uint64_t>(input.file.st_size - ctrl_z_at - 1);
  }
  if (status.failure == Failure::none) status = replace_input(out, place, input, result);
  if (const int err = discard_scratch(temp); err != 0 && status.failure == Failure::none) {
    status = {Failure::remove_temp, err};
  }
  return finish(status);
}
