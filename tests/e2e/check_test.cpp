// pare-check run as a program over files in a scratch directory: its exact
// lines, its exit code, its messages, and the files left as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/e2e_support.h"

namespace {

struct CheckRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `pare-check ARGS` (a shell word list) in `dir`.
CheckRun run_check(const ScratchDir& dir, const std::string& args) {
  const std::string command = "cd '" + dir.path + "' && " + emulator_command() +
                              PARE_CHECK_BINARY " " + args + " >.out 2>.err";
  CheckRun r;
  r.exit_code = shell(command);
  r.out = read_file(dir / ".out");
  r.err = read_file(dir / ".err");
  return r;
}

const std::string kScript =
    "var rprotocol = /^\\/\\//,\n"
    "  msg = \"Syntax error, unrecognized expression: \";\n"
    "function f() {\n"
    "  return a / b;\n"
    "}\n";
const std::string kSheet =
    ".was-validated :valid ~ .feedback {\r\n"
    "  margin: 0 auto; /* a comment */\r\n"
    "}\r\n";

TEST(Check, ReportsEachPlaceAndLeavesTheFiles) {
  ScratchDir dir;
  write_file(dir / "site.js", kScript);
  write_file(dir / "site.css", kSheet);
  write_file(dir / "clean.css", "a { color: red; }\n");
  const CheckRun r = run_check(dir, "site.js site.css clean.css");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "site.js:1:17: `//` inside a regular expression would cut the rest of the line: "
            "/^\\/\\//\n"
            "site.css:1:16: the space before `:` in a selector would go: `.was-validated :valid` "
            "becomes `.was-validated:valid`\n");
  EXPECT_EQ(read_file(dir / "site.js"), kScript);
  EXPECT_EQ(read_file(dir / "site.css"), kSheet);
  EXPECT_EQ(list_dir(dir.path),
            (std::set<std::string>{".err", ".out", "clean.css", "site.css", "site.js"}));
}

TEST(Check, CleanFilesPrintNothing) {
  ScratchDir dir;
  write_file(dir / "clean.js", "var a = 'http://x' ; // note\nx = a / b / c;\n");
  write_file(dir / "empty.css", "");
  const CheckRun r = run_check(dir, "clean.js empty.css");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(Check, ManyPlacesAreCounted) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += "s = 'a  b';\n";
  write_file(dir / "many.js", text);
  const CheckRun r = run_check(dir, "many.js");
  EXPECT_EQ(r.exit_code, 1);
  std::string want;
  for (int i = 1; i <= 5; ++i) {
    want += "many.js:" + std::to_string(i) + ":5: a space inside a string would go: 'a  b'\n";
  }
  want += "many.js: 3 more places\n";
  EXPECT_EQ(r.out, want);
}

// A file many windows and queues long: every place found, in order.
TEST(Check, LargeFile) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += i % 10 == 9 ? "s = 'a  b';\n" : "x = a / b; // c\n";
  write_file(dir / "large.js", text);
  const CheckRun r = run_check(dir, "large.js");
  EXPECT_EQ(r.exit_code, 1);
  std::string want;
  for (int line = 10; line <= 50; line += 10) {
    want += "large.js:" + std::to_string(line) + ":5: a space inside a string would go: 'a  b'\n";
  }
  want += "large.js: 9995 more places\n";
  EXPECT_EQ(r.out, want);
}

// A read that fails, at the start or part way, on both sides that read the
// file (the side that lexes it as it is and the side that runs pare's
// passes, each on a thread of its own for a file this large where the
// processors allow: strace counts each thread's calls): exit 2 with the
// reason, never a hang or a verdict.
TEST(Check, ReadFailsPartWay) {
  if (!program_exists("strace")) GTEST_SKIP() << "strace is not installed";
  if (!std::string(emulator_command()).empty()) GTEST_SKIP() << "strace under an emulator";
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += "x = a / b; // c\n";
  write_file(dir / "large.js", text);
  for (const char* when : {"1", "2", "5"}) {
    SCOPED_TRACE(when);
    // Only the reads of the file (-P): a dynamic loader reads with pread too.
    const std::string strace = "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -P '" +
                               (dir / "large.js") +
                               "' -e trace=pread64 -e inject=pread64:error=EIO:when=" + when + " ";
    const int code =
        shell("cd '" + dir.path + "' && " + strace + PARE_CHECK_BINARY + " large.js >.out 2>.err");
    EXPECT_EQ(code, 2);
    EXPECT_EQ(read_file(dir / ".err"), "pare-check: large.js: read error: Input/output error\n");
  }
}

// pare reads no further than a Ctrl-Z: what follows it is a place, unless
// the Ctrl-Z is the file's last byte.
TEST(Check, TextAfterCtrlZ) {
  ScratchDir dir;
  write_file(dir / "cut.js",
             "a = 1;\r\nb = 2;\x1a"
             "c = 3;\n");
  write_file(dir / "ends.js", "a = 1;\x1a");
  CheckRun r = run_check(dir, "cut.js");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "cut.js:2:7: a Ctrl-Z ends the text here: what follows it would go\n");
  r = run_check(dir, "ends.js");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

// Files that cannot be checked: exit 2 and a line on stderr each, the
// others still checked; a file of NUL bytes gets a verdict.
TEST(Check, BadInput) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "folder.css").c_str(), 0755), 0);
  write_file(dir / "zeros.css", std::string(100000, '\0'));
  write_file(dir / "zeros.js", std::string(1000, '\0'));
  write_file(dir / "site.js", kScript);
  CheckRun r = run_check(dir, "missing.js folder.css a.js STYLE.CSS zeros.css site.js");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "pare-check: missing.js: No such file or directory\n"
            "pare-check: folder.css: not a regular file\n"
            "pare-check: a.js: name shorter than 6 bytes; ./a.js names the same file\n"
            "pare-check: STYLE.CSS: name must end in .css or .js (case matters)\n");
  EXPECT_EQ(r.out.substr(0, 8), "site.js:");
  r = run_check(dir, "zeros.js");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.substr(r.out.size() - 26), "zeros.js: 995 more places\n");
  r = run_check(dir, "");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "usage: pare-check FILE.css|FILE.js...\n");
}

}  // namespace
