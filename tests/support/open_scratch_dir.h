#pragma once

// A scratch directory held open as a descriptor, the way the rewrite holds
// NAME's directory, for the tests of the file steps.
#include <sys/stat.h>

#include <string>

#include "support/scratch_dir.h"

struct OpenScratchDir {
  OpenScratchDir();
  ~OpenScratchDir();
  OpenScratchDir(const OpenScratchDir&) = delete;
  OpenScratchDir& operator=(const OpenScratchDir&) = delete;

  ScratchDir made;  // removed, with all it holds, after `fd` is closed
  const std::string& path = made.path;
  int fd = -1;

  std::string operator/(const std::string& name) const { return path + "/" + name; }
  // Creates or truncates `name` to hold `content`.
  void write(const std::string& name, const std::string& content, mode_t mode = 0644) const;
  // Everything `name` holds, "" where it cannot be read.
  std::string read(const std::string& name) const;
  // What `name` itself is (a symlink not followed); `st_ino` 0 where missing.
  struct stat lstat(const std::string& name) const;
  bool exists(const std::string& name) const;
};
