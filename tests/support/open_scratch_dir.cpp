/*
 * Opens a directory made by the ScratchDir member and offers file helpers that work relative to
 * the open descriptor. The member is built before the constructor body runs and destroyed after
 * the destructor body, so the descriptor's life lies wholly within the directory's.
 */
#include "support/open_scratch_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

OpenScratchDir::OpenScratchDir() {
  fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
}

OpenScratchDir::~OpenScratchDir() {
  if (fd >= 0) ::close(fd);
}

// The mode applies only when the file is created, and less the umask; an existing file keeps its
// own mode and loses its old content.
void OpenScratchDir::write(const std::string& name, const std::string& content, mode_t mode) const {
  const int out = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(out, 0) << name << ": " << std::strerror(errno);
  ASSERT_EQ(::write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(out);
}

std::string OpenScratchDir::read(const std::string& name) const {
  const int in = ::openat(fd, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {};
  std::string content;
  char buf[4096];
  ssize_t got;
  // A read may return fewer bytes than asked for, so the loop runs until 0 (end of file) or an
  // error; after an error the part read so far is returned.
  while ((got = ::read(in, buf, sizeof buf)) > 0)
    content.append(buf, static_cast<size_t>(got));
  ::close(in);
  return content;
}

struct stat OpenScratchDir::lstat(const std::string& name) const {
  struct stat st {};
  // Zeroed again on failure, so that a missing name gives st_ino 0.
  if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) st = {};
  return st;
}

bool OpenScratchDir::exists(const std::string& name) const {
  struct stat st;
  return ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}
