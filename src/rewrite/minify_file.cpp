#include "rewrite/minify_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "io/file_ops.h"
#include "io/unique_fd.h"
#include "rewrite/compact_file.h"
#include "rewrite/strip_into_temp.h"

namespace {

struct BuffersUnmapper {
  void operator()(RewriteBuffers* p) const { ::munmap(p, sizeof *p); }
};

// Pass two into a new file under `name`, the input being under `backup`.
// On failure the partial output goes and the backup is moved back.
Status write_output(const char* name, const char* backup, const struct stat& input_stat,
                    int temp_fd, FileKind kind, RewriteBuffers& buffers, bool& input_in_backup) {
  int out_raw = -1;
  Status status;
  if (const int err = create_file_like(name, input_stat, out_raw)) {
    status = {Failure::create_output, err};
  } else {
    UniqueFd out(out_raw);
    status = compact_file(temp_fd, out.get(), kind, buffers);
    if (status.failure != Failure::none) {
      remove_if_same(name, out.get());
    } else if (const int close_err = out.close_checked()) {
      // The descriptor is gone, but the file under `name` is the one we
      // created exclusively a moment ago.
      ::unlink(name);
      status = {Failure::close_output, close_err};
    }
  }
  if (status.failure != Failure::none && move_no_replace(backup, name) != 0) {
    input_in_backup = true;
  }
  return status;
}

}  // namespace

RewriteResult minify_file(const char* name, FileKind kind) {
  RewriteResult result;
  auto fail = [&result](Failure failure, int error) {
    result.failure = failure;
    result.error = error;
    return result;
  };

  // Mapped in whole up front: one call instead of a page fault for each page
  // as it is first touched, and a run takes the same memory whatever its
  // input, small files included.
  void* const mapped = ::mmap(nullptr, sizeof(RewriteBuffers), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (mapped == MAP_FAILED) return fail(Failure::out_of_memory, errno);
  const std::unique_ptr<RewriteBuffers, BuffersUnmapper> buffers(
      static_cast<RewriteBuffers*>(mapped));

  // O_NONBLOCK: opening a FIFO must not hang before it is refused below.
  UniqueFd input(::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!input.valid()) return fail(Failure::open_input, errno);
  struct stat input_stat;
  if (::fstat(input.get(), &input_stat) != 0) return fail(Failure::open_input, errno);
  if (!S_ISREG(input_stat.st_mode)) return fail(Failure::not_regular, 0);

  char backup[kBackupNameSize];
  const int backup_len = std::snprintf(backup, sizeof backup, kBackupSuffixFormat, name);
  if (backup_len < 0 || static_cast<size_t>(backup_len) >= sizeof backup) {
    return fail(Failure::make_backup, ENAMETOOLONG);
  }

  std::memcpy(result.temp_name, kTempFileName, sizeof kTempFileName);
  int temp_raw = -1;
  if (const int err = create_unique_file(result.temp_name, kTempFileSuffixLength, temp_raw)) {
    return fail(Failure::create_temp, err);
  }
  // Pass two reads this very descriptor back, so a file swapped in under the
  // temporary name is never what gets published.
  UniqueFd temp(temp_raw);

  Status status = strip_into_temp(input.get(), temp.get(), kind, *buffers);
  input.close_checked();  // read-only: nothing to lose if closing fails
  if (status.failure == Failure::none) {
    if (const int err = move_no_replace(name, backup)) {
      status = {err == EEXIST ? Failure::backup_exists : Failure::make_backup, err};
    } else if (!is_same_unchanged(backup, input_stat)) {
      // The file moved is not what pass one read (an editor saved over it
      // meanwhile): publishing the old text would hide the newer one in the
      // backup. Put it back and leave it to a later run.
      status = {Failure::input_changed, 0};
      if (move_no_replace(backup, name) != 0) result.input_in_backup = true;
    } else {
      status = write_output(name, backup, input_stat, temp.get(), kind, *buffers,
                            result.input_in_backup);
    }
  }

  const int remove_err = remove_if_same(result.temp_name, temp.get());
  if (status.failure == Failure::none && remove_err != 0) {
    status = {Failure::remove_temp, remove_err};
  }
  result.failure = status.failure;
  result.error = status.error;
  return result;
}
