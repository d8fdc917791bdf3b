// Other processes at work in the same directory: a temporary file swapped
// under pare, two runs on one file, many runs on many files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faults/fault_support.h"

namespace {

const std::string kInput = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
const std::string kOutput = "a{color:red;}";

// The number of the last call `name` before the first call `next`, or of
// the first call `name` when `next` is empty; 0 if none.
int call_number(const std::vector<TracedCall>& calls, const std::string& name,
                const std::string& next = "") {
  int last = 0;
  for (const TracedCall& call : calls) {
    if (!next.empty() && call.name == next) return last;
    if (call.name != name) continue;
    if (next.empty()) return call.number;
    last = call.number;
  }
  return 0;
}

std::vector<TracedCall> calls_of_a_run() {
  ScratchDir probe;
  write_file(probe / "site.css", kInput);
  return traced_calls(probe.path, {"site.css"}, "site.css");
}

std::string temp_name_in(const std::string& dir) {
  for (const std::string& name : list_dir(dir)) {
    if (mask_temp_names(name) == kTempKey) return name;
  }
  return "";
}

// Pass two reads the descriptor pass one wrote: where the temporary file has
// a name, a file put in its place between the passes is neither published
// nor removed.
TEST(Concurrency, TemporaryFileSwappedBetweenPasses) {
  SKIP_WITHOUT_STRACE();
  const int rewind = call_number(calls_of_a_run(), "lseek");
  ASSERT_GT(rewind, 0);
  ScratchDir dir;
  write_file(dir / "site.css", kInput);
  StoppedRun run;
  ASSERT_TRUE(start_stopped(run, dir.path, {"site.css"},
                            "lseek:signal=STOP:when=" + std::to_string(rewind),
                            without_unnamed_files()));
  const std::string temp = temp_name_in(dir.path);
  if (temp.empty()) {
    finish_stopped(run);
    FAIL() << "no temporary file between the passes";
  }
  write_file(dir / "swap", "body{display:none}", 0644);
  ASSERT_EQ(rename((dir / "swap").c_str(), (dir / temp).c_str()), 0);
  const RunResult r = finish_stopped(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css", {kOutput, 0644}},
                                          {"site.css.old", {kInput, 0644}},
                                          {kTempKey, {"body{display:none}", 0644}}}));
}

// Two runs on one file, one held at a chosen step while the other runs from
// start to end: one completes, the other fails cleanly, nothing is lost.
TEST(Concurrency, TwoRunsOnOneFileAtChosenSteps) {
  SKIP_WITHOUT_STRACE();
  const std::vector<TracedCall> calls = calls_of_a_run();
  struct Case {
    const char* name;
    std::string stop_at;
    int held_exit;
    int free_exit;
    std::string message;  // of the run that fails
  };
  // A run stopped at a call stops as the call returns. Its first link is
  // its backup (the second names its output).
  const Case cases[] = {
      {"held between the passes: the input it read is gone from NAME when it goes on",
       "lseek:signal=STOP:when=" + std::to_string(call_number(calls, "lseek")), 2, 0,
       "pare: site.css: changed while being read; site.css left unchanged\n"},
      {"held with its output made and the input checked, before its backup",
       "newfstatat:signal=STOP:when=" + std::to_string(call_number(calls, "newfstatat", "linkat")),
       2, 0, "pare: site.css.old: backup already exists; site.css left unchanged\n"},
      {"held with its backup made, before its output is put in place", "linkat:signal=STOP:when=1",
       0, 2, "pare: site.css.old: backup already exists; site.css left unchanged\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "site.css", kInput);
    StoppedRun held;
    ASSERT_TRUE(start_stopped(held, dir.path, {"site.css"}, c.stop_at));
    const RunResult free_run = run_pare_in(dir.path, {"site.css"});
    const RunResult held_run = finish_stopped(held);
    EXPECT_EQ(held_run.exit_code, c.held_exit);
    EXPECT_EQ(free_run.exit_code, c.free_exit);
    EXPECT_EQ(without_strace_notes(held_run.err) + free_run.err, c.message);
    EXPECT_EQ(snapshot(dir.path),
              (Snapshot{{"site.css", {kOutput, 0644}}, {"site.css.old", {kInput, 0644}}}));
  }
}

// The same, left to the scheduler, many times over a file large enough for
// the runs to overlap.
TEST(Concurrency, TwoRunsOnOneFileFreeRunning) {
  const std::string input = busy_style_sheet(400000);
  const std::string output = busy_style_sheet_minified(400000);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    write_file(dir / "site.css", input);
    const std::string script = "cd '" + dir.path + "' && { '" + pare_binary() +
                               "' site.css 2>err1; echo $? >code1; } & { cd '" + dir.path +
                               "' && '" + pare_binary() +
                               "' site.css 2>err2; echo $? >code2; } & wait";
    ASSERT_EQ(shell(script), 0);
    const std::string codes = read_file(dir / "code1") + read_file(dir / "code2");
    EXPECT_TRUE(codes == "0\n2\n" || codes == "2\n0\n") << codes;
    const std::string err = read_file(dir / "err1") + read_file(dir / "err2");
    EXPECT_EQ(err.rfind("pare: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    for (const char* name : {"err1", "err2", "code1", "code2"})
      unlink((dir / name).c_str());
    EXPECT_EQ(snapshot(dir.path),
              (Snapshot{{"site.css", {output, 0644}}, {"site.css.old", {input, 0644}}}));
  }
}

TEST(Concurrency, HundredRunsWithXargs) {
  ScratchDir dir;
  constexpr int kFiles = 100;
  auto name_of = [](int i) {
    char name[32];
    std::snprintf(name, sizeof name, "file%03d.%s", i, i % 2 ? "js" : "css");
    return std::string(name);
  };
  // Each file different, with a line comment, CR LF lines and a comment.
  auto input_of = [](int i) {
    return "// file " + std::to_string(i) + "\r\nvar x = " + std::to_string(i) +
           " ; /* note */\r\n" + std::string(static_cast<size_t>(i) * 97, 'y') + "\r\n";
  };
  auto output_of = [](int i) {
    return "var x=" + std::to_string(i) + ";" + std::string(static_cast<size_t>(i) * 97, 'y') + " ";
  };
  for (int i = 1; i <= kFiles; ++i)
    write_file(dir / name_of(i), input_of(i));
  const std::string script =
      "cd '" + dir.path + "' && printf '%s\\0' file* | xargs -0 -n1 -P8 '" + pare_binary() + "'";
  ASSERT_EQ(shell(script), 0);
  Snapshot expected;
  for (int i = 1; i <= kFiles; ++i) {
    expected.emplace(name_of(i), FileState{output_of(i), 0644});
    expected.emplace(name_of(i) + ".old", FileState{input_of(i), 0644});
  }
  EXPECT_EQ(snapshot(dir.path), expected);
}

}  // namespace
