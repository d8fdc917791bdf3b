// The built binary run in a scratch directory: exit code, message, and the
// exact bytes and set of files left on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/side_thread.h"

namespace {

using Files = std::set<std::string>;

// 30 bytes with CR LF line ends, a tab and a comment, so one small file exercises several kinds of
// removal.
const std::string kInput = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
const std::string kOutput = "a{color:red;}";

TEST(Rewrite, MinifiesInPlaceAndKeepsBackup) {
  ScratchDir dir;
  write_file(dir / "site.css", kInput);
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // The exact listing also shows that no temporary file stayed behind.
  EXPECT_EQ(list_dir(dir.path), (Files{"site.css", "site.css.old"}));
  EXPECT_EQ(read_file(dir / "site.css"), kOutput);
  EXPECT_EQ(read_file(dir / "site.css.old"), kInput);
}

// The working directory and the input's directory differ: the backup has to land beside the input,
// and the working directory, where the temporary file is made, has to end up empty.
TEST(Rewrite, InputInAnotherDirectory) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "work").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "styles").c_str(), 0755), 0);
  write_file(dir / "styles/site.css", kInput);
  const RunResult r = run_pare_in(dir / "work", {"../styles/site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(list_dir(dir / "work"), Files{});
  EXPECT_EQ(list_dir(dir / "styles"), (Files{"site.css", "site.css.old"}));
  EXPECT_EQ(read_file(dir / "styles/site.css"), kOutput);
}

TEST(Rewrite, EmptyInputGivesEmptyOutput) {
  ScratchDir dir;
  write_file(dir / "empty.js", "");
  EXPECT_EQ(run_pare_in(dir.path, {"empty.js"}).exit_code, 0);
  EXPECT_EQ(list_dir(dir.path), (Files{"empty.js", "empty.js.old"}));
  EXPECT_EQ(read_file(dir / "empty.js"), "");
}

// Each refusal says why before the usage line; asking for help or the
// version, or giving no name, shows the version and where the manual is.
TEST(Rewrite, UsageErrorsSayWhyAndTouchNothing) {
  ScratchDir dir;
  const std::string usage = "usage: pare FILE.css|FILE.js\n";
  const std::string about =
      "pare " PARE_VERSION
      ": minifies one style sheet or script in place, keeping the original as FILE.old\n" +
      usage + "The rules, the exit codes and what a run leaves on disk: man pare\n";
  // 247 + 3 = 250, one byte over the longest name accepted.
  const std::string long_name = std::string(247, 'a') + ".js";  // 250 bytes
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // "a.css" has 5 bytes and "./a.css" has 7, so the message can offer the longer spelling. For
  // ".js" even "./.js" has only 5, so no such hint is expected.
  const Case cases[] = {
      {{}, about},
      {{"--version"}, about},
      {{"--help", "site.css"}, about},
      {{"a.css"}, "pare: a.css: name shorter than 6 bytes; ./a.css names the same file\n" + usage},
      {{".js"}, "pare: .js: name shorter than 6 bytes\n" + usage},
      {{"STYLE.CSS"}, "pare: STYLE.CSS: name must end in .css or .js (case matters)\n" + usage},
      {{"style.css.bak"},
       "pare: style.css.bak: name must end in .css or .js (case matters)\n" + usage},
      {{long_name},
       "pare: " + long_name +
           ": name longer than 249 bytes (250); give a shorter path to the file, as from its "
           "directory\n" +
           usage},
  };
  // These files exist, so the refusals can only come from their names, and the check at the end
  // can show that they were not rewritten.
  write_file(dir / "a.css", "a { }");
  write_file(dir / "STYLE.CSS", "a { }");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no argument" : c.args[0]);
    const RunResult r = run_pare_in(dir.path, c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(list_dir(dir.path), (Files{"a.css", "STYLE.CSS"}));
  EXPECT_EQ(read_file(dir / "a.css"), "a { }");
}

// Runs that succeed but lose something the user may not expect say so on
// stderr, with exit 0 and the same files as without the line.
TEST(Rewrite, NoticesOnSuccess) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string output;
    std::string err;
  };
  // In the first Ctrl-Z case "x = 1 ;" fills offsets 0 to 6 and CR LF 7 and 8, which puts the
  // Ctrl-Z at 9; "y = 2;" and its CR LF are the 8 bytes after it. The literal "\x1ay" is one byte
  // and a 'y', because a hex escape stops at the first character that is not a hex digit.
  const Case cases[] = {
      {"one argument ignored",
       {"app.js", "extra"},
       "x = 1 ;\n",
       "x=1;",
       "pare: 1 more argument ignored: one file per run (with xargs, use -n1)\n"},
      {"two arguments ignored",
       {"app.js", "b.js", "c.js"},
       "x = 1 ;\n",
       "x=1;",
       "pare: 2 more arguments ignored: one file per run (with xargs, use -n1)\n"},
      {"Ctrl-Z before the end",
       {"app.js"},
       "x = 1 ;\r\n\x1ay = 2;\r\n",
       "x=1;",
       "pare: app.js: byte 26 (Ctrl-Z) at offset 9 ends the text; the 8 bytes after it were "
       "dropped (they are in app.js.old)\n"},
      {"one byte after Ctrl-Z",
       {"app.js"},
       "x = 1 ;\x1a\n",
       "x=1;",
       "pare: app.js: byte 26 (Ctrl-Z) at offset 7 ends the text; the 1 byte after it was "
       "dropped (it is in app.js.old)\n"},
      {"Ctrl-Z as the last byte, the old end marker", {"app.js"}, "x = 1 ;\n\x1a", "x=1;", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "app.js", c.input);
    // Present in each case, though just one names it as an argument: an ignored argument must be
    // left as it was, without a backup.
    write_file(dir / "extra", "keep");
    const RunResult r = run_pare_in(dir.path, c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(list_dir(dir.path), (Files{"app.js", "app.js.old", "extra"}));
    EXPECT_EQ(read_file(dir / "app.js"), c.output);
    EXPECT_EQ(read_file(dir / "app.js.old"), c.input);
    EXPECT_EQ(read_file(dir / "extra"), "keep");
  }
}

// The backup is the only copy of an original, so an existing one must win over the run. Exit code
// 2 marks a file that could not be processed, where refused arguments give 1.
TEST(Rewrite, BackupNameTaken) {
  ScratchDir dir;
  write_file(dir / "site.css", kInput);
  write_file(dir / "site.css.old", "older");
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "pare: site.css.old: backup already exists; site.css left unchanged\n");
  EXPECT_EQ(list_dir(dir.path), (Files{"site.css", "site.css.old"}));
  EXPECT_EQ(read_file(dir / "site.css"), kInput);
  EXPECT_EQ(read_file(dir / "site.css.old"), "older");
}

