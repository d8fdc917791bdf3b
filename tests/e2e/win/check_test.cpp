// pare-check.exe started as Windows starts a program: the lines and exit
// codes it gives elsewhere, the files left as they were, and names the
// system takes for something other than a file refused as pare refuses them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/win/win_test_support.h"

namespace {

// Runs pare-check with `args` in `dir`; stdout and stderr share one pipe.
ProgramRun run_check(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::vector<std::wstring> wide_args;
  for (const std::string& arg : args)
    wide_args.push_back(wide(arg));
  ProgramRun run;
  run_program(wide(PARE_CHECK_BINARY), wide_args, wide(dir.path), run);
  return run;
}

// Windows files most often end their lines in CR LF; the columns count the
// bytes of the line as elsewhere.
const std::string kScript =
    "var rprotocol = /^\\/\\//,\r\n"
    "  msg = \"Syntax error, unrecognized expression: \";\r\n"
    "function f() {\r\n"
    "  return a / b;\r\n"
    "}\r\n";
const std::string kSheet =
    ".was-validated :valid ~ .feedback {\r\n"
    "  margin: 0 auto; /* a comment */\r\n"
    "}\r\n";

TEST(CheckExe, ReportsEachPlaceAndLeavesTheFiles) {
  ScratchDir dir;
  write_file(dir / "site.js", kScript);
  write_file(dir / "site.css", kSheet);
  write_file(dir / "clean.css", "a { color: red; }\r\n");
  const ProgramRun r = run_check(dir, {"site.js", "site.css", "clean.css"});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(r.err,
            "site.js:1:17: `//` inside a regular expression would cut the rest of the line: "
            "/^\\/\\//\r\n"
            "site.css:1:16: the space before `:` in a selector would go: `.was-validated :valid` "
            "becomes `.was-validated:valid`\r\n");
  EXPECT_EQ(read_file(dir / "site.js"), kScript);
  EXPECT_EQ(read_file(dir / "site.css"), kSheet);
  EXPECT_EQ(list_dir(dir.path), (std::set<std::string>{"clean.css", "site.css", "site.js"}));
}

// A file large enough for the passes' side to run on a thread of its own:
// the same lines as on one thread.
TEST(CheckExe, LargeFile) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += i % 10 == 9 ? "s = 'a  b';\r\n" : "x = a / b; // c\r\n";
  write_file(dir / "large.js", text);
  const ProgramRun r = run_check(dir, {"large.js"});
  EXPECT_EQ(r.exit_code, 1u);
  std::string want;
  for (int line = 10; line <= 50; line += 10) {
    want += "large.js:" + std::to_string(line) + ":5: a space inside a string would go: 'a  b'\r\n";
  }
  want += "large.js: 9995 more places\r\n";
  EXPECT_EQ(r.err, want);
}

TEST(CheckExe, FilesThatCannotBeChecked) {
  ScratchDir dir;
  write_file(dir / "clean.js", "x = a / b / c;\r\n");
  const ProgramRun r = run_check(dir, {"missing.js", "NUL.css", "site.css:x.js", "clean.js"});
  EXPECT_EQ(r.exit_code, 2u);
  // The first line ends in the system's own words, which differ by
  // version and language.
  const size_t first_end = r.err.find("\r\n") + 2;
  EXPECT_EQ(r.err.find("pare-check: missing.js: "), 0u) << r.err;
  EXPECT_EQ(r.err.substr(first_end),
            "pare-check: NUL.css: not the name of a file (a device)\r\n"
            "pare-check: site.css:x.js: not the name of a file (a stream of a file)\r\n");
  EXPECT_EQ(list_dir(dir.path), (std::set<std::string>{"clean.js"}));
}

}  // namespace
