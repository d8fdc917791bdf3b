// The file steps of the in-place rewrite (io/file_ops.h), each in a fresh
// directory: the branches a run reaches only when someone else moves files
// under it.
#include "io/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "rewrite/rewrite_result.h"
#include "support/open_scratch_dir.h"

namespace {

// The unique part of a name made from kOutputHiddenName: six letters or
// digits where the template has X's, the rest kept.
::testing::AssertionResult made_from_template(const char* name) {
  // The X's sit just before the suffix, so their place is counted from the end: in a template of
  // 20 characters with a suffix of 4, they would start at 10 and the suffix at 16.
  const size_t len = std::strlen(kOutputHiddenName);
  const size_t x_at = len - static_cast<size_t>(kTempFileSuffixLength) - 6;
  // The length is compared first: only a name as long as the template can be read at x_at + 6
  // without running past its end.
  if (std::strlen(name) != len || std::strncmp(name, kOutputHiddenName, x_at) != 0 ||
      std::strcmp(name + x_at + 6, kOutputHiddenName + x_at + 6) != 0) {
    return ::testing::AssertionFailure() << name << " is not of the template's shape";
  }
  for (size_t i = x_at; i < x_at + 6; ++i) {
    // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
    if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) {
      return ::testing::AssertionFailure() << name << " has '" << name[i] << "' at " << i;
    }
  }
  // An X is a letter too, so a template left as it was passes the loop above and has to be caught
  // here.
  if (std::strcmp(name, kOutputHiddenName) == 0) {
    return ::testing::AssertionFailure() << "the X's were not filled in";
  }
  return ::testing::AssertionSuccess();
}

TEST(FileOps, LinkNoReplaceNeverReplaces) {
  OpenScratchDir dir;
  dir.write("a", "A");
  dir.write("b", "B");
  // These functions return the error number itself, 0 for success, so the tests compare with it
  // directly and do not look at errno.
  EXPECT_EQ(link_no_replace(dir.fd, "a", "b"), EEXIST);
  EXPECT_EQ(dir.read("b"), "B");
  // The refused call left no further name for the file behind.
  EXPECT_EQ(dir.lstat("a").st_nlink, 1u);
  // Not even a dangling symlink under `to` is replaced.
  ASSERT_EQ(::symlinkat("nowhere", dir.fd, "dangling"), 0);
  EXPECT_EQ(link_no_replace(dir.fd, "a", "dangling"), EEXIST);
  EXPECT_TRUE(S_ISLNK(dir.lstat("dangling").st_mode));

  EXPECT_EQ(link_no_replace(dir.fd, "a", "c"), 0);
  EXPECT_TRUE(same_file(dir.lstat("a"), dir.lstat("c")));
  EXPECT_EQ(dir.lstat("a").st_nlink, 2u);
  // A symlink gets a second name itself, not its target.
  ASSERT_EQ(::symlinkat("a", dir.fd, "link"), 0);
  EXPECT_EQ(link_no_replace(dir.fd, "link", "link2"), 0);
  EXPECT_TRUE(S_ISLNK(dir.lstat("link2").st_mode));
  // Being a symlink is not enough: a copy of the link would be one too. The same inode shows that
  // it is a second name.
  EXPECT_TRUE(same_file(dir.lstat("link"), dir.lstat("link2")));
  EXPECT_EQ(link_no_replace(dir.fd, "missing", "d"), ENOENT);
}

TEST(FileOps, MoveNoReplaceNeverReplaces) {
  OpenScratchDir dir;
  dir.write("a", "A");
  dir.write("b", "B");
  // Taken before the move, since afterwards there is no `a` to ask; it is what c is compared with
  // below.
  const struct stat a = dir.lstat("a");
  EXPECT_EQ(move_no_replace(dir.fd, "a", "b"), EEXIST);
  EXPECT_EQ(dir.read("a"), "A");
  EXPECT_EQ(dir.read("b"), "B");
  ASSERT_EQ(::symlinkat("nowhere", dir.fd, "dangling"), 0);
  EXPECT_EQ(move_no_replace(dir.fd, "a", "dangling"), EEXIST);
  EXPECT_TRUE(dir.exists("a"));

  EXPECT_EQ(move_no_replace(dir.fd, "a", "c"), 0);
  EXPECT_FALSE(dir.exists("a"));
  EXPECT_TRUE(same_file(dir.lstat("c"), a));
  // One link, so the old name did not stay behind as a second one, as it could if the move were
  // made by link and then unlink.
  EXPECT_EQ(dir.lstat("c").st_nlink, 1u);
  // `a` went to c above, so the source is missing here, while the target d is free.
  EXPECT_EQ(move_no_replace(dir.fd, "a", "d"), ENOENT);
}