TEST(Rewrite, MissingInput) {
  ScratchDir dir;
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "pare: site.css: No such file or directory\n");
  EXPECT_EQ(list_dir(dir.path), Files{});
}

TEST(Rewrite, DirectoryNamedLikeInput) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "site.css").c_str(), 0755), 0);
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "pare: site.css: not a regular file\n");
  EXPECT_EQ(list_dir(dir.path), Files{"site.css"});
}

TEST(Rewrite, CurrentDirectoryRemoved) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "gone").c_str(), 0755), 0);
  write_file(dir / "site.css", kInput);
  RunOptions options;
  // run_pare appends the binary and its arguments after these words, so sh sees the binary as $0
  // and the arguments as "$@". The exec keeps the same process, and the exit code read below is
  // pare's own.
  options.cwd = dir / "gone";
  // The shell removes its own directory, then becomes pare.
  options.prefix = {"sh", "-c", "rmdir \"$PWD\" && exec \"$0\" \"$@\""};
  // A relative name: a removed directory still has its parent.
  const RunResult r = run_pare({"../site.css"}, options);
  EXPECT_EQ(r.exit_code, 2);
  // Named by its template: no file of a random name was ever made.
  EXPECT_NE(r.err.find("pare: tempCssJsXXXXXX.dat: cannot create temporary file in the current "
                       "directory: No such file or directory; ../site.css left unchanged\n"),
            std::string::npos)
      << r.err;
  // The input was readable through "..", so the run got as far as the temporary file, and still
  // neither a backup nor a partial result may appear.
  EXPECT_EQ(list_dir(dir.path), Files{"site.css"});
  EXPECT_EQ(read_file(dir / "site.css"), kInput);
}

TEST(Rewrite, OutputKeepsPermissions) {
  for (mode_t mode : {0600u, 0755u, 0640u}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    write_file(dir / "site.css", kInput, mode);
    RunOptions options;
    options.cwd = dir.path;
    // With a umask of 022 an output created as 0777 would come out as 0755 and match that case by
    // luck; with 0 the umask hides nothing.
    options.umask_value = 0;
    EXPECT_EQ(run_pare({"site.css"}, options).exit_code, 0);
    EXPECT_EQ(file_mode(dir / "site.css"), mode);
  }
}

