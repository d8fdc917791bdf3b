#include "rewrite/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Follows the symlink `base` if its owner may be trusted: the target is read
// from the very link whose owner was checked, so no link swapped in
// meanwhile is followed.
Status open_through_link(int dir_fd, const char* base, InputFile& input) {
  const UniqueFd link(::openat(dir_fd, base, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!link.valid()) return {Failure::open_input, errno};
  if (::fstat(link.get(), &input.named) != 0) return {Failure::open_input, errno};
  if (!S_ISLNK(input.named.st_mode)) return {Failure::input_changed, 0};
  if (input.named.st_uid != ::geteuid() && input.named.st_uid != 0) {
    return {Failure::foreign_symlink, 0};
  }
  char target[4096];
  const ssize_t len = ::readlinkat(link.get(), "", target, sizeof target);
  if (len < 0) return {Failure::open_input, errno};
  if (static_cast<size_t>(len) >= sizeof target) return {Failure::open_input, ENAMETOOLONG};
  target[len] = '\0';
  // A relative target is relative to the link's own directory.
  input.fd.reset(::openat(dir_fd, target, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!input.fd.valid()) return {Failure::open_input, errno};
  return {};
}

}  // namespace

Status open_input(int dir_fd, const char* base, InputFile& input) {
  // O_NONBLOCK: opening a FIFO must not hang before it is refused below.
  input.fd.reset(::openat(dir_fd, base, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  const bool through_link = !input.fd.valid();
  if (through_link) {
    if (errno != ELOOP) return {Failure::open_input, errno};
    if (const Status s = open_through_link(dir_fd, base, input); s.failure != Failure::none) {
      return s;
    }
  }
  if (::fstat(input.fd.get(), &input.file) != 0) return {Failure::open_input, errno};
  // Not through a link: the name holds the file itself.
  if (!through_link) input.named = input.file;
  if (!S_ISREG(input.file.st_mode)) return {Failure::not_regular, 0};
  return {};
}
