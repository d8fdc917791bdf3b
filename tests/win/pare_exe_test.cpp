#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/win/win_test_support.h"

namespace {

// pare.exe, built one directory above the tests.
std::wstring pare_exe() {
  wchar_t self[MAX_PATH];
  const DWORD len = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring exe(self, len);
  exe.erase(exe.find_last_of(L"\\/") + 1);
  return exe + L"..\\pare.exe";
}

// Runs pare.exe with `arg` in a fresh directory of its own, as Windows
// starts a program (a UTF-16 command line), and collects its stderr.
ProgramRun run_pare(const std::wstring& arg) {
  ProgramRun run;
  std::wstring dir;
  if (!make_temp_dir(L"pxe", dir)) {
    ADD_FAILURE() << "no temporary directory";
    return run;
  }
  const std::wstring exe = pare_exe();
  if (!run_program(exe, {arg}, dir, run)) return run;
  // A run refused for its name touches nothing: the directory is empty.
  EXPECT_TRUE(::RemoveDirectoryW(dir.c_str())) << "pare left files behind";
  return run;
}

// The length rule counts the UTF-8 bytes of the name Windows hands over in
// UTF-16: 123 e-acute and ".js" are 249 bytes, one more is too many.
TEST(PareExe, NameLengthCountsUtf8Bytes) {
  const ProgramRun too_long = run_pare(std::wstring(124, L'\u00e9') + L".js");
  EXPECT_EQ(too_long.exit_code, 1u);
  EXPECT_NE(too_long.err.find(": name longer than 249 bytes (251);"), std::string::npos)
      << too_long.err;
  EXPECT_NE(too_long.err.find("usage: pare FILE.css|FILE.js"), std::string::npos) << too_long.err;

  // Taken, and reported by its UTF-8 name: there is no such file.
  std::string name;
  for (int i = 0; i < 123; ++i)
    name += "\xc3\xa9";
  name += ".js";
  const ProgramRun taken = run_pare(std::wstring(123, L'\u00e9') + L".js");
  EXPECT_EQ(taken.exit_code, 2u);
  EXPECT_EQ(taken.err.find("pare: " + name + ": "), 0u) << taken.err;
}

TEST(PareExe, UsageForAnythingButOneStyleSheetOrScript) {
  const ProgramRun run = run_pare(L"notes.txt");
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err.find("pare: notes.txt: name must end in .css or .js"), 0u) << run.err;
  EXPECT_NE(run.err.find("usage: pare FILE.css|FILE.js"), std::string::npos) << run.err;
}

// Arguments as Windows hands them over: a name of any length is judged
// whole, extra arguments are all counted and stop nothing, and a name that
// is not valid Unicode is a usage error that says so.
TEST(PareExe, ArgumentsTakenWhole) {
  const ProgramRun long_name = run_pare(std::wstring(596, L'a') + L".css");
  EXPECT_EQ(long_name.exit_code, 1u);
  EXPECT_NE(long_name.err.find(": name longer than 249 bytes (600);"), std::string::npos)
      << long_name.err;

  const std::wstring lone = std::wstring(L"x") + wchar_t(0xdc00) + L".css";
  const ProgramRun not_unicode = run_pare(lone);
  EXPECT_EQ(not_unicode.exit_code, 1u);
  EXPECT_EQ(not_unicode.err.find("pare: x\xef\xbf\xbd.css: name is not valid Unicode"), 0u)
      << not_unicode.err;
  EXPECT_NE(not_unicode.err.find("usage: pare FILE.css|FILE.js"), std::string::npos);

  std::wstring dir;
  ASSERT_TRUE(make_temp_dir(L"pex", dir));
  ASSERT_TRUE(write_whole_file(dir + L"\\site.css", "a {  b: c; }\n"));
  std::vector<std::wstring> args = {L"site.css"};
  for (int i = 0; i < 8; ++i)
    args.push_back(L"extra" + std::to_wstring(i));
  args.push_back(lone);
  ProgramRun run;
  ASSERT_TRUE(run_program(pare_exe(), args, dir, run));
  std::string out;
  EXPECT_TRUE(read_whole_file(dir + L"\\site.css", out));
  remove_tree(dir);
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(run.err, "pare: 9 more arguments ignored: one file per run (with xargs, use -n1)\r\n");
  EXPECT_EQ(out, "a{b:c;}");
}

}  // namespace