TEST(Rewrite, BackupByLinkWhereRenameFlagRefused) {
  if (!program_exists("strace")) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  RunOptions options;
  options.cwd = dir.path;
  // strace makes each renameat2 call fail with EINVAL, as a file system without support for the
  // flag would, so the run has to take its other way of making the backup.
  options.prefix = {"strace", "-f",
                    "-o",     "/dev/null",
                    "-e",     "trace=renameat2",
                    "-e",     "inject=renameat2:error=EINVAL"};
  // A sanitizer build's leak check cannot run under ptrace.
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};

  write_file(dir / "site.css", kInput);
  RunResult r = run_pare({"site.css"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(list_dir(dir.path), (Files{"site.css", "site.css.old"}));
  EXPECT_EQ(read_file(dir / "site.css"), kOutput);
  EXPECT_EQ(read_file(dir / "site.css.old"), kInput);

  // The fallback never replaces a backup either.
  write_file(dir / "site.css", kInput);
  // Replaces the backup the first run made, so that the name is taken and its content can be told
  // from both kInput and kOutput.
  write_file(dir / "site.css.old", "older");
  r = run_pare({"site.css"}, options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "pare: site.css.old: backup already exists; site.css left unchanged\n");
  EXPECT_EQ(read_file(dir / "site.css.old"), "older");
  EXPECT_EQ(read_file(dir / "site.css"), kInput);
}

// What `path` holds, or "" while it does not exist yet.
std::string read_file_if_present(const std::string& path) {
  // read_file reports a missing file as a test failure, but the caller polls this log and may look
  // before strace has created it.
  return access(path.c_str(), F_OK) == 0 ? read_file(path) : std::string();
}

// The pid that strace reports as stopped by SIGSTOP in its log, or 0.
pid_t pid_stopped_in_trace(const std::string& log) {
  const std::string text = read_file_if_present(log);
  const size_t at = text.find(" --- stopped by SIGSTOP ---");
  if (at == std::string::npos) return 0;
  // Steps back to the start of the line, where strace -f writes the pid: for "4242 --- stopped by
  // SIGSTOP ---" atoi reads 4242 and stops at the space. On the first line there is no newline
  // before it, so the number starts at 0.
  const size_t line = text.rfind('\n', at);
  return static_cast<pid_t>(std::atoi(text.c_str() + (line == std::string::npos ? 0 : line + 1)));
}

// An editor saving over the input while pass one reads it: what pass one read
// must not be published, with the newer text put away as the backup.
TEST(Rewrite, InputChangedWhileReadIsLeftAlone) {
  if (!program_exists("strace")) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* name;
    bool in_place;    // rewritten in place rather than replaced by a rename
    bool times_back;  // same size, modification time put back (as sync tools do)
  };
  // The three cases take away clues one by one. A rename brings a different inode; a rewrite in
  // place keeps the inode but alters size and modification time; the last keeps all of these,
  // leaving the change time, which utimensat itself moves forward and cannot set back.
  for (const Case& c : {Case{"replaced", false, false}, Case{"rewritten in place", true, false},
                        Case{"same size, time put back", true, true}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "site.css", kInput);
    // An old time stamp, so that a rewrite in place always changes it.
    const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "site.css").c_str(), old_times, 0), 0);
    RunOptions options;
    options.cwd = dir.path;
    // Stops pare after its last read of the input (its end), before the backup.
    ScratchDir trace;
    // -P limits both tracing and counting to reads of site.css, so reads made while the program
    // loads do not shift when=2. The log sits in a directory of its own, which keeps it out of the
    // listing checked below.
    options.prefix = {
        "strace",         "-f", "-o",         trace / "log", "-P",
        dir / "site.css", "-e", "trace=read", "-e",          "inject=read:signal=SIGSTOP:when=2"};
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    RunResult r;
    // run_pare blocks until the child has ended, and the child will be stopped half way, so it
    // runs on a second thread while this one changes the file. `r` belongs to that thread until
    // join().
    SideThread run([&] { r = run_pare({"site.css"}, options); });
    pid_t pid = 0;
    // Looks every 10 ms. The `finished` test ends the loop when pare exits without ever being
    // stopped; pid is then 0.
    while (!run.finished && (pid = pid_stopped_in_trace(trace / "log")) == 0)
      usleep(10000);
    // The 'x' text has exactly the input's 30 bytes, so a comparison of sizes cannot notice it.
    const std::string newer =
        c.times_back ? std::string(kInput.size(), 'x') : std::string("b { color: blue; }\n");
    // Skipped when nothing was stopped: kill with pid 0 would signal the test's whole process
    // group.
    if (pid != 0) {
      if (c.in_place) {
        write_file(dir / "site.css", newer);
        // Has to follow the write, which sets a new modification time.
        if (c.times_back) utimensat(AT_FDCWD, (dir / "site.css").c_str(), old_times, 0);
      } else {
        write_file(dir / "saved.tmp", newer);
        EXPECT_EQ(rename((dir / "saved.tmp").c_str(), (dir / "site.css").c_str()), 0);
      }
      // Sent only once the new text is in place; without it pare would stay stopped and join()
      // would wait forever.
      kill(pid, SIGCONT);
    }
    run.join();
    // Comes after join() because a failed ASSERT leaves the test at once, and the thread still
    // uses `r` and `options`; r.err is complete only then as well.
    ASSERT_NE(pid, 0) << "pare never stopped under strace: " << r.err;
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("pare: site.css: changed while being read; site.css left unchanged\n"),
              std::string::npos)
        << r.err;
    // No backup and no temporary file: the newer text must not be moved to site.css.old either.
    EXPECT_EQ(list_dir(dir.path), Files{"site.css"});
    EXPECT_EQ(read_file(dir / "site.css"), newer);
  }
}

