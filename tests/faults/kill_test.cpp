// pare killed at each step of a rewrite, by SIGKILL or by a signal it could
// catch but does not: whatever step it dies in, NAME holds the whole input
// or the whole output, and the backup, if any, the whole input.
#include <gtest/gtest.h>
#include <signal.h>

#include <set>
#include <string>
#include <vector>

#include "faults/fault_support.h"

namespace {

// The calls worth dying in: every file-system step of the rewrite.
const std::set<std::string> kSteps = {"openat", "read",      "write",      "close",
                                      "linkat", "renameat2", "unlinkat",   "fchown",
                                      "fchmod", "lseek",     "newfstatat", "fsetxattr"};

struct Expected {
  std::string input;
  std::string output;
  mode_t mode = 0640;
  bool unnamed_files = true;      // else pass one's temporary file may be left, a start of it
  bool name_may_be_free = false;  // the backup made by a move: NAME is briefly gone
};

// What may be left after a kill, whatever the step.
void expect_nothing_lost(const Snapshot& left, const Expected& e) {
  const auto name = left.find("site.css");
  const auto backup = left.find("site.css.old");
  for (const auto& [file, state] : left) {
    EXPECT_TRUE(file == "site.css" || file == "site.css.old" || file == kHiddenTempKey ||
                (file == kTempKey && !e.unnamed_files))
        << file;
  }
  if (name == left.end()) {
    EXPECT_TRUE(e.name_may_be_free) << "NAME is gone";
    ASSERT_NE(backup, left.end()) << "neither the input nor its backup is left";
  } else {
    EXPECT_TRUE(name->second.bytes == e.input || name->second.bytes == e.output)
        << name->second.bytes.size() << " bytes under the name";
    EXPECT_EQ(name->second.mode, e.mode);
  }
  if (backup != left.end()) {
    EXPECT_EQ(backup->second, (FileState{e.input, e.mode}));
  }
  // Only in the instant before the output is put in place, or right after
  // it swapped places with the input, and then whole.
  const auto hidden = left.find(kHiddenTempKey);
  if (hidden != left.end() && e.unnamed_files) {
    EXPECT_TRUE(hidden->second.bytes == e.output || hidden->second.bytes == e.input);
  }
  const auto temp = left.find(kTempKey);
  if (temp != left.end()) {
    EXPECT_EQ(temp->second.mode, 0600u);
  }
}

void die_at_each_step(int sig, const std::vector<std::string>& strace_args, Expected e) {
  // Large enough that each file is written in several calls, so a kill can
  // also catch a file half written.
  const size_t size = 700000;
  e.input = busy_style_sheet(size);
  e.output = busy_style_sheet_minified(size);

  ScratchDir probe;
  write_file(probe / "site.css", e.input, e.mode);
  const std::vector<TracedCall> calls =
      traced_calls(probe.path, {"site.css"}, "site.css", strace_args);
  ASSERT_EQ(read_file(probe / "site.css"), e.output) << "the run without a signal failed";

  // strace keeps one injection per call: those of the variant stay.
  std::set<std::string> injected;
  for (const std::string& arg : strace_args) {
    if (arg.rfind("inject=", 0) == 0) injected.insert(arg.substr(7, arg.find(':') - 7));
  }
  int killed = 0;
  for (const TracedCall& call : calls) {
    if (kSteps.count(call.name) == 0 || injected.count(call.name) != 0) continue;
    SCOPED_TRACE(std::string(strsignal(sig)) + " at " + call.text);
    ScratchDir dir;
    write_file(dir / "site.css", e.input, e.mode);
    std::vector<std::string> args = strace_args;
    args.insert(args.end(), {"-e", "inject=" + call.name + ":signal=" + std::to_string(sig) +
                                       ":when=" + std::to_string(call.number)});
    const RunResult r = run_pare({"site.css"}, under_strace(dir.path, args));
    EXPECT_EQ(r.signal, sig) << "exit " << r.exit_code << ": " << r.err;
    EXPECT_EQ(without_strace_notes(r.err), "");
    expect_nothing_lost(snapshot(dir.path), e);
    ++killed;
  }
  // Both files written in several calls, the backup, the output put in place.
  EXPECT_GE(killed, 15);
}

TEST(Kill, AtEachStepNothingIsLost) {
  SKIP_WITHOUT_STRACE();
  die_at_each_step(SIGKILL, {}, {});
}

TEST(Kill, AtEachStepWithoutUnnamedFiles) {
  SKIP_WITHOUT_STRACE();
  Expected e;
  e.unnamed_files = false;
  die_at_each_step(SIGKILL, without_unnamed_files(), e);
}

TEST(Kill, AtEachStepWhereHardLinksAreRefused) {
  SKIP_WITHOUT_STRACE();
  // The first link would be the backup; the second names the output, which
  // then swaps places with the input: NAME is never free.
  die_at_each_step(SIGKILL, {"-e", "inject=linkat:error=EPERM:when=1"}, {});
}

// pare installs no handler: these end it where it stands, like SIGKILL.
TEST(Kill, CatchableSignalsAtEachStep) {
  SKIP_WITHOUT_STRACE();
  for (const int sig : {SIGTERM, SIGINT, SIGHUP})
    die_at_each_step(sig, {}, {});
}

}  // namespace
