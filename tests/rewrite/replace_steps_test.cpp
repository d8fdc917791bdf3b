// The steps between the passes and the output's publication
// (rewrite/replace_steps.h): the input checked where someone else changed
// it during the run, the backup made and taken back. Each case works in a
// fresh directory, with the input opened as a run opens it.
#include "rewrite/replace_steps.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "io/content_digest.h"
#include "io/file_ops.h"
#include "support/open_scratch_dir.h"

namespace {

uint64_t digest_of(const std::string& content) {
  ContentDigest digest;
  start_digest(digest);
  add_to_digest(digest, reinterpret_cast<const unsigned char*>(content.data()), content.size());
  return finish_digest(digest);
}

// NAME ("in.css") in a fresh directory, opened as the input, as the passes
// leave it: all of it read.
struct Scene {
  static constexpr char kContent[] = "a { color: red; }\n";
  OpenScratchDir dir;
  InputFile input;
  Place place;
  unsigned char buffer[4096];

  Scene() {
    dir.write("in.css", kContent);
    const char* pseudo = nullptr;
    EXPECT_EQ(open_input(dir.fd, "in.css", input, pseudo).failure, Failure::none);
    place.dir_fd = dir.fd;
    place.base = "in.css";
    std::strcpy(place.backup, "in.css.old");
  }

  InputWatch watch(bool racy = false) {
    InputWatch w{input, {}, racy, false, {}, {}, buffer, sizeof buffer, false, 0};
    w.read.input_read = sizeof kContent - 1;
    w.read.digest = digest_of(kContent);
    return w;
  }

  // The kernel's clock may not tick between the open and a change made
  // right after it: the change time recorded at the open is then moved
  // back, as if the input had been opened a moment earlier.
  void change_time_shows() {
    struct stat now;
    ASSERT_EQ(::fstat(input.fd.get(), &now), 0);
    if (now.st_ctim.tv_sec == input.file.st_ctim.tv_sec &&
        now.st_ctim.tv_nsec == input.file.st_ctim.tv_nsec) {
      input.file.st_ctim.tv_sec -= 1;
    }
  }

  // Puts a copy of NAME's bytes, or of `content`, with NAME's times, under
  // `name`: another file that looks the same by everything but its number.
  void write_lookalike(const char* name, const std::string& content = kContent) {
    dir.write(name, content);
    const struct timespec times[2] = {input.file.st_atim, input.file.st_mtim};
    ASSERT_EQ(::utimensat(dir.fd, name, times, AT_SYMLINK_NOFOLLOW), 0);
  }

  // A copy of NAME's bytes under `name`, modified a second before it.
  void write_older_copy(const char* name) {
    dir.write(name, kContent);
    struct timespec times[2] = {input.file.st_atim, input.file.st_mtim};
    times[1].tv_sec -= 1;
    ASSERT_EQ(::utimensat(dir.fd, name, times, AT_SYMLINK_NOFOLLOW), 0);
  }