TEST(Rewrite, ExistingTemporaryNamesAreLeftAlone) {
  ScratchDir dir;
  write_file(dir / "tempCssJs.dat", "mine");
  write_file(dir / "target", "target");
  // The link bears the unfilled template as its name and leads to a real file. A run that opened
  // that name literally would write through the link, and the check of `target` below would show
  // it.
  ASSERT_EQ(symlink("target", (dir / "tempCssJsXXXXXX.dat").c_str()), 0);
  write_file(dir / "site.css", kInput);
  EXPECT_EQ(run_pare_in(dir.path, {"site.css"}).exit_code, 0);
  EXPECT_EQ(list_dir(dir.path),
            (Files{"site.css", "site.css.old", "target", "tempCssJs.dat", "tempCssJsXXXXXX.dat"}));
  EXPECT_EQ(read_file(dir / "tempCssJs.dat"), "mine");
  EXPECT_EQ(read_file(dir / "target"), "target");
}

// The runs share a working directory, and so the place for their temporary files; each needs a
// name of its own or the results would mix.
TEST(Rewrite, ConcurrentRunsInOneDirectory) {
  ScratchDir dir;
  constexpr int kRuns = 16;
  // Started by one shell in the background, since run_pare would wait for each run in turn. A
  // plain `wait` returns 0 whatever the runs returned, so the per-file checks below are what show
  // that each one worked.
  std::string script = "cd '" + dir.path + "' && for i in $(seq 1 " + std::to_string(kRuns) +
                       "); do '" + pare_binary() + "' file$i.js & done; wait";
  for (int i = 1; i <= kRuns; ++i) {
    // The number differs from file to file, so output that landed in the wrong file is noticed.
    write_file(dir / ("file" + std::to_string(i) + ".js"),
               "// file " + std::to_string(i) + "\nvar x = " + std::to_string(i) + " ;\n");
  }
  ASSERT_EQ(shell(script), 0);
  Files expected;
  for (int i = 1; i <= kRuns; ++i) {
    const std::string name = "file" + std::to_string(i) + ".js";
    expected.insert(name);
    expected.insert(name + ".old");
    EXPECT_EQ(read_file(dir / name), "var x=" + std::to_string(i) + ";");
  }
  EXPECT_EQ(list_dir(dir.path), expected);
}

// Markers cut by the read limit of 65517 bytes must work as if whole.
TEST(Rewrite, MarkersStraddlingTheReadLimit) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const std::string pad2(65514, 'x');  // "/*" + pad2 puts "*/" at 65516..65517
  const Case cases[] = {
      {"comment close cut in pass two", "/*" + pad2 + "*/b{}", "b{}"},
      {"licence opening cut in pass two", std::string(65515, 'a') + "/*! keep */b",
       std::string(65515, 'a') + "/*! keep */b"},
      {"line comment cut in pass one", std::string(65516, 'x') + "//comment\nb{}\n",
       std::string(65516, 'x') + "b{}"},
      {"url scheme cut in pass one", std::string(65511, 'a') + "http://h\nb{}\n",
       std::string(65511, 'a') + "http://h b{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "big.css", c.input);
    EXPECT_EQ(run_pare_in(dir.path, {"big.css"}).exit_code, 0);
    const std::string got = read_file(dir / "big.css");
    EXPECT_EQ(got.size(), c.expected.size());
    // Compared as a bool so that a failure prints the first differing offset instead of two
    // strings of 65 kB. The four-iterator form of mismatch stops at the shorter string, so unequal
    // lengths do no harm.
    EXPECT_TRUE(got == c.expected)
        << "differs at byte "
        << std::mismatch(got.begin(), got.end(), c.expected.begin(), c.expected.end()).first -
               got.begin();
  }
}

}  // namespace
