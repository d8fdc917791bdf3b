// What the fault suite's file systems do here, checked on their own: when
// the machine changes under a fault test, one of these fails first and
// says what changed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "e2e/e2e_support.h"
#include "faults/mounts.h"

namespace {

// The errno of each call pare may fall back from (0: it worked).
struct CallErrors {
  // The tests fill these by position, as in CallErrors{EOPNOTSUPP, 0, EINVAL, EINVAL}, and PrintTo
  // prints them in the same order, so a field added or moved here changes what both mean.
  int tmpfile = 0;    // open(dir, O_TMPFILE)
  int link = 0;       // link(a, a2)
  int exchange = 0;   // renameat2(a, b, RENAME_EXCHANGE)
  int noreplace = 0;  // renameat2(a, c, RENAME_NOREPLACE), c absent
  bool operator==(const CallErrors&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when an EXPECT_EQ fails, so it has to stay in
// the namespace of CallErrors. The result expected of fuse2fs prints as "EOPNOTSUPP ok EINVAL
// EINVAL ".
void PrintTo(const CallErrors& e, std::ostream* out) {
  for (const int error : {e.tmpfile, e.link, e.exchange, e.noreplace})
    *out << (error == 0 ? "ok" : strerrorname_np(error)) << " ";
}

// Takes the result of a call that reports failure as a negative number. It reads errno, so nothing
// that may set errno can come between that call and this one.
int error_of(int result) {
  return result < 0 ? errno : 0;
}

// Makes the four calls in turn in `dir`, which must hold no a2 or c yet: either would turn the
// answer for link or RENAME_NOREPLACE into EEXIST. What succeeds stays done, so a2 is there
// afterwards wherever links work.
CallErrors call_errors(const std::string& dir) {
  write_file(dir + "/a", "a");
  write_file(dir + "/b", "b");
  CallErrors errors;
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Read before close, which may set errno itself.
  errors.tmpfile = error_of(fd);
  if (fd >= 0) close(fd);
  const std::string a = dir + "/a";
  errors.link = error_of(link(a.c_str(), (dir + "/a2").c_str()));
  // Both names exist here, as an exchange needs. If it works, `a` still names a file (the one
  // written as b), so the next rename has its source either way.
  errors.exchange =
      error_of(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, (dir + "/b").c_str(), RENAME_EXCHANGE));
  errors.noreplace =
      error_of(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, (dir + "/c").c_str(), RENAME_NOREPLACE));
  return errors;
}

// Describes a symlink itself, not its target. A failure is recorded but does not stop the test:
// the caller goes on with the struct zeroed above.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
  return st;
}

}  // namespace

TEST(MountProbe, ExfatShowsEveryFileAs0777AndChmodChangesNothing) {
  ScratchDir dir;
  TestMount disk(dir / "disk");
  mount_exfat(disk, "8M");
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  const std::string name = disk.path + "/a.css";
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(fchmod(fd, 0640), 0) << std::strerror(errno);
  close(fd);
  const struct stat st = stat_of(name);
  // Neither the 0600 given to open nor the 0640 given to fchmod shows, though both calls
  // succeeded.
  EXPECT_EQ(st.st_mode & 07777, 0777u);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(call_errors(disk.path), (CallErrors{EOPNOTSUPP, EPERM, EINVAL, EINVAL}));
}

TEST(MountProbe, Fuse2fsHasHardLinksButNoUnnamedFilesNorRenameFlags) {
  ScratchDir dir;
  TestMount disk(dir / "disk");
  mount_fuse2fs(disk, "8M");
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  EXPECT_EQ(call_errors(disk.path), (CallErrors{EOPNOTSUPP, 0, EINVAL, EINVAL}));
  // Holds only because both renames failed: an exchange would have put b's inode under `a`, and a
  // move to c would have left no `a`.
  EXPECT_EQ(stat_of(disk.path + "/a").st_ino, stat_of(disk.path + "/a2").st_ino);
}

