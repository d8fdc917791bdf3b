// A large input has its passes run side by side, pass two reading the
// temporary file just behind pass one: the same bytes, the same failures and
// the same guarantees as when they run one after the other (a full disk in
// either pass: full_disk_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "faults/fault_support.h"
#include "rewrite/rewrite_buffers.h"

namespace {

const size_t kLarge = static_cast<size_t>(kSideBySideMinSize) + 100000;

TEST(SideBySide, LargeFileIsMinifiedWhole) {
  ScratchDir dir;
  const std::string input = busy_style_sheet(kLarge);
  write_file(dir / "site.css", input, 0640);
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css", {busy_style_sheet_minified(kLarge), 0640}},
                                          {"site.css.old", {input, 0640}}}));
}

// Where no thread can be had, the passes run one after the other.
TEST(SideBySide, WithoutAThreadThePassesTakeTurns) {
  SKIP_WITHOUT_STRACE();
  // The calls strace sees there are the emulator's, which gives up.
  if (emulator_command()[0] != '\0') GTEST_SKIP() << "qemu-user cannot run without threads";
  ScratchDir dir;
  const std::string input = busy_style_sheet(kLarge);
  write_file(dir / "site.css", input, 0640);
  const RunResult r =
      run_pare({"site.css"}, under_strace(dir.path, {"-e", "inject=clone,clone3:error=EAGAIN"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(without_strace_notes(r.err), "");
  EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css", {busy_style_sheet_minified(kLarge), 0640}},
                                          {"site.css.old", {input, 0640}}}));
}

// Killed while both passes run, in either thread: the input is whole under
// its name and nothing else is left. (strace counts the calls of each thread
// apart: only pass two reads with pread64; both threads write.)
TEST(SideBySide, KilledWhileBothPassesRun) {
  SKIP_WITHOUT_STRACE();
  const std::string input = busy_style_sheet(kLarge);
  for (const char* at : {"pread64:signal=KILL:when=1", "pread64:signal=KILL:when=40",
                         "write:signal=KILL:when=3", "write:signal=KILL:when=60"}) {
    SCOPED_TRACE(at);
    ScratchDir dir;
    write_file(dir / "site.css", input, 0640);
    const RunResult r =
        run_pare({"site.css"}, under_strace(dir.path, {"-e", std::string("inject=") + at}));
    EXPECT_EQ(r.signal, SIGKILL) << "exit " << r.exit_code << ": " << r.err;
    EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css", {input, 0640}}}));
  }
}

// Pass two reads exactly what pass one wrote: a read of the temporary file
// that comes back empty too early is an error, not its end.
TEST(SideBySide, TemporaryFileCutShortIsAnError) {
  SKIP_WITHOUT_STRACE();
  SKIP_UNDER_EMULATOR_FOR_CALL_NUMBERS();
  ScratchDir dir;
  const std::string input = busy_style_sheet(kLarge);
  write_file(dir / "site.css", input, 0640);
  const RunResult r =
      run_pare({"site.css"}, under_strace(dir.path, {"-f", "-e", "trace=pread64", "-e",
                                                     "inject=pread64:retval=0:when=5"}));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(mask_temp_names(without_strace_notes(r.err)),
            "pare: tempCssJs*.dat: changed or cut short while being read back; site.css left "
            "unchanged\n");
  EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css", {input, 0640}}}));
}

}  // namespace
