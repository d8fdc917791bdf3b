// Single calls made to fail under strace: each failure gives exit 2, one line
// naming the file and the cause, and exactly the files listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_support.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> strace_args;
  std::string message;  // temporary file names shown as kTempKey
  // Files left besides what every case of the kind leaves (see below).
  enum Left { unchanged, minified_with_temp, input_in_backup } left;
};

// The input is written in several calls and its output too, so a fault in
// the second write comes after bytes already reached the file.
const size_t kSize = 700000;

TEST(InjectedErrors, EachFailingCallLeavesTheDiskAsDocumented) {
  SKIP_WITHOUT_STRACE();
  const std::string input = busy_style_sheet(kSize);
  const std::string output = busy_style_sheet_minified(kSize);
  const std::string unchanged = "; site.css left unchanged\n";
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
      {"backup move refused",
       {"-e", "trace=renameat2", "-e", "inject=renameat2:error=EXDEV"},
       "pare: site.css.old: cannot create backup: Invalid cross-device link" + unchanged,
       Case::unchanged},
      {"output not creatable",
       {"-P", "site.css", "-e", "trace=openat", "-e", "inject=openat:error=EACCES:when=2"},
       "pare: site.css: cannot create output: Permission denied" + unchanged,
       Case::unchanged},
      {"output mode not settable",
       {"-e", "trace=fchmod", "-e", "inject=fchmod:error=EPERM"},
       "pare: site.css: cannot create output: Operation not permitted" + unchanged,
       Case::unchanged},
      {"temporary file not rewound",
       {"-e", "trace=lseek", "-e", "inject=lseek:error=EIO"},
       "pare: tempCssJs*.dat: read error: Input/output error" + unchanged,
       Case::unchanged},
      {"first write of the output, named file only",
       {"-P", "site.css", "-e", "trace=write", "-e", "inject=write:error=ENOSPC"},
       "pare: site.css: write error: No space left on device" + unchanged,
       Case::unchanged},
      {"second write of the output, named file only",
       {"-P", "site.css", "-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=2"},
       "pare: site.css: write error: No space left on device" + unchanged,
       Case::unchanged},
      {"close of the output (the input's close fails first, harmlessly)",
       {"-P", "site.css", "-e", "trace=close", "-e", "inject=close:error=EIO"},
       "pare: site.css: close error: Input/output error" + unchanged,
       Case::unchanged},
      {"output write fails and so does the move back",
       {"-P", "site.css", "-P", "site.css.old", "-e", "trace=write,renameat2", "-e",
        "inject=write:error=ENOSPC", "-e", "inject=renameat2:error=EXDEV:when=2"},
       "pare: site.css: write error: No space left on device; input kept in site.css.old\n",
       Case::input_in_backup},
      {"temporary file not removable",
       {"-e", "trace=unlink,unlinkat", "-e", "inject=unlink,unlinkat:error=EACCES"},
       "pare: tempCssJs*.dat: cannot remove temporary file: Permission denied; site.css was "
       "minified\n",
       Case::minified_with_temp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "site.css", input, 0640);
    const RunResult r = run_pare({"site.css"}, under_strace(dir.path, c.strace_args));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(mask_temp_names(without_strace_notes(r.err)), c.message);
    const Snapshot left = snapshot(dir.path);
    switch (c.left) {
      case Case::unchanged:
        EXPECT_EQ(left, (Snapshot{{"site.css", {input, 0640}}}));
        break;
      case Case::input_in_backup:
        EXPECT_EQ(left, (Snapshot{{"site.css.old", {input, 0640}}}));
        break;
      case Case::minified_with_temp:
        ASSERT_EQ(left.size(), 3u);
        EXPECT_EQ(left.find("site.css")->second, (FileState{output, 0640}));
        EXPECT_EQ(left.find("site.css.old")->second, (FileState{input, 0640}));
        EXPECT_EQ(left.find(kTempKey)->second.mode, 0600u);
        break;
    }
  }
}

}  // namespace
