// pare killed at each step of a rewrite: whatever step it dies in, the
// input's bytes are on disk in full, under its own name or its backup.
#include <gtest/gtest.h>
#include <signal.h>

#include <set>
#include <string>
#include <vector>

#include "faults/fault_support.h"

namespace {

// The calls worth dying in: every file-system step of the rewrite (arm64 has
// only the *at forms of link and unlink).
const std::set<std::string> kSteps = {"openat", "read",   "write",     "close",    "renameat2",
                                      "link",   "linkat", "unlink",    "unlinkat", "fchown",
                                      "fchmod", "lseek",  "newfstatat"};

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// What may be left after a kill, whatever the step.
void expect_nothing_lost(const Snapshot& left, const std::string& input, mode_t input_mode,
                         const std::string& output, const std::string& temp) {
  const auto name = left.find("site.css");
  const auto backup = left.find("site.css.old");
  for (const auto& [file, state] : left) {
    EXPECT_TRUE(file == "site.css" || file == "site.css.old" || file == kTempKey) << file;
  }
  EXPECT_LE(left.count(kTempKey), 1u);
  if (backup == left.end()) {
    ASSERT_NE(name, left.end()) << "neither the input nor its backup is left";
    EXPECT_TRUE(name->second.bytes == input) << "input changed before its backup existed";
    EXPECT_EQ(name->second.mode, input_mode);
  } else {
    EXPECT_TRUE(backup->second.bytes == input) << "backup is not the whole input";
    EXPECT_EQ(backup->second.mode, input_mode);
    // The new file under the name is a start of the output, or the input
    // itself while the link-then-unlink move is half done.
    if (name != left.end()) {
      EXPECT_TRUE(starts_with(output, name->second.bytes) || name->second.bytes == input)
          << name->second.bytes.size() << " bytes under the name";
    }
  }
  const auto temp_file = left.find(kTempKey);
  if (temp_file != left.end()) {
    EXPECT_EQ(temp_file->second.mode, 0600u);
    EXPECT_TRUE(starts_with(temp, temp_file->second.bytes)) << "temporary file is not pass one";
  }
}

void kill_at_each_step(const std::vector<std::string>& extra_strace_args) {
  // Large enough that each file is written in several 128 KiB calls, so a
  // kill can also leave a partial output.
  const size_t size = 700000;
  const std::string input = busy_style_sheet(size);
  const std::string output = busy_style_sheet_minified(size);
  const mode_t input_mode = 0640;

  // A full run, logged, names the calls; one killed at the backup move keeps
  // the whole temporary file to compare with.
  ScratchDir probe;
  write_file(probe / "site.css", input, input_mode);
  const std::vector<TracedCall> calls =
      traced_calls(probe.path, {"site.css"}, "site.css", extra_strace_args);
  ASSERT_EQ(read_file(probe / "site.css"), output) << "the run without a kill failed";
  ScratchDir first;
  write_file(first / "site.css", input, input_mode);
  std::vector<std::string> args = extra_strace_args;
  args.insert(args.end(), {"-e", "inject=renameat2:signal=KILL:when=1"});
  run_pare({"site.css"}, under_strace(first.path, args));
  const Snapshot at_backup = snapshot(first.path);
  ASSERT_EQ(at_backup.count(kTempKey), 1u);
  const std::string temp_bytes = at_backup.find(kTempKey)->second.bytes;
  ASSERT_GT(temp_bytes.size(), 2 * 131072u);

  int killed = 0;
  for (const TracedCall& call : calls) {
    if (kSteps.count(call.name) == 0) continue;
    SCOPED_TRACE("killed at " + call.text);
    ScratchDir dir;
    write_file(dir / "site.css", input, input_mode);
    std::vector<std::string> kill_args = extra_strace_args;
    kill_args.insert(
        kill_args.end(),
        {"-e", "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.number)});
    const RunResult r = run_pare({"site.css"}, under_strace(dir.path, kill_args));
    EXPECT_EQ(r.signal, SIGKILL) << "exit " << r.exit_code << ": " << r.err;
    EXPECT_EQ(r.err, "");
    expect_nothing_lost(snapshot(dir.path), input, input_mode, output, temp_bytes);
    ++killed;
  }
  // Both files written in several calls, the backup move, the output made.
  EXPECT_GE(killed, 15);
}

TEST(Kill, AtEachStepNothingIsLost) {
  SKIP_WITHOUT_STRACE();
  kill_at_each_step({});
}

TEST(Kill, AtEachStepOfTheLinkThenUnlinkMove) {
  SKIP_WITHOUT_STRACE();
  kill_at_each_step({"-e", "inject=renameat2:error=EINVAL"});
}

}  // namespace
