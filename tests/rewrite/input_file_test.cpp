// Opening the input (rewrite/input_file.h): what is refused before any
// work, which links are followed, and what `named` and `file` hold.
#include "rewrite/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "io/file_ops.h"
#include "support/open_scratch_dir.h"

namespace {

// What the input's descriptor reads from its start.
std::string bytes_of(const InputFile& input) {
  std::string content;
  char buf[256];
  ssize_t got;
  off_t at = 0;
  while ((got = ::pread(input.fd.get(), buf, sizeof buf, at)) > 0) {
    content.append(buf, static_cast<size_t>(got));
    at += got;
  }
  return content;
}

TEST(InputFile, RegularFileNamedByItself) {
  OpenScratchDir dir;
  dir.write("in.css", "a { }");
  InputFile input;
  const char* pseudo = "unset";
  const Status status = open_input(dir.fd, "in.css", input, pseudo);
  ASSERT_EQ(status.failure, Failure::none);
  EXPECT_EQ(pseudo, nullptr);
  EXPECT_TRUE(same_file(input.file, dir.lstat("in.css")));
  EXPECT_TRUE(same_file(input.named, input.file));
  EXPECT_EQ(input.named.st_mode, input.file.st_mode);
  EXPECT_FALSE(input.remote);
  EXPECT_EQ(bytes_of(input), "a { }");
  // For reading only.
  EXPECT_EQ(::fcntl(input.fd.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST(InputFile, RefusedBeforeAnyWork) {
  OpenScratchDir dir;
  ASSERT_EQ(::mkfifoat(dir.fd, "fifo", 0644), 0);
  ASSERT_EQ(::mkdirat(dir.fd, "dir", 0755), 0);
  ASSERT_EQ(::symlinkat("dir", dir.fd, "link-to-dir"), 0);
  ASSERT_EQ(::symlinkat("absent", dir.fd, "dangling"), 0);
  struct Case {
    const char* name;
    Failure failure;
    int error;
  };
  const Case cases[] = {
      {"fifo", Failure::not_regular, 0},         // with no writer: opening must not wait
      {"dir", Failure::not_regular, 0},          //
      {"link-to-dir", Failure::not_regular, 0},  //
      {"missing", Failure::open_input, ENOENT},  //
      {"dangling", Failure::open_input, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A FIFO that blocked the open would hang here: the alarm ends the
    // test instead.
    ::alarm(10);
    InputFile input;
    const char* pseudo = nullptr;
    const Status status = open_input(dir.fd, c.name, input, pseudo);
    ::alarm(0);
    EXPECT_EQ(status.failure, c.failure);
    EXPECT_EQ(status.error, c.error);
    EXPECT_EQ(pseudo, nullptr);
  }
}

TEST(InputFile, PseudoFileNamed) {
  const int proc = ::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) GTEST_SKIP() << "no /proc";
  InputFile input;
  const char* pseudo = nullptr;
  const Status status = open_input(proc, "status", input, pseudo);
  ::close(proc);
  EXPECT_EQ(status.failure, Failure::pseudo_file);
  ASSERT_NE(pseudo, nullptr);
  EXPECT_STREQ(pseudo, "proc");
}

TEST(InputFile, FollowsTrustedLinkChains) {
  // root's links (or this user's): a chain through a relative, an absolute
  // and a link in another directory, to the end.
  OpenScratchDir dir;
  OpenScratchDir other;
  other.write("real.css", "real");
  ASSERT_EQ(::symlinkat((other / "real.css").c_str(), other.fd, "abs"), 0);
  ASSERT_EQ(::symlinkat((other / "abs").c_str(), dir.fd, "hop"), 0);
  ASSERT_EQ(::symlinkat("hop", dir.fd, "in.css"), 0);
  InputFile input;
  const char* pseudo = nullptr;
  ASSERT_EQ(open_input(dir.fd, "in.css", input, pseudo).failure, Failure::none);
  // `named` is what NAME holds, the link the backup will be a second name
  // of; `file` is what was read.
  EXPECT_TRUE(S_ISLNK(input.named.st_mode));
  EXPECT_TRUE(same_file(input.named, dir.lstat("in.css")));
  EXPECT_TRUE(S_ISREG(input.file.st_mode));
  EXPECT_TRUE(same_file(input.file, other.lstat("real.css")));
  EXPECT_EQ(bytes_of(input), "real");
}

TEST(InputFile, RefusesALinkOfAnotherUserInTheChain) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link away takes root";
  const struct passwd* nobody = ::getpwnam("nobody");
  const uid_t other_uid = nobody != nullptr ? nobody->pw_uid : 65534;
  OpenScratchDir dir;
  dir.write("real.css", "secret");
  ASSERT_EQ(::symlinkat("real.css", dir.fd, "theirs"), 0);
  ASSERT_EQ(::symlinkat("theirs", dir.fd, "in.css"), 0);
  ASSERT_EQ(::fchownat(dir.fd, "theirs", other_uid, other_uid, AT_SYMLINK_NOFOLLOW), 0);
  for (const char* name : {"in.css", "theirs"}) {
    SCOPED_TRACE(name);
    InputFile input;
    const char* pseudo = nullptr;
    const Status status = open_input(dir.fd, name, input, pseudo);
    EXPECT_EQ(status.failure, Failure::foreign_symlink);
    EXPECT_EQ(status.error, 0);
    EXPECT_FALSE(input.fd.valid());
  }
  // The same chain, the link given back to root, is followed.
  ASSERT_EQ(::fchownat(dir.fd, "theirs", 0, 0, AT_SYMLINK_NOFOLLOW), 0);
  InputFile input;
  const char* pseudo = nullptr;
  EXPECT_EQ(open_input(dir.fd, "in.css", input, pseudo).failure, Failure::none);
  EXPECT_EQ(bytes_of(input), "secret");
}

}  // namespace