  // Writes `content` over NAME's bytes in place, its size and times put
  // back as they were; only its change time tells.
  void rewrite_in_place(const std::string& content) {
    const int fd = ::openat(dir.fd, "in.css", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, content.data(), content.size(), 0),
              static_cast<ssize_t>(content.size()));
    const struct timespec times[2] = {input.file.st_atim, input.file.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
  }
};

const std::string kSameSizeOtherBytes = "b { color: red; }\n";

TEST(CheckInput, WhatChangedDuringTheRun) {
  struct Case {
    const char* name;
    bool racy;
    std::function<void(Scene&, InputWatch&)> change;
    Failure failure;
  };
  const Case cases[] = {
      {"unchanged", false, [](Scene&, InputWatch&) {}, Failure::none},
      {"unchanged, racy", true, [](Scene&, InputWatch&) {}, Failure::none},
      {"NAME replaced by another file", false,
       [](Scene& s, InputWatch&) {
         s.dir.write("other", "other");
         ASSERT_EQ(::renameat(s.dir.fd, "other", s.dir.fd, "in.css"), 0);
       },
       Failure::input_changed},
      {"NAME replaced by a copy", true,
       [](Scene& s, InputWatch&) {
         s.write_lookalike("copy");
         ASSERT_EQ(::renameat(s.dir.fd, "copy", s.dir.fd, "in.css"), 0);
       },
       Failure::input_changed},
      {"NAME removed", false,
       [](Scene& s, InputWatch&) { ASSERT_EQ(::unlinkat(s.dir.fd, "in.css", 0), 0); },
       Failure::input_removed},
      {"a second hard link made", false,
       [](Scene& s, InputWatch&) {
         ASSERT_EQ(::linkat(s.dir.fd, "in.css", s.dir.fd, "in2.css", 0), 0);
         s.change_time_shows();
       },
       Failure::input_relinked},
      {"attributes set as they were", false,
       [](Scene& s, InputWatch&) {
         ASSERT_EQ(::fchmod(s.input.fd.get(), s.input.file.st_mode & 07777), 0);
         s.change_time_shows();
       },
       Failure::input_changed},
      {"attributes set as they were, racy, same bytes", true,
       [](Scene& s, InputWatch&) {
         ASSERT_EQ(::fchmod(s.input.fd.get(), s.input.file.st_mode & 07777), 0);
         s.change_time_shows();
       },
       Failure::input_relinked},
      {"bytes of equal size rewritten, times put back", false,
       [](Scene& s, InputWatch&) {
         s.rewrite_in_place(kSameSizeOtherBytes);
         s.change_time_shows();
       },
       Failure::input_changed},
      {"bytes of equal size rewritten, times put back, racy", true,
       [](Scene& s, InputWatch&) {
         s.rewrite_in_place(kSameSizeOtherBytes);
         s.change_time_shows();
       },
       Failure::input_changed},
      // A link made tells nothing of the bytes where the times cannot.
      {"a link made and bytes rewritten, times put back, racy", true,
       [](Scene& s, InputWatch&) {
         ASSERT_EQ(::linkat(s.dir.fd, "in.css", s.dir.fd, "in2.css", 0), 0);
         s.rewrite_in_place(kSameSizeOtherBytes);
         s.change_time_shows();
       },
       Failure::input_changed},
      {"bytes written", false,
       [](Scene& s, InputWatch&) {
         const int fd = ::openat(s.dir.fd, "in.css", O_WRONLY | O_APPEND | O_CLOEXEC);
         ASSERT_EQ(::write(fd, "b{}", 3), 3);
         ::close(fd);
       },
       Failure::input_changed},
      {"mode changed", false,
       [](Scene& s, InputWatch&) {
         ASSERT_EQ(::fchmod(s.input.fd.get(), 0600), 0);
         s.change_time_shows();
       },
       Failure::input_changed},
      // Its bytes the same, but whom it belongs to is no matter of links.
      {"mode changed, racy, same bytes", true,
       [](Scene& s, InputWatch&) {
         ASSERT_EQ(::fchmod(s.input.fd.get(), 0600), 0);
         s.change_time_shows();
       },
       Failure::input_changed},
      {"a second hard link made, racy, same bytes", true,
       [](Scene& s, InputWatch&) {
         ASSERT_EQ(::linkat(s.dir.fd, "in.css", s.dir.fd, "in2.css", 0), 0);
         s.change_time_shows();
       },
       Failure::input_relinked},
      // Every time kept, but not the bytes pass one read.
      {"racy, other bytes than were read", true, [](Scene&, InputWatch& w) { w.read.digest ^= 1; },
       Failure::input_changed},
      {"more bytes read than its size", false,
       [](Scene&, InputWatch& w) { w.read.input_read += 100; }, Failure::pseudo_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    InputWatch w = scene.watch(c.racy);
    c.change(scene, w);
    const Status status = check_input(scene.place, w);
    EXPECT_EQ(status.failure, c.failure);
    EXPECT_EQ(status.error, 0);
  }
}

TEST(HoldsInput, ByNumberOrWhereRenumberedByBytes) {
  Scene s;
  InputWatch w = s.watch();
  int err = -1;
  EXPECT_TRUE(holds_input(s.dir.fd, "in.css", s.input.named, w, err));
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(holds_input(s.dir.fd, "missing", s.input.named, w, err));
  EXPECT_EQ(err, 0);
  s.write_lookalike("copy");
  s.write_lookalike("other bytes", kSameSizeOtherBytes);
  s.write_older_copy("other time");
  ASSERT_EQ(::symlinkat("in.css", s.dir.fd, "link"), 0);
  EXPECT_FALSE(holds_input(s.dir.fd, "copy", s.input.named, w, err));

  w.renumbered = true;
  struct Case {
    const char* name;
    bool holds;
  };
  const Case cases[] = {
      {"in.css", true},      {"copy", true},  {"other bytes", false},
      {"other time", false}, {"link", false}, {"missing", false},
  };
  // Twice: the second time with the input's digest kept from the first.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      EXPECT_EQ(holds_input(s.dir.fd, c.name, s.input.named, w, err), c.holds);
      EXPECT_EQ(err, 0);
    }
  }
  EXPECT_TRUE(w.input_digest_known);
  EXPECT_EQ(w.input_digest, digest_of(Scene::kContent));
}