TEST(MountProbe, CoarseExt4KeepsWholeSeconds) {
  ScratchDir dir;
  TestMount disk(dir / "disk");
  mount_coarse_ext4(disk, "4M");
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  const std::string name = disk.path + "/a.css";
  // Two writes within one second; a pair that straddles a second is tried
  // again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    write_file(name, "first");
    const timespec first = stat_of(name).st_mtim;
    write_file(name, "second write");
    const timespec second = stat_of(name).st_mtim;
    EXPECT_EQ(first.tv_nsec, 0);
    EXPECT_EQ(second.tv_nsec, 0);
    // Writes at 10.2 and 10.9 seconds both show 10, which is the case wanted. Writes at 10.9 and
    // 11.1 show 10 and 11 and prove nothing about a shared mtime.
    if (first.tv_sec == second.tv_sec) return;
  }
  ADD_FAILURE() << "three pairs of writes each straddled a second";
}

TEST(MountProbe, SmallExt4ReservesBlocksForRoot) {
  ScratchDir dir;
  TestMount disk(dir / "disk");
  mount_small_ext4(disk, "4M");
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  const FreeSpace space = free_space(disk.path);
  ASSERT_TRUE(space.ok);
  // 5% of all blocks, so more than 4% of the free ones.
  EXPECT_GT(space.free - space.available, space.free / 25)
      << space.free << " bytes free, " << space.available << " available";
}

TEST(MountProbe, OverlayCopyUpKeepsTheInodeOfALowerFileWithOneLink) {
  const struct {
    const char* name;
    bool second_lower_link;
    bool keeps_inode;
  } cases[] = {
      {"one link in the lower layer", false, true},
      {"two links in the lower layer", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TestMount overlay(dir / "m");
    // Runs before the overlay is mounted, so b.css is a second link in the lower layer itself, not
    // one made through the overlay.
    mount_overlay(overlay, [&](const std::string& lower) {
      write_file(lower + "/a.css", "a");
      if (c.second_lower_link) link((lower + "/a.css").c_str(), (lower + "/b.css").c_str());
    });
    if (!overlay.mounted) GTEST_SKIP() << overlay.why_not;
    const std::string name = overlay.path + "/a.css";
    const struct stat before = stat_of(name);
    // A new link copies the file up first.
    ASSERT_EQ(link(name.c_str(), (overlay.path + "/c.css").c_str()), 0) << std::strerror(errno);
    const struct stat after = stat_of(name);
    // Device and inode number must both stay for the file to count as the same. With two lower
    // links the pair has to differ, so the test also notices if that changes.
    EXPECT_EQ(before.st_ino == after.st_ino && before.st_dev == after.st_dev, c.keeps_inode);
    EXPECT_EQ(stat_of(overlay.path + "/c.css").st_ino, after.st_ino);
    // Shows that a copy-up took place; an unchanged inode alone could also mean that nothing was
    // copied.
    EXPECT_TRUE(list_dir(overlay.upper).count("a.css"));
  }
}

TEST(MountProbe, SshfsHardLinkGetsAnotherInodeAndOneLink) {
  ScratchDir dir;
  TestMount remote(dir / "remote");
  mount_sshfs(remote);
  if (!remote.mounted) GTEST_SKIP() << remote.why_not;
  const std::string name = remote.path + "/a.css";
  write_file(name, "a");
  const struct stat before = stat_of(name);
  ASSERT_EQ(link(name.c_str(), (remote.path + "/b.css").c_str()), 0) << std::strerror(errno);
  // sshfs numbers inodes by name and has no link counts to show.
  const struct stat linked = stat_of(remote.path + "/b.css");
  EXPECT_NE(linked.st_ino, before.st_ino);
  EXPECT_EQ(stat_of(name).st_ino, before.st_ino);
  EXPECT_EQ(linked.st_nlink, 1u);
  // The server has one file with two names.
  EXPECT_EQ(stat_of(remote.exported + "/a.css").st_ino, stat_of(remote.exported + "/b.css").st_ino);
  EXPECT_EQ(stat_of(remote.exported + "/a.css").st_nlink, 2u);
  // The names used in there (a, b, a2, c) do not clash with a.css and b.css.
  EXPECT_EQ(call_errors(remote.path), (CallErrors{EOPNOTSUPP, 0, EINVAL, EINVAL}));
}
