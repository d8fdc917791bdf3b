/*
 * Makes a uniquely named directory on construction and deletes it on destruction, contents before
 * the directories that hold them.
 */
#include "support/scratch_dir.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pare-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  path = buf.data();
}

ScratchDir::~ScratchDir() {
  nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) {
        // Zero either way: any other value would stop the walk and leave the rest behind.
        return std::remove(p) == 0 ? 0 : 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}