TEST(HoldsInput, ReadsTheInputOnceARun) {
  Scene s;
  InputWatch w = s.watch();
  w.renumbered = true;
  s.write_lookalike("copy");
  s.write_older_copy("other time");
  int err = 0;
  // Told apart by its times: nothing read.
  EXPECT_FALSE(holds_input(s.dir.fd, "other time", s.input.named, w, err));
  EXPECT_FALSE(w.input_digest_known);
  EXPECT_TRUE(holds_input(s.dir.fd, "copy", s.input.named, w, err));
  ASSERT_TRUE(w.input_digest_known);
  // The input's bytes are not read again: what is compared with later is
  // what they were at the first comparison.
  s.rewrite_in_place(kSameSizeOtherBytes);
  EXPECT_TRUE(holds_input(s.dir.fd, "copy", s.input.named, w, err));
  EXPECT_EQ(w.input_digest, digest_of(Scene::kContent));
}

TEST(MakeBackup, ASecondNameWhereLinksAreToBeHad) {
  Scene s;
  InputWatch w = s.watch();
  BackupWay way = BackupWay::none;
  RewriteResult result;
  const Status status = make_backup(s.place, w, true, way, result);
  ASSERT_EQ(status.failure, Failure::none);
  EXPECT_EQ(way, BackupWay::link);
  EXPECT_FALSE(w.renumbered);
  EXPECT_TRUE(same_file(s.dir.lstat("in.css.old"), s.input.file));
  EXPECT_TRUE(same_file(s.dir.lstat("in.css"), s.input.file));
  EXPECT_TRUE(same_file(w.backup_id, s.input.file));
  EXPECT_TRUE(same_file(w.name_id, s.input.named));
  EXPECT_FALSE(result.backup_left);
  EXPECT_FALSE(result.input_in_backup);
}

TEST(MakeBackup, OfASymlinkIsASecondNameOfTheLink) {
  OpenScratchDir dir;
  dir.write("real.css", "real");
  ASSERT_EQ(::symlinkat("real.css", dir.fd, "in.css"), 0);
  InputFile input;
  const char* pseudo = nullptr;
  ASSERT_EQ(open_input(dir.fd, "in.css", input, pseudo).failure, Failure::none);
  Place place;
  place.dir_fd = dir.fd;
  place.base = "in.css";
  std::strcpy(place.backup, "in.css.old");
  unsigned char buffer[256];
  InputWatch w{input, {}, false, false, {}, {}, buffer, sizeof buffer, false, 0};
  BackupWay way = BackupWay::none;
  RewriteResult result;
  ASSERT_EQ(make_backup(place, w, true, way, result).failure, Failure::none);
  EXPECT_TRUE(S_ISLNK(dir.lstat("in.css.old").st_mode));
  EXPECT_TRUE(same_file(dir.lstat("in.css.old"), input.named));
}

