#include "rewrite/scratch_file.h"

#include <cerrno>
#include <cstring>

#include "io/file_ops.h"

int create_scratch(ScratchFile& file, int dir_fd, const char* pattern) {
  const size_t len = std::strlen(pattern);
  if (len >= sizeof file.name) return ENAMETOOLONG;
  std::memcpy(file.name, pattern, len + 1);
  file.dir_fd = dir_fd;
  int fd = -1;
  int err = create_unnamed_file(dir_fd, fd);
  if (err != 0) {
    // A named file says better why it cannot be, where it cannot.
    err = create_unique_file(dir_fd, file.name, kTempFileSuffixLength, fd);
    file.named = err == 0;
  }
  if (err != 0) {
    // No file was made: the message shows the template, not a name tried.
    std::memcpy(file.name, pattern, len + 1);
    return err;
  }
  file.fd.reset(fd);
  if (file.named && ::fstat(fd, &file.id) != 0) {
    err = errno;
    ::unlinkat(dir_fd, file.name, 0);
    file.named = false;
  }
  return err;
}

int name_scratch(ScratchFile& file) {
  if (file.named) return 0;
  char tried[sizeof file.name];
  std::memcpy(tried, file.name, sizeof tried);
  if (const int err =
          name_unnamed_file(file.fd.get(), file.dir_fd, file.name, kTempFileSuffixLength)) {
    std::memcpy(file.name, tried, sizeof tried);
    return err;
  }
  file.named = true;
  if (::fstat(file.fd.get(), &file.id) != 0) {
    const int err = errno;
    ::unlinkat(file.dir_fd, file.name, 0);
    file.named = false;
    return err;
  }
  return 0;
}

int discard_scratch(ScratchFile& file) {
  if (!file.named) return 0;
  const int err = remove_if_same(file.dir_fd, file.name, file.id);
  if (err == 0) file.named = false;
  return err;
}