TEST(FileOps, MoveToUniqueName) {
  OpenScratchDir dir;
  dir.write("a", "A");
  dir.write("b", "B");
  const struct stat a = dir.lstat("a");
  char first[kScratchNameSize];
  // The X's are filled in where they stand, so every call needs its own writable copy of the
  // template. sizeof takes the terminating NUL along.
  std::memcpy(first, kOutputHiddenName, sizeof kOutputHiddenName);
  ASSERT_EQ(move_to_unique_name(dir.fd, "a", first, kTempFileSuffixLength), 0);
  EXPECT_TRUE(made_from_template(first));
  EXPECT_FALSE(dir.exists("a"));
  EXPECT_TRUE(same_file(dir.lstat(first), a));

  char second[kScratchNameSize];
  std::memcpy(second, kOutputHiddenName, sizeof kOutputHiddenName);
  ASSERT_EQ(move_to_unique_name(dir.fd, "b", second, kTempFileSuffixLength), 0);
  // Both calls began with the same template. The second must find another name and leave the file
  // under the first alone, which the two reads below confirm.
  EXPECT_STRNE(first, second);
  EXPECT_EQ(dir.read(first), "A");
  EXPECT_EQ(dir.read(second), "B");

  char missing[kScratchNameSize];
  std::memcpy(missing, kOutputHiddenName, sizeof kOutputHiddenName);
  EXPECT_EQ(move_to_unique_name(dir.fd, "a", missing, kTempFileSuffixLength), ENOENT);
  // Three X's where six are needed: the template is refused before anything is moved, so `first`
  // keeps its name.
  char too_short[] = "XXX";
  EXPECT_EQ(move_to_unique_name(dir.fd, first, too_short, 0), EINVAL);
  EXPECT_TRUE(dir.exists(first));
}

TEST(FileOps, ExchangeNames) {
  OpenScratchDir dir;
  dir.write("a", "A");
  dir.write("b", "B");
  const struct stat a = dir.lstat("a");
  const struct stat b = dir.lstat("b");
  ASSERT_EQ(exchange_names(dir.fd, "a", "b"), 0);
  // The stats were taken before the exchange, so a matches the old b and the other way round: the
  // files themselves changed places, not just their bytes.
  EXPECT_TRUE(same_file(dir.lstat("a"), b));
  EXPECT_TRUE(same_file(dir.lstat("b"), a));
  EXPECT_EQ(dir.read("a"), "B");
  // An exchange needs both names. It must not turn into a plain rename when one is missing, so `a`
  // is still there with its content.
  EXPECT_EQ(exchange_names(dir.fd, "a", "missing"), ENOENT);
  EXPECT_EQ(dir.read("a"), "B");
}

TEST(FileOps, RemoveIfSame) {
  OpenScratchDir dir;
  dir.write("name", "ours");
  const struct stat ours = dir.lstat("name");
  // Someone else's file swapped in under the name stays.
  dir.write("theirs", "theirs");
  // Both files existed at the same time before this rename, so their inode numbers differ and
  // `ours` cannot match the new file by chance.
  ASSERT_EQ(::renameat(dir.fd, "theirs", dir.fd, "name"), 0);
  // Returns 0 although nothing was removed: a name that now belongs to another file is no error.
  EXPECT_EQ(remove_if_same(dir.fd, "name", ours), 0);
  EXPECT_EQ(dir.read("name"), "theirs");

  const struct stat theirs = dir.lstat("name");
  EXPECT_EQ(remove_if_same(dir.fd, "name", theirs), 0);
  EXPECT_FALSE(dir.exists("name"));
  // Already gone: nothing left to do.
  EXPECT_EQ(remove_if_same(dir.fd, "name", theirs), 0);

  // A symlink is removed itself, its target left.
  dir.write("target", "t");
  ASSERT_EQ(::symlinkat("target", dir.fd, "link"), 0);
  // The target's stat does not match the link's own inode, so the link stays. Had the name been
  // followed, the two would match and the link would go.
  EXPECT_EQ(remove_if_same(dir.fd, "link", dir.lstat("target")), 0);
  EXPECT_TRUE(dir.exists("link"));
  EXPECT_EQ(remove_if_same(dir.fd, "link", dir.lstat("link")), 0);
  EXPECT_FALSE(dir.exists("link"));
  EXPECT_EQ(dir.read("target"), "t");
}

