// What other users can do to a run: swap a directory in the name mid-run,
// plant a symlink, run it where the output would land in another group.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "faults/fault_support.h"
#include "support/side_thread.h"

namespace {

const std::string kInput = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
const std::string kOutput = "a{color:red;}";

constexpr uid_t kNobody = 65534;

// Lets another user into `dir` and gives them a copy of pare there
// (`dir/pare`) that they may run, wherever the build lies.
void give_pare_to_other_users(const ScratchDir& dir) {
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(shell("cp '" + std::string(pare_binary()) + "' '" + (dir / "pare") + "'"), 0);
}

// Root swaps a directory of the name for a symlink to another directory
// while pare's file calls are slowed down: whenever the swap lands, nothing
// appears in the other directory and the input stays whole in its own.
TEST(Hostile, DirectorySwappedForASymlinkMidRun) {
  SKIP_WITHOUT_STRACE();
  for (const char* when : {"0.05", "0.4", "0.8", "1.2", "1.6", "2.0"}) {
    SCOPED_TRACE(std::string("swapped after ") + when + " s");
    ScratchDir dir;
    mkdir((dir / "styles").c_str(), 0755);
    mkdir((dir / "other").c_str(), 0755);
    write_file(dir / "styles/site.css", kInput, 0644);
    const std::string script =
        "cd '" + dir.path + "' && { strace -f -o /dev/null -e inject=%file:delay_enter=100000 '" +
        pare_binary() + "' styles/site.css 2>err & sleep " + when +
        "; mv styles styles.real && ln -s other styles; wait; }";
    ASSERT_EQ(shell(script), 0);
    EXPECT_EQ(snapshot(dir / "other"), Snapshot{});
    const Snapshot own = snapshot(dir / "styles.real");
    const auto name = own.find("site.css");
    ASSERT_NE(name, own.end());
    if (own.count("site.css.old") != 0) {
      EXPECT_EQ(own, (Snapshot{{"site.css", {kOutput, 0644}}, {"site.css.old", {kInput, 0644}}}));
    } else {
      EXPECT_EQ(own, (Snapshot{{"site.css", {kInput, 0644}}}));
    }
  }
}

// Root on a symlink that another user planted in their own directory,
// pointing at a file only root may read: refused before anything is read.
// Root's own link is followed as any user's own link is.
TEST(Hostile, SymlinkOwnedByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
  ScratchDir dir;
  mkdir((dir / "secret").c_str(), 0700);
  write_file(dir / "secret/key.css", kInput, 0600);
  mkdir((dir / "user").c_str(), 0755);
  ASSERT_EQ(chown((dir / "user").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(symlink("../secret/key.css", (dir / "user/site.css").c_str()), 0);

  ASSERT_EQ(lchown((dir / "user/site.css").c_str(), kNobody, kNobody), 0);
  const RunResult refused = run_pare_in(dir / "user", {"site.css"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err,
            "pare: site.css: symbolic link owned by another user; site.css left unchanged\n");
  EXPECT_EQ(snapshot(dir / "user"), (Snapshot{{"site.css", {"->../secret/key.css", 0777}}}));

  ASSERT_EQ(lchown((dir / "user/site.css").c_str(), 0, 0), 0);
  const RunResult own = run_pare_in(dir / "user", {"site.css"});
  EXPECT_EQ(own.exit_code, 0) << own.err;
  EXPECT_EQ(snapshot(dir / "user"), (Snapshot{{"site.css", {kOutput, 0600}},
                                              {"site.css.old", {"->../secret/key.css", 0777}}}));
  EXPECT_EQ(read_file(dir / "secret/key.css"), kInput);
}

// Run by its owner in a set-group-ID directory, on a file whose group the
// owner is not in: the output cannot keep that group, so it keeps only the
// owner's bits instead of handing the group's to the directory's group.
TEST(Hostile, GroupThatCannotBeKeptGrantsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's files";
  if (!program_exists("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  if (emulator_command()[0] != '\0') GTEST_SKIP() << "qemu-user runs as root only here";
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(give_pare_to_other_users(dir));
  const gid_t dir_group = 4242;
  mkdir((dir / "shared").c_str(), 0777);
  ASSERT_EQ(chown((dir / "shared").c_str(), 0, dir_group), 0);
  ASSERT_EQ(chmod((dir / "shared").c_str(), 02777), 0);
  write_file(dir / "shared/site.css", kInput, 0640);
  ASSERT_EQ(chown((dir / "shared/site.css").c_str(), kNobody, 0), 0);

  ASSERT_EQ(shell("cd '" + (dir / "shared") +
                  "' && setpriv --reuid=65534 --regid=65534 --clear-groups ../pare site.css"),
            0);
  EXPECT_EQ(snapshot(dir / "shared"),
            (Snapshot{{"site.css", {kOutput, 0600}}, {"site.css.old", {kInput, 0640}}}));
  struct stat out {};
  ASSERT_EQ(stat((dir / "shared/site.css").c_str(), &out), 0);
  EXPECT_EQ(out.st_uid, kNobody);
  EXPECT_EQ(out.st_gid, dir_group);
}

std::string access_acl(const std::string& path) {
  char acl[1024];
  const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
  return n > 0 ? std::string(acl, static_cast<size_t>(n)) : std::string();
}

// An access ACL that lets one more user read the input lets them read the
// output, and no one else.
TEST(Hostile, AccessAclCopied) {
  if (!program_exists("setfacl")) GTEST_SKIP() << "setfacl is not installed (package acl)";
  ScratchDir dir;
  write_file(dir / "site.css", kInput, 0640);
  if (shell("setfacl -m u:nobody:r '" + (dir / "site.css") + "' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no ACLs on this file system";
  }
  const std::string acl = access_acl(dir / "site.css");
  ASSERT_NE(acl, "");
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "site.css"), kOutput);
  EXPECT_EQ(access_acl(dir / "site.css"), acl);
  EXPECT_EQ(file_mode(dir / "site.css"), file_mode(dir / "site.css.old"));
}

// A message names the file as given, with control bytes escaped: it stays
// one line and sends nothing to the terminal.
TEST(Hostile, ControlBytesInNamesAreEscaped) {
  ScratchDir dir;
  const std::string odd = "a\nb\033[1m\x7f.css";
  write_file(dir / odd, kInput);
  write_file(dir / (odd + ".old"), "older");
  const RunResult taken = run_pare_in(dir.path, {odd});
  EXPECT_EQ(taken.exit_code, 2);
  EXPECT_EQ(taken.err,
            "pare: a\\nb\\033[1m\\177.css.old: backup already exists; a\\nb\\033[1m\\177.css left "
            "unchanged\n");
  const RunResult missing = run_pare_in(dir.path, {"tab\there.js"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.err, "pare: tab\\there.js: No such file or directory\n");
}

#define SKIP_UNLESS_ROOT_AND_SETPRIV()                                             \
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's files"; \
  if (!program_exists("setpriv")) GTEST_SKIP() << "setpriv is not installed";      \
  if (emulator_command()[0] != '\0') GTEST_SKIP() << "qemu-user runs as root only here"

// Another user's symlink anywhere on the way to NAME is refused, as one at
// NAME itself is: as root, `tree/sub` is that user's link to a root-only
// directory.
TEST(Hostile, ForeignSymlinkInThePath) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
  ScratchDir dir;
  mkdir((dir / "root-only").c_str(), 0700);
  write_file(dir / "root-only/conf.css", kInput, 0600);
  mkdir((dir / "tree").c_str(), 0755);
  ASSERT_EQ(chown((dir / "tree").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(symlink((dir / "root-only").c_str(), (dir / "tree/sub").c_str()), 0);
  ASSERT_EQ(lchown((dir / "tree/sub").c_str(), kNobody, kNobody), 0);
  const RunResult r = run_pare_in(dir.path, {"tree/sub/conf.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "pare: tree/sub/conf.css: symbolic link owned by another user in the path; "
            "tree/sub/conf.css left unchanged\n");
  EXPECT_EQ(snapshot(dir / "root-only"), (Snapshot{{"conf.css", {kInput, 0600}}}));
}

// Files whose content depends on who reads them are refused: root's link
// to its own environment, and root's link to another user's link to a
// kernel file further down the chain.
TEST(Hostile, PseudoFilesAndChainsAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
  ScratchDir dir;
  ASSERT_EQ(symlink("/proc/self/environ", (dir / "env.css").c_str()), 0);
  const RunResult env = run_pare_in(dir.path, {"env.css"});
  EXPECT_EQ(env.exit_code, 2);
  EXPECT_EQ(env.err, "pare: env.css: not a file on a disk (proc); env.css left unchanged\n");

  mkdir((dir / "u").c_str(), 0755);
  ASSERT_EQ(chown((dir / "u").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(symlink("/proc/kallsyms", (dir / "u/site.css").c_str()), 0);
  ASSERT_EQ(lchown((dir / "u/site.css").c_str(), kNobody, kNobody), 0);
  mkdir((dir / "www").c_str(), 0755);
  ASSERT_EQ(symlink("../u/site.css", (dir / "www/site.css").c_str()), 0);
  const RunResult chain = run_pare_in(dir.path, {"www/site.css"});
  EXPECT_EQ(chain.exit_code, 2);
  EXPECT_EQ(chain.err,
            "pare: www/site.css: symbolic link owned by another user; www/site.css "
            "left unchanged\n");
  EXPECT_EQ(snapshot(dir / "www"), (Snapshot{{"site.css", {"->../u/site.css", 0777}}}));
  EXPECT_EQ(list_dir(dir.path), (std::set<std::string>{"env.css", "u", "www"}));

  // A message queue's file shows a size of 0 and reads as text the kernel
  // makes up.
  mkdir((dir / "mq").c_str(), 0755);
  if (shell("mount -t mqueue none '" + (dir / "mq") + "' 2>/dev/null") == 0) {
    ASSERT_EQ(shell("touch '" + (dir / "mq/queue.css") + "'"), 0);
    const RunResult mq = run_pare_in(dir / "mq", {"queue.css"});
    shell("umount -l '" + (dir / "mq") + "'");
    EXPECT_EQ(mq.exit_code, 2);
    EXPECT_EQ(mq.err, "pare: queue.css: not a file on a disk (mqueue); queue.css left unchanged\n");
  }
}

// A default ACL on NAME's directory does not reach the output: its access
// is the input's, nothing inherited.
TEST(Hostile, DirectoryDefaultAclIsNotInherited) {
  if (!program_exists("setfacl")) GTEST_SKIP() << "setfacl is not installed (package acl)";
  ScratchDir dir;
  mkdir((dir / "d").c_str(), 0755);
  write_file(dir / "d/admin.js", "var t = \"secret\";\n", 0640);
  if (shell("setfacl -d -m u:nobody:r '" + (dir / "d") + "' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no ACLs on this file system";
  }
  const RunResult r = run_pare_in(dir.path, {"d/admin.js"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(access_acl(dir / "d/admin.js"), "");
  EXPECT_EQ(file_mode(dir / "d/admin.js"), 0640u);
}

// Another user minifying root's file in their own directory cannot keep
// its owner: the output is theirs with the input's bits, but for the group
// it cannot keep either, which gets no more than others.
TEST(Hostile, OwnerThatCannotBeKeptKeepsTheBits) {
  SKIP_UNLESS_ROOT_AND_SETPRIV();
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(give_pare_to_other_users(dir));
  mkdir((dir / "mine").c_str(), 0755);
  ASSERT_EQ(chown((dir / "mine").c_str(), kNobody, kNobody), 0);
  struct Case {
    mode_t mode;
    mode_t expected;
  };
  for (const Case c : {Case{0644, 0644}, Case{0664, 0644}}) {
    SCOPED_TRACE(std::to_string(c.mode));
    write_file(dir / "mine/site.css", kInput, c.mode);
    ASSERT_EQ(chmod((dir / "mine/site.css").c_str(), c.mode), 0);
    ASSERT_EQ(shell("cd '" + (dir / "mine") +
                    "' && setpriv --reuid=65534 --regid=65534 --clear-groups ../pare site.css"),
              0);
    struct stat out {};
    ASSERT_EQ(stat((dir / "mine/site.css").c_str(), &out), 0);
    EXPECT_EQ(out.st_mode & 07777, c.expected);
    EXPECT_EQ(out.st_uid, kNobody);
    unlink((dir / "mine/site.css").c_str());
    unlink((dir / "mine/site.css.old").c_str());
  }
}

// The owner of a set-user-ID and set-group-ID file, not root, minifies it:
// the bits that a write of theirs clears are set again once it is written.
TEST(Hostile, SetIdBitsOfAnOwnerWhoIsNotRootAreKept) {
  SKIP_UNLESS_ROOT_AND_SETPRIV();
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(give_pare_to_other_users(dir));
  mkdir((dir / "mine").c_str(), 0755);
  ASSERT_EQ(chown((dir / "mine").c_str(), kNobody, kNobody), 0);
  write_file(dir / "mine/site.css", kInput, 0644);
  ASSERT_EQ(chown((dir / "mine/site.css").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((dir / "mine/site.css").c_str(), 06755), 0);
  ASSERT_EQ(shell("cd '" + (dir / "mine") +
                  "' && setpriv --reuid=65534 --regid=65534 --clear-groups ../pare site.css"),
            0);
  EXPECT_EQ(snapshot(dir / "mine"),
            (Snapshot{{"site.css", {kOutput, 06755}}, {"site.css.old", {kInput, 06755}}}));
}

// A group member minifies a teammate's file in a shared set-group-ID
// directory, where fs.protected_hardlinks refuses them a link to it: the
// output swaps places with the input, so that a program reading NAME over
// and over never finds it missing.
TEST(Hostile, NameNeverMissingWhereTheLinkIsRefused) {
  SKIP_UNLESS_ROOT_AND_SETPRIV();
  if (read_file("/proc/sys/fs/protected_hardlinks") != "1\n") {
    GTEST_SKIP() << "fs.protected_hardlinks is off";
  }
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(give_pare_to_other_users(dir));
  const gid_t team = 4242;
  const uid_t teammate = 4343;
  const std::string shared = dir / "shared";
  mkdir(shared.c_str(), 0775);
  ASSERT_EQ(chown(shared.c_str(), 0, team), 0);
  ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
  // NAME is there before the reader looks for it.
  write_file(shared + "/site.css", kInput, 0644);
  std::atomic<bool> done{false};
  std::atomic<int> missing{0};
  SideThread reader([&] {
    struct stat st {};
    while (!done) {
      if (lstat((shared + "/site.css").c_str(), &st) != 0) ++missing;
    }
  });
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // The teammate's file, put in place in one step.
    write_file(shared + "/fresh", kInput, 0644);
    ASSERT_EQ(chown((shared + "/fresh").c_str(), teammate, team), 0);
    ASSERT_EQ(rename((shared + "/fresh").c_str(), (shared + "/site.css").c_str()), 0);
    unlink((shared + "/site.css.old").c_str());
    ASSERT_EQ(shell("cd '" + shared +
                    "' && setpriv --reuid=65534 --regid=65534 --groups=4242 ../pare site.css"),
              0);
    ASSERT_EQ(snapshot(shared),
              (Snapshot{{"site.css", {kOutput, 0644}}, {"site.css.old", {kInput, 0644}}}));
  }
  done = true;
  reader.join();
  EXPECT_EQ(missing, 0);
}

// Root that cannot give a user's file back to that user (a quota) stops:
// the user's file does not become root's.
TEST(Hostile, RootThatCannotGiveTheOwnerStops) {
  SKIP_WITHOUT_STRACE();
  if (geteuid() != 0) GTEST_SKIP() << "only root gives files away";
  ScratchDir dir;
  write_file(dir / "site.css", kInput, 0644);
  ASSERT_EQ(chown((dir / "site.css").c_str(), kNobody, kNobody), 0);
  const RunResult r =
      run_pare({"site.css"},
               under_strace(dir.path, {"-e", "trace=fchown", "-e", "inject=fchown:error=EDQUOT"}));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(without_strace_notes(r.err),
            "pare: site.css: cannot give the output its owner (Disk quota exceeded); site.css "
            "left unchanged\n");
  EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css", {kInput, 0644}}}));
}

// Where a roll-back step fails too, the message names every file left.
TEST(Hostile, AppendOnlyDirectoryNamesWhatIsLeft) {
  if (geteuid() != 0) GTEST_SKIP() << "chattr +a needs root";
  ScratchDir dir;
  mkdir((dir / "d").c_str(), 0755);
  write_file(dir / "d/site.css", kInput, 0644);
  if (shell("chattr +a '" + (dir / "d") + "' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no append-only directories on this file system";
  }
  const RunResult r = run_pare_in(dir / "d", {"site.css"});
  const Snapshot left = snapshot(dir / "d");
  shell("chattr -a '" + (dir / "d") + "'");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(mask_temp_names(r.err),
            "pare: site.css: cannot put the output in place: Operation not permitted; site.css "
            "unchanged; site.css.old and .tempCssJs*.dat left\n");
  EXPECT_EQ(left, (Snapshot{{"site.css", {kInput, 0644}},
                            {"site.css.old", {kInput, 0644}},
                            {kHiddenTempKey, {kOutput, 0644}}}));

  // Without unnamed files the temporary file has a name too, and is named.
  if (!program_exists("strace")) return;
  ScratchDir other;
  write_file(other / "site.css", kInput, 0644);
  ASSERT_EQ(shell("chattr +a '" + other.path + "'"), 0);
  const RunResult named = run_pare({"site.css"}, under_strace(other.path, without_unnamed_files()));
  shell("chattr -a '" + other.path + "'");
  EXPECT_EQ(named.exit_code, 2);
  EXPECT_EQ(mask_temp_names(without_strace_notes(named.err)),
            "pare: site.css: cannot put the output in place: Operation not permitted; site.css "
            "unchanged; site.css.old, .tempCssJs*.dat and tempCssJs*.dat left\n");
}

// NAME removed by another program just before the swap: the input's last
// name, NAME.old, stays.
TEST(Hostile, NameRemovedBeforeTheSwapKeepsTheBackup) {
  SKIP_WITHOUT_STRACE();
  SKIP_UNDER_EMULATOR_FOR_CALL_NUMBERS();
  ScratchDir dir;
  write_file(dir / "site.css", kInput, 0644);
  StoppedRun run;
  // The second link names the output, right before the swap.
  ASSERT_TRUE(start_stopped(run, dir.path, {"site.css"}, "linkat:signal=STOP:when=2",
                            {"-e", "trace=linkat"}));
  ASSERT_EQ(unlink((dir / "site.css").c_str()), 0);
  const RunResult r = finish_stopped(run);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(without_strace_notes(r.err),
            "pare: site.css: removed by another program while being "
            "rewritten; input kept in site.css.old\n");
  EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css.old", {kInput, 0644}}}));
}

// Two names of one file minified at once: the run that finds the file's
// links changed says so, and does not blame its bytes.
TEST(Hostile, AnotherRunOnAnotherNameIsNotBlamedOnTheContent) {
  SKIP_WITHOUT_STRACE();
  SKIP_UNDER_EMULATOR_FOR_CALL_NUMBERS();
  ScratchDir dir;
  write_file(dir / "one.css", kInput, 0644);
  ASSERT_EQ(link((dir / "one.css").c_str(), (dir / "two.css").c_str()), 0);
  // Its bytes are known to be the same only where its times cannot tell a
  // change: a modification time ahead of the clock is never trusted, however
  // long the runs take to start.
  const struct timespec ahead[2] = {{0, UTIME_OMIT}, {time(nullptr) + 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "one.css").c_str(), ahead, 0), 0);
  StoppedRun held;
  ASSERT_TRUE(start_stopped(held, dir.path, {"one.css"}, "lseek:signal=STOP:when=1",
                            {"-e", "trace=lseek"}));
  const RunResult other = run_pare_in(dir.path, {"two.css"});
  const RunResult r = finish_stopped(held);
  EXPECT_EQ(other.exit_code, 0) << other.err;
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(without_strace_notes(r.err),
            "pare: one.css: its links or attributes changed while it was read (another run on "
            "another of its names?); one.css left unchanged\n");
}

}  // namespace
