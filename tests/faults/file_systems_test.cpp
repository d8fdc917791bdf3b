// pare on file systems that differ from ext4: modes that do not stick, no
// exchange of names, timestamps in whole seconds, numbers that change with
// a name, a reserve only root may fill. Each skips, saying why, where its
// file system cannot be mounted here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "faults/fault_support.h"
#include "faults/mounts.h"
#include "support/side_thread.h"

namespace {

const std::string kInput = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
const std::string kOutput = "a{color:red;}";

#define SKIP_UNLESS_MOUNTED(m) \
  if (!(m).mounted) GTEST_SKIP() << (m).why_not

// A current directory on exFAT, whose files are all 0777 whatever pare
// asks: the temporary file would be open to everyone. Refused before the
// input is read, nothing left there.
TEST(FileSystems, TemporaryFileOnExfatIsRefused) {
  ScratchDir dir;
  TestMount stick(dir / "stick");
  mount_exfat(stick, "16M");
  SKIP_UNLESS_MOUNTED(stick);
  write_file(dir / "site.css", "var SECRET_TOKEN = 1;\n", 0600);
  const RunResult r = run_pare_in(stick.path, {dir / "site.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "pare: tempCssJsXXXXXX.dat: file system cannot make the temporary file "
            "private; " +
                (dir / "site.css") + " left unchanged\n");
  EXPECT_EQ(snapshot(stick.path), Snapshot{});
  EXPECT_EQ(read_file(dir / "site.css"), "var SECRET_TOKEN = 1;\n");
}

// Without an exchange of names (fuse2fs), NAME is moved aside, checked and
// the output linked in, which never replaces: a save that lands meanwhile
// stays, and the input is kept in NAME.old.
TEST(FileSystems, SaveDuringAPublishInStepsSurvives) {
  SKIP_WITHOUT_STRACE();
  SKIP_UNDER_EMULATOR_FOR_CALL_NUMBERS();
  ScratchDir dir;
  TestMount disk(dir / "disk");
  mount_fuse2fs(disk, "16M");
  SKIP_UNLESS_MOUNTED(disk);
  write_file(disk.path + "/site.css", kInput, 0644);
  // Stopped once NAME has moved aside, before the output is linked in.
  StoppedRun run;
  ASSERT_TRUE(start_stopped(run, disk.path, {"site.css"}, "renameat:signal=STOP:when=1",
                            {"-e", "trace=renameat"}));
  write_file(disk.path + "/.edit.tmp", "saved meanwhile", 0644);
  ASSERT_EQ(rename((disk.path + "/.edit.tmp").c_str(), (disk.path + "/site.css").c_str()), 0);
  const RunResult r = finish_stopped(run);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(without_strace_notes(r.err),
            "pare: site.css: changed while being read; input kept in site.css.old\n");
  std::string lost_found;
  Snapshot left = snapshot(disk.path);
  left.erase("lost+found");
  EXPECT_EQ(left,
            (Snapshot{{"site.css", {"saved meanwhile", 0644}}, {"site.css.old", {kInput, 0644}}}));
}

TEST(FileSystems, Fuse2fsRunSucceeds) {
  ScratchDir dir;
  TestMount disk(dir / "disk");
  mount_fuse2fs(disk, "16M");
  SKIP_UNLESS_MOUNTED(disk);
  write_file(disk.path + "/site.css", kInput, 0640);
  const RunResult r = run_pare_in(disk.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Snapshot left = snapshot(disk.path);
  left.erase("lost+found");
  EXPECT_EQ(left, (Snapshot{{"site.css", {kOutput, 0640}}, {"site.css.old", {kInput, 0640}}}));
}

// Timestamps in whole seconds: a same-size rewrite in the second of the
// file's last change leaves its times as they were. Its bytes tell.
TEST(FileSystems, SameSecondRewriteOnCoarseTimesIsCaught) {
  SKIP_WITHOUT_STRACE();
  SKIP_UNDER_EMULATOR_FOR_CALL_NUMBERS();
  ScratchDir dir;
  TestMount disk(dir / "disk");
  mount_coarse_ext4(disk, "16M");
  SKIP_UNLESS_MOUNTED(disk);
  const std::string path = disk.path + "/site.css";
  std::string rewritten = kInput;
  rewritten[0] = 'b';
  for (int attempt = 0; attempt < 5; ++attempt) {
    write_file(path, kInput, 0644);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    StoppedRun run;
    ASSERT_TRUE(start_stopped(run, disk.path, {"site.css"}, "lseek:signal=STOP:when=1",
                              {"-e", "trace=lseek"}));
    ASSERT_EQ(shell("printf b | dd of='" + path + "' conv=notrunc status=none"), 0);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    const RunResult r = finish_stopped(run);
    if (after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_ctim.tv_sec != before.st_ctim.tv_sec) {
      continue;  // a second went by: the times tell, which is not the case here
    }
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(without_strace_notes(r.err),
              "pare: site.css: changed while being read; site.css left unchanged\n");
    Snapshot left = snapshot(disk.path);
    left.erase("lost+found");
    EXPECT_EQ(left, (Snapshot{{"site.css", {rewritten, 0644}}}));
    return;
  }
  GTEST_SKIP() << "every attempt crossed a second";
}

// Times to the nanosecond from the kernel's clock, an input written just
// before the run: pare reads it only once that clock is past its stamps (or
// checks its bytes), so a same-size rewrite while it runs moves its times
// and is caught, whether the input is small or large enough to be waited for.
TEST(FileSystems, FreshInputRewrittenOnFineTimesIsCaught) {
  SKIP_WITHOUT_STRACE();
  SKIP_UNDER_EMULATOR_FOR_CALL_NUMBERS();
  std::string large;
  while (large.size() < 40'000'000)
    large += kInput;
  for (const std::string& input : {kInput, large}) {
    SCOPED_TRACE(input.size());
    ScratchDir dir;
    const std::string path = dir / "site.css";
    std::string rewritten = input;
    rewritten[0] = 'b';
    // Its second read of the input, with the first in hand (a build linked
    // dynamically reads its libraries first).
    int second_read = 0;
    {
      ScratchDir probe;
      write_file(probe / "site.css", input);
      for (const TracedCall& call : traced_calls(probe.path, {"site.css"}, "site.css")) {
        if (call.name == "read") {
          second_read = call.number + 1;
          break;
        }
      }
    }
    ASSERT_GT(second_read, 1);
    write_file(path, input, 0644);
    StoppedRun run;
    ASSERT_TRUE(start_stopped(run, dir.path, {"site.css"},
                              "read:signal=STOP:when=" + std::to_string(second_read),
                              {"-e", "trace=read"}));
    ASSERT_EQ(shell("printf b | dd of='" + path + "' conv=notrunc status=none"), 0);
    const RunResult r = finish_stopped(run);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(without_strace_notes(r.err),
              "pare: site.css: changed while being read; site.css left unchanged\n");
    EXPECT_TRUE(snapshot(dir.path) == (Snapshot{{"site.css", {rewritten, 0644}}}));
  }
}

// overlayfs over another file system: the backup link copies a lower file
// up, and a file with two links gets another number there. The run still
// succeeds and leaves nothing stray in the upper layer.
TEST(FileSystems, OverlayLowerFileIsMinified) {
  ScratchDir dir;
  TestMount overlay(dir / "merged");
  mount_overlay(overlay, [](const std::string& lower) {
    write_file(lower + "/site.css", kInput, 0644);
    link((lower + "/site.css").c_str(), (lower + "/keep.css").c_str());
  });
  SKIP_UNLESS_MOUNTED(overlay);
  const RunResult r = run_pare_in(overlay.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Snapshot merged = snapshot(overlay.path);
  merged.erase("lost+found");
  EXPECT_EQ(merged, (Snapshot{{"keep.css", {kInput, 0644}},
                              {"site.css", {kOutput, 0644}},
                              {"site.css.old", {kInput, 0644}}}));
  Snapshot upper = snapshot(overlay.upper);
  EXPECT_EQ(upper.count(kHiddenTempKey) + upper.count(kTempKey), 0u);
}

// sshfs numbers names, not files: the backup link shows another number
// than NAME. Not a change: the run succeeds.
TEST(FileSystems, SshfsRunSucceeds) {
  ScratchDir dir;
  TestMount remote(dir / "remote");
  mount_sshfs(remote);
  SKIP_UNLESS_MOUNTED(remote);
  write_file(remote.exported + "/site.css", kInput, 0644);
  const RunResult r = run_pare_in(remote.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // sshfs hides a removed file that is still open as .fuse_hidden* until
  // the last descriptor goes, which it learns only after pare has exited.
  for (int i = 0; i < 1000 && snapshot(remote.exported).size() > 2; ++i)
    usleep(10000);
  EXPECT_EQ(snapshot(remote.exported),
            (Snapshot{{"site.css", {kOutput, 0644}}, {"site.css.old", {kInput, 0644}}}));
}

// A sparse input far larger than the space ordinary users have left: root
// stops before it eats the reserve, which other users' writes would miss.
TEST(FileSystems, RootKeepsTheReserve) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may use the reserve";
  ScratchDir dir;
  TestMount disk(dir / "disk");
  mount_small_ext4(disk, "64M");
  SKIP_UNLESS_MOUNTED(disk);
  const std::string input = dir / "evil.css";
  ASSERT_EQ(shell("truncate -s 256M '" + input + "' && printf 'a{}\\n' >> '" + input + "'"), 0);
  uint64_t least = ~uint64_t{0};
  RunResult r;
  sample_while([&] { r = run_pare_in(disk.path, {input}); },
               [&] {
                 const FreeSpace now = free_space(disk.path);
                 if (now.ok) least = std::min(least, now.available);
               },
               std::chrono::microseconds(200));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(mask_temp_names(r.err), "pare: tempCssJs*.dat: no space left for ordinary users; " +
                                        input + " left unchanged\n");
  EXPECT_GT(least, 0u);
  Snapshot left = snapshot(disk.path);
  left.erase("lost+found");
  EXPECT_EQ(left, Snapshot{});
}

// Close to the line, a file that fits above it is still minified: only a
// write that would cross it stops the run.
TEST(FileSystems, RootWritesUpToTheReserve) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may use the reserve";
  ScratchDir dir;
  TestMount disk(dir / "disk");
  mount_small_ext4(disk, "64M");
  SKIP_UNLESS_MOUNTED(disk);
  const FreeSpace before = free_space(disk.path);
  ASSERT_TRUE(before.ok);
  ASSERT_EQ(shell("fallocate -l " + std::to_string(before.available - (2 << 20)) + " '" +
                  disk.path + "/filler'"),
            0);
  write_file(disk.path + "/site.css", kInput, 0644);
  const RunResult r = run_pare_in(disk.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(disk.path + "/site.css"), kOutput);
}

}  // namespace