TEST(MakeBackup, NeverReplacesAFile) {
  Scene s;
  s.dir.write("in.css.old", "theirs");
  InputWatch w = s.watch();
  BackupWay way = BackupWay::none;
  RewriteResult result;
  const Status status = make_backup(s.place, w, true, way, result);
  EXPECT_EQ(status.failure, Failure::backup_exists);
  EXPECT_EQ(status.error, EEXIST);
  EXPECT_EQ(s.dir.read("in.css.old"), "theirs");
  EXPECT_TRUE(same_file(s.dir.lstat("in.css"), s.input.file));
  EXPECT_EQ(s.dir.lstat("in.css").st_nlink, 1u);
}

TEST(MakeBackup, NameRemoved) {
  Scene s;
  ASSERT_EQ(::unlinkat(s.dir.fd, "in.css", 0), 0);
  InputWatch w = s.watch();
  BackupWay way = BackupWay::none;
  RewriteResult result;
  const Status status = make_backup(s.place, w, true, way, result);
  EXPECT_EQ(status.failure, Failure::make_backup);
  EXPECT_EQ(status.error, ENOENT);
  EXPECT_FALSE(s.dir.exists("in.css.old"));
}

TEST(MakeBackup, NameChangedHandsToTheSameBytes) {
  // Taken for a file system that renumbers: the same kind, size, time and
  // bytes are the input.
  Scene s;
  s.write_lookalike("copy");
  ASSERT_EQ(::renameat(s.dir.fd, "copy", s.dir.fd, "in.css"), 0);
  const struct stat lookalike = s.dir.lstat("in.css");
  InputWatch w = s.watch();
  BackupWay way = BackupWay::none;
  RewriteResult result;
  ASSERT_EQ(make_backup(s.place, w, true, way, result).failure, Failure::none);
  EXPECT_EQ(way, BackupWay::link);
  EXPECT_TRUE(w.renumbered);
  EXPECT_TRUE(same_file(w.name_id, lookalike));
  EXPECT_TRUE(same_file(s.dir.lstat("in.css.old"), lookalike));
  // Taken back, the backup goes while NAME holds what it was found to.
  take_back_backup(s.place, w, false, result);
  EXPECT_FALSE(s.dir.exists("in.css.old"));
  EXPECT_FALSE(result.input_in_backup);
  EXPECT_FALSE(result.backup_left);
}

TEST(MakeBackup, NameChangedHandsToOtherBytes) {
  Scene s;
  s.write_lookalike("other", kSameSizeOtherBytes);
  ASSERT_EQ(::renameat(s.dir.fd, "other", s.dir.fd, "in.css"), 0);
  InputWatch w = s.watch();
  BackupWay way = BackupWay::none;
  RewriteResult result;
  const Status status = make_backup(s.place, w, true, way, result);
  EXPECT_EQ(status.failure, Failure::input_changed);
  EXPECT_EQ(status.error, 0);
  EXPECT_FALSE(w.renumbered);
  EXPECT_FALSE(s.dir.exists("in.css.old"));
  EXPECT_EQ(s.dir.read("in.css"), kSameSizeOtherBytes);
  EXPECT_FALSE(result.backup_left);
}

