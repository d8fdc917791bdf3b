// Faults in what pare finds on disk or is given to work with: names taken,
// inputs that are not files, owners and modes, umask, a full stderr.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "faults/fault_support.h"

namespace {

const std::string kInput = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
const std::string kOutput = "a{color:red;}";

// Whichever way the backup is made, a taken name is never replaced.
TEST(SetupFaults, BackupNameTakenByAnyKindOfEntry) {
  struct Taker {
    const char* name;
    std::function<void(const ScratchDir&)> take;
  };
  const Taker takers[] = {
      {"a file", [](const ScratchDir& d) { write_file(d / "site.css.old", "older", 0600); }},
      {"a directory", [](const ScratchDir& d) { mkdir((d / "site.css.old").c_str(), 0700); }},
      {"a dangling symlink",
       [](const ScratchDir& d) { symlink("nowhere", (d / "site.css.old").c_str()); }},
      {"a hard link to the input",
       [](const ScratchDir& d) { link((d / "site.css").c_str(), (d / "site.css.old").c_str()); }},
  };
  const bool have_strace = program_exists("strace");
  for (const bool fallback : {false, true}) {
    if (fallback && !have_strace) continue;
    for (const Taker& t : takers) {
      SCOPED_TRACE(std::string(t.name) + (fallback ? ", link-then-unlink move" : ""));
      ScratchDir dir;
      write_file(dir / "site.css", kInput, 0644);
      t.take(dir);
      const Snapshot before = snapshot(dir.path);
      RunOptions options;
      options.cwd = dir.path;
      if (fallback) {
        options = under_strace(dir.path,
                               {"-e", "trace=renameat2", "-e", "inject=renameat2:error=EINVAL"});
      }
      const RunResult r = run_pare({"site.css"}, options);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err, "pare: site.css.old: backup already exists; site.css left unchanged\n");
      EXPECT_EQ(snapshot(dir.path), before);
    }
  }
}

TEST(SetupFaults, InputThatIsNotARegularFile) {
  struct Input {
    const char* name;
    std::function<void(const ScratchDir&)> make;
  };
  const Input inputs[] = {
      // Opening a FIFO for reading would wait for a writer; pare must not.
      {"a FIFO", [](const ScratchDir& d) { mkfifo((d / "site.css").c_str(), 0644); }},
      {"a symlink to a directory",
       [](const ScratchDir& d) {
         mkdir((d / "styles").c_str(), 0755);
         symlink("styles", (d / "site.css").c_str());
       }},
      {"a symlink to a character device",
       [](const ScratchDir& d) { symlink("/dev/zero", (d / "site.css").c_str()); }},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    ScratchDir dir;
    input.make(dir);
    const Snapshot before = snapshot(dir.path);
    const RunResult r = run_pare_in(dir.path, {"site.css"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "pare: site.css: not a regular file\n");
    EXPECT_EQ(snapshot(dir.path), before);
  }
}

// The output gets the input's owner, group and mode bits, set-group-ID
// included, whatever the umask; the backup keeps them as they were.
TEST(SetupFaults, OwnerGroupAndModeKept) {
  struct Case {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    unsigned umask_value;
  };
  const Case cases[] = {
      {0600, 0, 0, 0},        {0755, 0, 0, 077},       {02755, 0, 0, 022},
      {02755, 1234, 5678, 0}, {0640, 4321, 8765, 077}, {0604, 1234, 0, 022},
  };
  if (geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << std::oct << c.mode << std::dec << " owner " << c.uid << ":" << c.gid
                 << " umask " << std::oct << c.umask_value);
    ScratchDir dir;
    write_file(dir / "site.css", kInput, 0600);
    // Owner first: chown clears set-group-ID.
    ASSERT_EQ(chown((dir / "site.css").c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod((dir / "site.css").c_str(), c.mode), 0);
    RunOptions options;
    options.cwd = dir.path;
    options.umask_value = c.umask_value;
    const RunResult r = run_pare({"site.css"}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(snapshot(dir.path),
              (Snapshot{{"site.css", {kOutput, c.mode}}, {"site.css.old", {kInput, c.mode}}}));
    for (const char* name : {"site.css", "site.css.old"}) {
      struct stat st {};
      ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.uid) << name;
      EXPECT_EQ(st.st_gid, c.gid) << name;
    }
  }
}

// Caught between the passes, the temporary file is owner-only even under
// umask 000 and for a world-readable input, where it has a name at all.
TEST(SetupFaults, TemporaryFilePrivateUnderUmaskZero) {
  SKIP_WITHOUT_STRACE();
  ScratchDir dir;
  write_file(dir / "site.css", kInput, 0666);
  // Killed as pass two rewinds the temporary file (numbered as strace
  // counts, an emulator's own calls included).
  ScratchDir probe;
  write_file(probe / "site.css", kInput);
  int rewind = 0;
  for (const TracedCall& call : traced_calls(probe.path, {"site.css"}, "site.css")) {
    if (call.name == "lseek" && rewind == 0) rewind = call.number;
  }
  std::vector<std::string> args = without_unnamed_files();
  args.insert(args.end(), {"-e", "inject=lseek:signal=KILL:when=" + std::to_string(rewind)});
  RunOptions options = under_strace(dir.path, args);
  options.umask_value = 0;
  const RunResult r = run_pare({"site.css"}, options);
  EXPECT_EQ(r.signal, SIGKILL);
  // The output, begun under its hidden name, already has the input's mode.
  EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css", {kInput, 0666}},
                                          {kTempKey, {"a {  color: red; /* x */ } ", 0600}},
                                          {kHiddenTempKey, {"", 0666}}}));
}

// Nothing can be said when stderr itself fails, but the exit code still
// tells: a full device, or a pipe nobody reads (which must not kill pare).
TEST(SetupFaults, StderrUnwritable) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool backup_taken;
    int exit_code;
  };
  const Case cases[] = {
      {"success", {"site.css"}, false, 0},
      {"usage error", {"site.txt"}, false, 1},
      {"backup taken", {"site.css"}, true, 2},
      {"missing input", {"gone.css"}, false, 2},
  };
  for (const bool closed_pipe : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (closed_pipe ? ", closed pipe" : ", /dev/full"));
      ScratchDir dir;
      write_file(dir / "site.css", kInput);
      if (c.backup_taken) write_file(dir / "site.css.old", "older");
      RunOptions options;
      options.cwd = dir.path;
      options.stderr_to_dev_full = !closed_pipe;
      options.stderr_to_closed_pipe = closed_pipe;
      const RunResult r = run_pare(c.args, options);
      EXPECT_EQ(r.exit_code, c.exit_code);
      EXPECT_EQ(r.signal, 0);
    }
  }
}

}  // namespace
