#include "rewrite/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/file_ops.h"
#include "io/trusted_path.h"

Status open_input(int dir_fd, const char* base, InputFile& input, const char*& pseudo) {
  pseudo = nullptr;
  // O_NONBLOCK: opening a FIFO must not hang before it is refused below.
  int fd = ::openat(dir_fd, base, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  const bool through_link = fd < 0;
  if (through_link) {
    if (errno != ELOOP) return {Failure::open_input, errno};
    // What the name holds: the link, whose second name the backup becomes.
    if (::fstatat(dir_fd, base, &input.named, AT_SYMLINK_NOFOLLOW) != 0) {
      return {Failure::open_input, errno};
    }
    LinkWalk walk;
    walk.trusted_uid = ::geteuid();
    if (const int err = open_through_links(dir_fd, base, O_RDONLY | O_NONBLOCK, walk, fd)) {
      return {walk.foreign ? Failure::foreign_symlink : Failure::open_input,
              walk.foreign ? 0 : err};
    }
  }
  input.fd.reset(fd);
  if (::fstat(input.fd.get(), &input.file) != 0) return {Failure::open_input, errno};
  // Not through a link: the name holds the file itself.
  if (!through_link) input.named = input.file;
  if (!S_ISREG(input.file.st_mode)) return {Failure::not_regular, 0};
  FileSystemKind kind;
  if (const int err = file_system_kind(input.fd.get(), kind)) {
    return {Failure::input_file_system_unknown, err};
  }
  pseudo = kind.pseudo;
  input.remote = kind.remote;
  input.kernel_stamped = kind.kernel_stamped;
  if (pseudo != nullptr) return {Failure::pseudo_file, 0};
  return {};
}