TEST(MakeBackup, LeftForTheSwapOrMovedWhereLinksAreRefused) {
  // An unprivileged user may not link a file it can neither read nor write
  // (fs.protected_hardlinks), but may move it in a directory it owns. Where
  // the output can swap places with the input, nothing is made yet, so
  // that NAME is never missing.
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user takes root";
  const int setting = ::open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC);
  char value = '0';
  if (setting >= 0) {
    if (::read(setting, &value, 1) != 1) value = '0';
    ::close(setting);
  }
  if (value != '1') GTEST_SKIP() << "fs.protected_hardlinks is off";
  const struct passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;

  Scene s;
  ASSERT_EQ(::fchmod(s.input.fd.get(), 0600), 0);
  ASSERT_EQ(::fstat(s.input.fd.get(), &s.input.file), 0);
  s.input.named = s.input.file;
  ASSERT_EQ(::fchown(s.dir.fd, uid, gid), 0);
  InputWatch w = s.watch();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Nothing here may return into the test: each outcome is an exit code.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
      ::_exit(10);
    }
    if (::linkat(s.dir.fd, "in.css", s.dir.fd, "probe", 0) == 0 || errno != EPERM) ::_exit(11);
    BackupWay way = BackupWay::none;
    RewriteResult result;
    if (make_backup(s.place, w, true, way, result).failure != Failure::none) ::_exit(12);
    if (way != BackupWay::after_swap || ::faccessat(s.dir.fd, "in.css.old", F_OK, 0) == 0) {
      ::_exit(14);
    }
    if (make_backup(s.place, w, false, way, result).failure != Failure::none) ::_exit(12);
    ::_exit(way == BackupWay::move ? 0 : 13);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  ASSERT_EQ(WEXITSTATUS(wstatus), 0) << "10: no other user; 11: the link was not refused; "
                                        "12: make_backup failed; 13: not moved; "
                                        "14: not left for the swap";
  EXPECT_FALSE(s.dir.exists("in.css"));
  EXPECT_TRUE(same_file(s.dir.lstat("in.css.old"), s.input.file));
  // Taken back, the input returns to NAME.
  RewriteResult result;
  w.backup_id = s.dir.lstat("in.css.old");
  take_back_backup(s.place, w, true, result);
  EXPECT_TRUE(same_file(s.dir.lstat("in.css"), s.input.file));
  EXPECT_FALSE(s.dir.exists("in.css.old"));
  EXPECT_FALSE(result.input_in_backup);
}

// A backup made, then taken back after a failure, with what happened to
// the names in between.
TEST(TakeBackBackup, OnlyWhileNameHoldsTheInput) {
  struct Case {
    const char* name;
    bool moved;
    bool already_in_backup;
    std::function<void(Scene&)> meanwhile;
    bool backup_stays;
    bool input_in_backup;
  };
  const Case cases[] = {
      {"NAME holds the input", false, false, [](Scene&) {}, false, false},
      {"NAME replaced", false, false,
       [](Scene& s) {
         s.dir.write("theirs", "theirs");
         ASSERT_EQ(::renameat(s.dir.fd, "theirs", s.dir.fd, "in.css"), 0);
       },
       true, true},
      {"NAME removed", false, false,
       [](Scene& s) { ASSERT_EQ(::unlinkat(s.dir.fd, "in.css", 0), 0); }, true, true},
      {"input known to be in the backup", false, true, [](Scene&) {}, true, true},
      // Not ours any more: left, and nothing to report.
      {"backup replaced", false, false,
       [](Scene& s) {
         s.dir.write("theirs", "theirs");
         ASSERT_EQ(::renameat(s.dir.fd, "theirs", s.dir.fd, "in.css.old"), 0);
       },
       true, false},
      {"moved, NAME free", true, false, [](Scene&) {}, false, false},
      {"moved, NAME saved meanwhile", true, false, [](Scene& s) { s.dir.write("in.css", "saved"); },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    InputWatch w = s.watch();
    w.name_id = s.input.named;
    if (c.moved) {
      ASSERT_EQ(::renameat(s.dir.fd, "in.css", s.dir.fd, "in.css.old"), 0);
    } else {
      ASSERT_EQ(::linkat(s.dir.fd, "in.css", s.dir.fd, "in.css.old", 0), 0);
    }
    w.backup_id = s.dir.lstat("in.css.old");
    c.meanwhile(s);
    const std::string backup_before = s.dir.read("in.css.old");
    RewriteResult result;
    result.input_in_backup = c.already_in_backup;
    take_back_backup(s.place, w, c.moved, result);
    EXPECT_EQ(s.dir.exists("in.css.old"), c.backup_stays);
    if (c.backup_stays) {
      EXPECT_EQ(s.dir.read("in.css.old"), backup_before);
    }
    EXPECT_EQ(result.input_in_backup, c.input_in_backup);
    EXPECT_FALSE(result.backup_left);
    if (!c.input_in_backup) {
      EXPECT_TRUE(same_file(s.dir.lstat("in.css"), s.input.file));
      EXPECT_EQ(s.dir.read("in.css"), Scene::kContent);
    }
  }
}

}  // namespace
