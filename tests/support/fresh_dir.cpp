/*
 * Makes a new directory for a test, keeps it open as a descriptor, and removes it with its
 * contents at the end. The file helpers take names relative to that descriptor, so they work
 * whatever the current directory is. Failures to set it up are reported to the running test rather
 * than thrown.
 */
#include "support/fresh_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

FreshDir::FreshDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the pattern would start at the root directory.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pare-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in a null.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  path = buf.data();
  fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
}

// The walk goes depth first, because a directory can only be removed once it is empty, and does
// not follow symlinks, so their targets outside stay untouched. The callback returns 0 even when a
// removal fails, which keeps the walk going.
FreshDir::~FreshDir() {
  if (fd >= 0) ::close(fd);
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p) == 0 ? 0 : 0; },
      16, FTW_DEPTH | FTW_PHYS);
}

void FreshDir::write(const std::string& name, const std::string& content, mode_t mode) const {
  const int out = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(out, 0) << name << ": " << std::strerror(errno);
  ASSERT_EQ(::write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(out);
}

std::string FreshDir::read(const std::string& name) const {
  const int in = ::openat(fd, name.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened reads the same as an empty one; use exists() to tell them apart.
  if (in < 0) return {};
  std::string content;
  char buf[4096];
  ssize_t got;
  while ((got = ::read(in, buf, sizeof buf)) > 0)
    content.append(buf, static_cast<size_t>(got));
  ::close(in);
  return content;
}

struct stat FreshDir::lstat(const std::string& name) const {
  struct stat st {};
  if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) st = {};
  return st;
}

bool FreshDir::exists(const std::string& name) const {
  struct stat st;
  // The link itself is looked up, so a dangling symlink exists.
  return ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}