// Changes one or two fields of a made-up stat at a time to pin down what each comparison looks at.
// same_file goes by device and inode; same_content_times by size, mtime and ctime;
// only_change_time_moved wants a new ctime with size, mtime, mode, owner and group as before, and
// ignores link count and access time.
TEST(FileOps, SameFileAndContentTimes) {
  struct stat base {};
  base.st_dev = 10;
  base.st_ino = 20;
  base.st_mode = S_IFREG | 0644;
  base.st_nlink = 1;
  base.st_uid = 1000;
  base.st_gid = 1000;
  base.st_size = 300;
  base.st_atim = {100, 1};
  base.st_mtim = {200, 2};
  base.st_ctim = {300, 3};
  struct Case {
    // Names the fields changed, for SCOPED_TRACE; the three flags below are the answers expected
    // when the changed stat is compared with `base`.
    const char* name;
    std::function<void(struct stat&)> change;
    bool same_file;
    bool same_content_times;
    bool only_change_time_moved;
  };
  const Case cases[] = {
      {"nothing", [](struct stat&) {}, true, true, false},
      {"access time", [](struct stat& s) { s.st_atim.tv_sec += 5; }, true, true, false},
      {"links alone", [](struct stat& s) { s.st_nlink = 2; }, true, true, false},
      {"device", [](struct stat& s) { s.st_dev = 11; }, false, true, false},
      {"file number", [](struct stat& s) { s.st_ino = 21; }, false, true, false},
      {"size", [](struct stat& s) { s.st_size = 301; }, true, false, false},
      {"mtime seconds", [](struct stat& s) { s.st_mtim.tv_sec += 1; }, true, false, false},
      {"mtime nanoseconds", [](struct stat& s) { s.st_mtim.tv_nsec += 1; }, true, false, false},
      {"ctime seconds", [](struct stat& s) { s.st_ctim.tv_sec += 1; }, true, false, true},
      {"ctime nanoseconds", [](struct stat& s) { s.st_ctim.tv_nsec += 1; }, true, false, true},
      {"ctime and links",
       [](struct stat& s) {
         // What giving the file another name does: link() raises the count and moves the change
         // time, while the content stays. That still counts as the change time alone.
         s.st_ctim.tv_nsec += 1;
         s.st_nlink = 2;
       },
       true, false, true},
      {"ctime and access time",
       [](struct stat& s) {
         // Reading a file may move its access time, which says nothing about its content, so it
         // does not spoil the answer.
         s.st_ctim.tv_nsec += 1;
         s.st_atim.tv_nsec += 1;
       },
       true, false, true},
      {"ctime and size",
       [](struct stat& s) {
         s.st_ctim.tv_nsec += 1;
         s.st_size = 0;
       },
       true, false, false},
      {"ctime and mtime",
       [](struct stat& s) {
         // What a write does, even one that keeps the size: with mtime moved too, the change time
         // is no longer alone.
         s.st_ctim.tv_nsec += 1;
         s.st_mtim.tv_nsec += 1;
       },
       true, false, false},
      {"ctime and mode",
       [](struct stat& s) {
         // chmod moves the change time as well, but the new mode has to be noticed, so this is not
         // a change time that moved alone. The owner and group rows below follow the same rule.
         s.st_ctim.tv_nsec += 1;
         s.st_mode = S_IFREG | 0600;
       },
       true, false, false},
      {"ctime and owner",
       [](struct stat& s) {
         s.st_ctim.tv_nsec += 1;
         s.st_uid = 0;
       },
       true, false, false},
      {"ctime and group",
       [](struct stat& s) {
         s.st_ctim.tv_nsec += 1;
         s.st_gid = 0;
       },
       true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so changes do not add up from one row to the next.
    struct stat now = base;
    c.change(now);
    EXPECT_EQ(same_file(base, now), c.same_file);
    EXPECT_EQ(same_content_times(base, now), c.same_content_times);
    EXPECT_EQ(only_change_time_moved(base, now), c.only_change_time_moved);
    // Whatever same_content_times sees unchanged, the change time alone
    // did not move.
    if (c.same_content_times) {
      // This checks the table row itself; the comparisons above tie the row to what the functions
      // return.
      EXPECT_FALSE(c.only_change_time_moved);
    }
  }
}

TEST(FileOps, CreateUniqueFile) {
  OpenScratchDir dir;
  // Exactly 0600, whatever the umask takes away or would leave.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    const mode_t old_mask = ::umask(mask);
    char name[kScratchNameSize];
    std::memcpy(name, kOutputHiddenName, sizeof kOutputHiddenName);
    int fd = -1;
    // The result is kept and checked only after the old umask is back: the umask belongs to the
    // whole process, and a failing ASSERT_EQ returns at once.
    const int err = create_unique_file(dir.fd, name, kTempFileSuffixLength, fd);
    ::umask(old_mask);
    ASSERT_EQ(err, 0);
    EXPECT_TRUE(made_from_template(name));
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    // The descriptor and the name filled in must lead to one and the same file.
    EXPECT_TRUE(same_file(st, dir.lstat(name)));
    EXPECT_EQ(st.st_mode, S_IFREG | 0600);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
  }
  // Five X's before the suffix, one too few.
  char too_short[] = "XXXXX.dat";
  int fd = -1;
  EXPECT_EQ(create_unique_file(dir.fd, too_short, kTempFileSuffixLength, fd), EINVAL);
  // The directory part of the template does not exist. Another choice of letters cannot help, so
  // the error comes back as it is.
  char in_missing_dir[] = "missing/XXXXXX";
  EXPECT_EQ(create_unique_file(dir.fd, in_missing_dir, 0, fd), ENOENT);
}

