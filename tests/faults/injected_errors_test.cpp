// Single calls made to fail under strace: each failure gives exit 2, one line
// naming the file and the cause, and exactly the files listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_support.h"

namespace {

// One row of the table: how strace breaks a call, the exact text pare must then print, and the
// kind of leftovers the switch in the loop below checks for.
struct Case {
  const char* name;
  std::vector<std::string> strace_args;
  std::string message;  // temporary file names shown as kTempKey
  // Files left besides what every case of the kind leaves (see below).
  enum Left {
    // Just the input under its name, bytes and mode intact: no backup and no temporary file.
    unchanged,
    minified_with_temp,
    minified_with_hidden,
    input_in_hidden,
  } left;
};

// The input is written in several calls and its output too, so a fault in
// the second write comes after bytes already reached the file.
const size_t kSize = 700000;

// The number of the first call `name` after the first call `after`.
std::string number_after(const std::vector<TracedCall>& calls, const std::string& after,
                         const std::string& name) {
  // `seen` stays set once `after` has been met, however many calls lie between. It is set before
  // `name` is compared, so passing the same name twice gives that very call.
  bool seen = false;
  for (const TracedCall& call : calls) {
    if (call.name == after) seen = true;
    if (seen && call.name == name) return std::to_string(call.number);
  }
  // strace counts calls from 1, so 0 stands for "not found".
  return "0";
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A clean run under strace comes first and gives the numbers of the calls to break; each case then
// runs pare afresh on the same input. This relies on pare making the same calls in the same order
// in both runs.
TEST(InjectedErrors, EachFailingCallLeavesTheDiskAsDocumented) {
  SKIP_WITHOUT_STRACE();
  const std::string input = busy_style_sheet(kSize);
  const std::string output = busy_style_sheet_minified(kSize);
  const std::string unchanged = "; site.css left unchanged\n";
  // Pass two starts by rewinding the temporary file: the writes and the
  // close after that are the output's.
  ScratchDir probe;
  write_file(probe / "site.css", input, 0640);
  const std::vector<TracedCall> calls = traced_calls(probe.path, {"site.css"}, "site.css");
  const std::string out_write = number_after(calls, "lseek", "write");
  // The next write after the output's first: if that was number 12, this is 13. kSize is large
  // enough for the output to need it.
  const std::string out_write_2 = std::to_string(std::stoi(out_write) + 1);
  const std::string out_close = number_after(calls, "lseek", "close");
  // The first read after the rewind. A result of 0 there looks like the end of the file, which is
  // how the early-end case cuts it short.
  const std::string temp_read = number_after(calls, "lseek", "read");
  // The output's open with no name, and the named one it falls back to.
  int out_open = 0;
  // There is no break, so the last unnamed open wins and an earlier one is passed over.
  for (const TracedCall& call : calls) {
    if (call.name == "openat" && call.text.find("O_TMPFILE") != std::string::npos)
      out_open = call.number;
  }
  // With the unnamed open as number 9 this gives "9..10", strace's form for a range. Both must
  // fail: with the first alone refused, pare would go on to the named file.
  const std::string out_opens = std::to_string(out_open) + ".." + std::to_string(out_open + 1);
  // Where hard links are refused, renameat2 call 1 swaps output and input, call 2 moves the input
  // to its backup name and call 3 swaps back. So when=2 still ends with the input in place, while
  // when=2..3 leaves it under the hidden name. For linkat, 1 is the backup and 2 the output's
  // name.
  const Case cases[] = {
      {"read error on the input",
       {"-P", "site.css", "-e", "trace=read", "-e", "inject=read:error=EIO:when=2"},
       "pare: site.css: read error: Input/output error" + unchanged,
       Case::unchanged},
      {"first write of the temporary file",
       {"-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=1"},
       "pare: tempCssJs*.dat: write error: No space left on device" + unchanged,
       Case::unchanged},
      {"third write of the temporary file",
       {"-e", "trace=write", "-e", "inject=write:error=EDQUOT:when=3"},
       "pare: tempCssJs*.dat: write error: Disk quota exceeded" + unchanged,
       Case::unchanged},
      {"backup refused (the first link, before the output's)",
       {"-e", "trace=linkat", "-e", "inject=linkat:error=EXDEV:when=1"},
       "pare: site.css.old: cannot create backup: Invalid cross-device link" + unchanged,
       Case::unchanged},
      {"output not put in place",
       {"-e", "trace=renameat2", "-e", "inject=renameat2:error=EXDEV"},
       "pare: site.css: cannot put the output in place: Invalid cross-device link" + unchanged,
       Case::unchanged},
      {"output not creatable, unnamed or named",
       {"-e", "trace=openat", "-e", "inject=openat:error=EACCES:when=" + out_opens},
       "pare: site.css: cannot create output: Permission denied" + unchanged,
       Case::unchanged},
      {"output not nameable",
       {"-e", "trace=linkat", "-e", "inject=linkat:error=EIO:when=2"},
       "pare: site.css: cannot create output: Input/output error" + unchanged,
       Case::unchanged},
      {"output mode not settable",
       {"-e", "trace=fchmod", "-e", "inject=fchmod:error=EPERM"},
       "pare: site.css: cannot create output: Operation not permitted" + unchanged,
       Case::unchanged},
      {"temporary file not rewound",
       {"-e", "trace=lseek", "-e", "inject=lseek:error=EIO"},
       "pare: tempCssJs*.dat: read error: Input/output error" + unchanged,
       Case::unchanged},
      {"temporary file ends early",
       {"-e", "trace=read", "-e", "inject=read:retval=0:when=" + temp_read},
       "pare: tempCssJs*.dat: changed or cut short while being read back" + unchanged,
       Case::unchanged},
      {"first write of the output",
       {"-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=" + out_write},
       "pare: site.css: write error: No space left on device" + unchanged,
       Case::unchanged},
      {"second write of the output",
       {"-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=" + out_write_2},
       "pare: site.css: write error: No space left on device" + unchanged,
       Case::unchanged},
      {"close of the output",
       {"-e", "trace=close", "-e", "inject=close:error=EIO:when=" + out_close},
       "pare: site.css: close error: Input/output error" + unchanged,
       Case::unchanged},
      {"hard links refused, the input swapped out not movable to the backup",
       {"-e", "trace=linkat,renameat2", "-e", "inject=linkat:error=EPERM:when=1", "-e",
        "inject=renameat2:error=EXDEV:when=2"},
       "pare: site.css.old: cannot create backup: Invalid cross-device link" + unchanged,
       Case::unchanged},
      {"hard links refused, the input swapped out neither moved nor swapped back",
       {"-e", "trace=linkat,renameat2", "-e", "inject=linkat:error=EPERM:when=1", "-e",
        "inject=renameat2:error=EXDEV:when=2..3"},
       "pare: site.css.old: cannot create backup: Invalid cross-device link; input kept in "
       ".tempCssJs*.dat\n",
       Case::input_in_hidden},
      {"second name of the input not removable after the swap",
       {"-e", "trace=unlinkat", "-e", "inject=unlinkat:error=EACCES"},
       "pare: .tempCssJs*.dat: cannot remove temporary file: Permission denied; site.css was "
       "minified\n",
       Case::minified_with_hidden},
      {"temporary file not removable",
       plus(without_unnamed_files(), {"-e", "inject=unlinkat:error=EACCES:when=2"}),
       "pare: tempCssJs*.dat: cannot remove temporary file: Permission denied; site.css was "
       "minified\n",
       Case::minified_with_temp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so leftovers of one fault cannot show up in the next
    // snapshot.
    ScratchDir dir;
    write_file(dir / "site.css", input, 0640);
    const RunResult r = run_pare({"site.css"}, under_strace(dir.path, c.strace_args));
    // Also 2 in the cases where site.css was minified and just a leftover could not be removed.
    EXPECT_EQ(r.exit_code, 2);
    // Temporary names may differ between runs and strace adds lines of its own; with both evened
    // out the whole text is compared, so an extra line fails too.
    EXPECT_EQ(mask_temp_names(without_strace_notes(r.err)), c.message);
    const Snapshot left = snapshot(dir.path);
    switch (c.left) {
      case Case::unchanged:
        // Compares the whole snapshot, so an extra file fails as surely as a changed byte or mode.
        EXPECT_EQ(left, (Snapshot{{"site.css", {input, 0640}}}));
        break;
      case Case::minified_with_temp:
        // The count rules out extra files. A wrong one leaves the test function at once, so the
        // cases after it do not run.
        ASSERT_EQ(left.size(), 3u);
        EXPECT_EQ(left.find("site.css")->second, (FileState{output, 0640}));
        EXPECT_EQ(left.find("site.css.old")->second, (FileState{input, 0640}));
        EXPECT_EQ(left.find(kTempKey)->second.mode, 0600u);
        break;
      case Case::input_in_hidden:
        // NAME holds the output, swapped in; the input, swapped out, could
        // neither be named NAME.old nor go back.
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(left.find("site.css")->second, (FileState{output, 0640}));
        EXPECT_EQ(left.find(kHiddenTempKey)->second, (FileState{input, 0640}));
        break;
      case Case::minified_with_hidden:
        // The input's second name, left beside its backup.
        ASSERT_EQ(left.size(), 3u);
        EXPECT_EQ(left.find("site.css")->second, (FileState{output, 0640}));
        EXPECT_EQ(left.find("site.css.old")->second, (FileState{input, 0640}));
        EXPECT_EQ(left.find(kHiddenTempKey)->second, (FileState{input, 0640}));
        break;
    }
  }
}

}  // namespace
