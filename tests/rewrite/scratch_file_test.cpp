// Scratch files (rewrite/scratch_file.h): made with no name where the file
// system allows, named once complete, and taken back only while the name
// is still theirs.
#include "rewrite/scratch_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "io/file_ops.h"
#include "support/open_scratch_dir.h"

namespace {

// A scratch file named from kOutputHiddenName in `dir`, holding "bytes".
void make_named(ScratchFile& file, const OpenScratchDir& dir) {
  ASSERT_EQ(create_scratch(file, dir.fd, kOutputHiddenName), 0);
  ASSERT_EQ(::write(file.fd.get(), "bytes", 5), 5);
  ASSERT_EQ(name_scratch(file), 0);
  ASSERT_TRUE(file.named);
}

TEST(ScratchFile, UnnamedUntilNamed) {
  OpenScratchDir dir;
  ScratchFile file;
  ASSERT_EQ(create_scratch(file, dir.fd, kOutputHiddenName), 0);
  if (file.named) GTEST_SKIP() << "no unnamed files here";
  EXPECT_STREQ(file.name, kOutputHiddenName);
  EXPECT_FALSE(dir.exists(kOutputHiddenName));
  struct stat st;
  ASSERT_EQ(::fstat(file.fd.get(), &st), 0);
  EXPECT_EQ(st.st_mode, S_IFREG | 0600);
  // Taking back a file with no name is closing it: nothing to remove.
  EXPECT_EQ(discard_scratch(file), 0);

  ASSERT_EQ(::write(file.fd.get(), "bytes", 5), 5);
  ASSERT_EQ(name_scratch(file), 0);
  EXPECT_TRUE(file.named);
  EXPECT_STRNE(file.name, kOutputHiddenName);
  EXPECT_EQ(dir.read(file.name), "bytes");
  ASSERT_EQ(::fstat(file.fd.get(), &st), 0);
  EXPECT_TRUE(same_file(file.id, st));
  EXPECT_TRUE(same_file(file.id, dir.lstat(file.name)));

  // Named once: a second call changes nothing.
  const std::string first = file.name;
  EXPECT_EQ(name_scratch(file), 0);
  EXPECT_EQ(first, file.name);
}

TEST(ScratchFile, DiscardTakesBackItsOwnName) {
  OpenScratchDir dir;
  ScratchFile file;
  make_named(file, dir);
  const std::string name = file.name;
  EXPECT_EQ(discard_scratch(file), 0);
  EXPECT_FALSE(file.named);
  EXPECT_FALSE(dir.exists(name));
  // Once taken back, again is nothing.
  EXPECT_EQ(discard_scratch(file), 0);
}

TEST(ScratchFile, DiscardLeavesAFileSwappedInUnderItsName) {
  OpenScratchDir dir;
  ScratchFile file;
  make_named(file, dir);
  dir.write("theirs", "theirs");
  ASSERT_EQ(::renameat(dir.fd, "theirs", dir.fd, file.name), 0);
  EXPECT_EQ(discard_scratch(file), 0);
  EXPECT_EQ(dir.read(file.name), "theirs");
}

TEST(ScratchFile, DiscardOfANameAlreadyGone) {
  OpenScratchDir dir;
  ScratchFile file;
  make_named(file, dir);
  ASSERT_EQ(::unlinkat(dir.fd, file.name, 0), 0);
  EXPECT_EQ(discard_scratch(file), 0);
  EXPECT_FALSE(file.named);
}

TEST(ScratchFile, PatternTooLong) {
  OpenScratchDir dir;
  ScratchFile file;
  const std::string pattern(kScratchNameSize, 'X');
  EXPECT_EQ(create_scratch(file, dir.fd, pattern.c_str()), ENAMETOOLONG);
  EXPECT_FALSE(file.fd.valid());
  EXPECT_FALSE(file.named);
}

}  // namespace