TEST(FileOps, CreateUniqueFileNeverOpensAnExistingName) {
  // Among names already taken (a file with content, a symlink to a file
  // elsewhere, a dangling one), each file made is new and empty, and
  // nothing the links point to is touched or created.
  OpenScratchDir dir;
  OpenScratchDir elsewhere;
  elsewhere.write("target", "keep");
  dir.write("taken", "keep");
  ASSERT_EQ(::symlinkat((elsewhere / "target").c_str(), dir.fd, "link"), 0);
  ASSERT_EQ(::symlinkat((elsewhere / "absent").c_str(), dir.fd, "dangling"), 0);
  for (int i = 0; i < 50; ++i) {
    // Declared inside the loop because the call overwrites it: each round needs its six X's back.
    // With no suffix, the X's end the name.
    char name[] = "XXXXXX";
    int fd = -1;
    ASSERT_EQ(create_unique_file(dir.fd, name, 0, fd), 0);
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // lstat, so a symlink under the name would show as one and not as the file it leads to.
    EXPECT_TRUE(S_ISREG(dir.lstat(name).st_mode));
    ::close(fd);
  }
  EXPECT_EQ(dir.read("taken"), "keep");
  EXPECT_EQ(elsewhere.read("target"), "keep");
  EXPECT_FALSE(elsewhere.exists("absent"));
  EXPECT_TRUE(S_ISLNK(dir.lstat("link").st_mode));
}

TEST(FileOps, UnnamedFileNamedOnceComplete) {
  OpenScratchDir dir;
  int fd = -1;
  const int err = create_unnamed_file(dir.fd, fd);
  // File systems without O_TMPFILE answer EOPNOTSUPP; a kernel that does not know the flag sees an
  // attempt to open a directory for writing and answers EISDIR.
  if (err == EOPNOTSUPP || err == EISDIR) GTEST_SKIP() << "no unnamed files here";
  ASSERT_EQ(err, 0);
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode, S_IFREG | 0600);
  EXPECT_EQ(st.st_nlink, 0u);
  // Written before the file has a name, so whoever finds it under its name later finds all five
  // bytes.
  ASSERT_EQ(::write(fd, "bytes", 5), 5);
  // Nothing in the directory while it has no name.
  EXPECT_EQ(::faccessat(dir.fd, kOutputHiddenName, F_OK, AT_SYMLINK_NOFOLLOW), -1);

  char name[kScratchNameSize];
  std::memcpy(name, kOutputHiddenName, sizeof kOutputHiddenName);
  ASSERT_EQ(name_unnamed_file(fd, dir.fd, name, kTempFileSuffixLength), 0);
  EXPECT_TRUE(made_from_template(name));
  // Asked again through the same descriptor: naming must give this very file a name, not make a
  // copy under it.
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_TRUE(same_file(st, dir.lstat(name)));
  EXPECT_EQ(dir.read(name), "bytes");
  char too_short[] = "XXXX";
  // Four X's are too few here as well. The descriptor is still open and good, so it is the
  // template that is refused.
  EXPECT_EQ(name_unnamed_file(fd, dir.fd, too_short, 0), EINVAL);
  ::close(fd);
}

}  // namespace
