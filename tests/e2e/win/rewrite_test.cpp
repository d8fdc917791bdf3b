// pare.exe run in a scratch directory under Windows (or wine): exit code,
// message, and the exact bytes and set of files left on disk, on success and
// on each failure, in Windows' terms.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstdlib>
#include <string>

#include "e2e/e2e_support.h"

namespace {

using Files = std::set<std::string>;

const std::string kInput = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
const std::string kOutput = "a{color:red;}";
// Messages end as Windows ends a line of text.
const std::string kEol = "\r\n";

// The system's own text for `code`, as pare words a reason: one line, no
// closing period.
std::string system_text(DWORD code) {
  char text[512];
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, text, sizeof text, nullptr);
  std::string s(text, n);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

DWORD attributes(const std::string& path) {
  std::wstring w(path.begin(), path.end());
  return ::GetFileAttributesW(w.c_str());
}

TEST(WinRewrite, MinifiesInPlaceAndKeepsBackup) {
  for (const char* arg : {"site.css", ".\\site.css", "./site.css"}) {
    SCOPED_TRACE(arg);
    ScratchDir dir;
    write_file(dir / "site.css", kInput);
    const RunResult r = run_pare_in(dir.path, {arg});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(dir.path), (Files{"site.css", "site.css.old"}));
    EXPECT_EQ(read_file(dir / "site.css"), kOutput);
    EXPECT_EQ(read_file(dir / "site.css.old"), kInput);
    // Revealed: the output's hidden attribute was only for while it was written.
    EXPECT_EQ(attributes(dir / "site.css") & FILE_ATTRIBUTE_HIDDEN, 0u);
  }
}

// The temporary file goes in the current directory, the output beside NAME;
// neither is left in either.
TEST(WinRewrite, InputInAnotherDirectory) {
  for (const char* arg : {"..\\styles\\site.css", "../styles/site.css"}) {
    SCOPED_TRACE(arg);
    ScratchDir dir;
    ASSERT_TRUE(::CreateDirectoryA((dir / "work").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA((dir / "styles").c_str(), nullptr));
    write_file(dir / "styles/site.css", kInput);
    const RunResult r = run_pare_in(dir / "work", {arg});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(list_dir(dir / "work"), Files{});
    EXPECT_EQ(list_dir(dir / "styles"), (Files{"site.css", "site.css.old"}));
    EXPECT_EQ(read_file(dir / "styles/site.css"), kOutput);
  }
}

// A name outside ASCII goes to the system as UTF-16 and comes back in the
// message as the UTF-8 it was given as.
TEST(WinRewrite, NamesOutsideAscii) {
  ScratchDir dir;
  const std::string name = "caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.js";
  write_file(dir / name, "var  a = 1;\r\n");
  const RunResult r = run_pare_in(dir.path, {name});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(list_dir(dir.path), (Files{name, name + ".old"}));
  EXPECT_EQ(read_file(dir / name), "var a=1;");
}

TEST(WinRewrite, EmptyInputGivesEmptyOutput) {
  ScratchDir dir;
  write_file(dir / "empty.js", "");
  EXPECT_EQ(run_pare_in(dir.path, {"empty.js"}).exit_code, 0);
  EXPECT_EQ(list_dir(dir.path), (Files{"empty.js", "empty.js.old"}));
  EXPECT_EQ(read_file(dir / "empty.js"), "");
}

TEST(WinRewrite, MissingInput) {
  ScratchDir dir;
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "pare: site.css: " + system_text(ERROR_FILE_NOT_FOUND) + kEol);
  EXPECT_EQ(list_dir(dir.path), Files{});
}

TEST(WinRewrite, BackupNameTaken) {
  ScratchDir dir;
  write_file(dir / "site.css", kInput);
  write_file(dir / "site.css.old", "older");
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "pare: site.css.old: backup already exists; site.css left unchanged" + kEol);
  EXPECT_EQ(list_dir(dir.path), (Files{"site.css", "site.css.old"}));
  EXPECT_EQ(read_file(dir / "site.css"), kInput);
  EXPECT_EQ(read_file(dir / "site.css.old"), "older");
}

TEST(WinRewrite, DirectoryNamedLikeInput) {
  ScratchDir dir;
  ASSERT_TRUE(::CreateDirectoryA((dir / "site.css").c_str(), nullptr));
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "pare: site.css: not a regular file" + kEol);
  EXPECT_EQ(list_dir(dir.path), Files{"site.css"});
}

// A read-only input stays read-only, now holding the output; its backup is
// the input itself, under a second name.
TEST(WinRewrite, ReadOnlyInputKeepsItsAttribute) {
  ScratchDir dir;
  write_file(dir / "site.css", kInput);
  ASSERT_TRUE(::SetFileAttributesA((dir / "site.css").c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(list_dir(dir.path), (Files{"site.css", "site.css.old"}));
  EXPECT_EQ(read_file(dir / "site.css"), kOutput);
  EXPECT_EQ(read_file(dir / "site.css.old"), kInput);
  EXPECT_NE(attributes(dir / "site.css") & FILE_ATTRIBUTE_READONLY, 0u);
}

// Another program holding NAME open without sharing deletion: the output
// cannot replace it, and NAME is left as it was.
TEST(WinRewrite, InputHeldOpenByAnotherProgram) {
  ScratchDir dir;
  write_file(dir / "site.css", kInput);
  const std::wstring name = std::wstring(dir.path.begin(), dir.path.end()) + L"\\site.css";
  const HANDLE held = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  ::CloseHandle(held);
  if (r.exit_code == 0) {
    GTEST_SKIP() << "this system replaced a file another process holds without sharing deletion";
  }
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(starts_with(r.err, "pare: site.css: cannot put the output in place: ")) << r.err;
  EXPECT_EQ(read_file(dir / "site.css"), kInput);
  // The backup, a second name of the input, could not go either while held.
  const Files left = list_dir(dir.path);
  EXPECT_TRUE(left == Files{"site.css"} || left == (Files{"site.css", "site.css.old"}));
}

// Whether `link` is a symbolic link, as this system made it: wine reports
// success making one but makes none.
bool made_link(const std::string& link, const std::string& target, bool directory) {
  const std::wstring l(link.begin(), link.end());
  const std::wstring t(target.begin(), target.end());
  const DWORD flags =
      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (!::CreateSymbolicLinkW(l.c_str(), t.c_str(), flags)) return false;
  const DWORD a = ::GetFileAttributesW(l.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The user's own links are followed: a link at NAME becomes the backup, the
// file it pointed to unchanged; a link in the path leads to NAME's
// directory. Another user's links are tested where links can be given to
// another owner, which takes a privilege.
TEST(WinRewrite, OwnLinksFollowed) {
  ScratchDir dir;
  write_file(dir / "real.css", kInput);
  if (!made_link(dir / "site.css", "real.css", false)) {
    GTEST_SKIP() << "this system makes no symbolic links (wine 8 reports success and makes none)";
  }
  RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(list_dir(dir.path), (Files{"real.css", "site.css", "site.css.old"}));
  EXPECT_EQ(read_file(dir / "site.css"), kOutput);
  EXPECT_EQ(read_file(dir / "real.css"), kInput);
  EXPECT_NE(attributes(dir / "site.css.old") & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

  ASSERT_TRUE(::CreateDirectoryA((dir / "styles").c_str(), nullptr));
  write_file(dir / "styles/app.css", kInput);
  ASSERT_TRUE(made_link(dir / "web", "styles", true));
  r = run_pare_in(dir.path, {"web\\app.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(list_dir(dir / "styles"), (Files{"app.css", "app.css.old"}));
  EXPECT_EQ(read_file(dir / "styles/app.css"), kOutput);
}

// Gives the link `link` (itself, not its target) to the Users group, an
// owner pare does not trust; false where this run may not (it takes the
// restore privilege).
bool give_link_away(const std::string& link) {
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
    TOKEN_PRIVILEGES p{};
    p.PrivilegeCount = 1;
    p.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (::LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &p.Privileges[0].Luid)) {
      ::AdjustTokenPrivileges(token, FALSE, &p, 0, nullptr, nullptr);
    }
    ::CloseHandle(token);
  }
  const std::wstring l(link.begin(), link.end());
  const HANDLE h =
      ::CreateFileW(l.c_str(), WRITE_OWNER, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID users = nullptr;
  bool given = false;
  if (::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0,
                                 0, 0, 0, 0, &users)) {
    given = ::SetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users, nullptr,
                              nullptr, nullptr) == ERROR_SUCCESS;
    ::FreeSid(users);
  }
  ::CloseHandle(h);
  return given;
}

// Another user's link, at NAME or in its path, is refused before anything
// is read or made.
TEST(WinRewrite, AnotherUsersLinkRefused) {
  ScratchDir dir;
  write_file(dir / "real.css", kInput);
  if (!made_link(dir / "site.css", "real.css", false)) {
    GTEST_SKIP() << "this system makes no symbolic links (wine 8 reports success and makes none)";
  }
  if (!give_link_away(dir / "site.css")) {
    GTEST_SKIP() << "this run may not give a link to another owner (it takes SeRestorePrivilege)";
  }
  RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "pare: site.css: symbolic link owned by another user; site.css left unchanged" + kEol);
  EXPECT_EQ(list_dir(dir.path), (Files{"real.css", "site.css"}));
  EXPECT_EQ(read_file(dir / "real.css"), kInput);

  ASSERT_TRUE(::CreateDirectoryA((dir / "styles").c_str(), nullptr));
  write_file(dir / "styles/app.css", kInput);
  ASSERT_TRUE(made_link(dir / "web", "styles", true));
  ASSERT_TRUE(give_link_away(dir / "web"));
  r = run_pare_in(dir.path, {"web\\app.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "pare: web\\app.css: symbolic link owned by another user in the path; web\\app.css "
            "left unchanged" +
                kEol);
  EXPECT_EQ(list_dir(dir / "styles"), Files{"app.css"});
}

// From this size on the passes run side by side, pass two reading the
// temporary file through a handle of its own.
TEST(WinRewrite, LargeInputSideBySide) {
  ScratchDir dir;
  const std::string block = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
  std::string input;
  std::string expected;
  while (input.size() < (17u << 20)) {
    input += block;
    expected += kOutput;
  }
  write_file(dir / "big.css", input);
  const RunResult r = run_pare_in(dir.path, {"big.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(list_dir(dir.path), (Files{"big.css", "big.css.old"}));
  EXPECT_TRUE(read_file(dir / "big.css") == expected);
}

// The first byte of `path`, or empty where there is no such file.
std::string first_byte(const std::string& path) {
  const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  char c = 0;
  DWORD n = 0;
  const BOOL got = ::ReadFile(h, &c, 1, &n, nullptr);
  ::CloseHandle(h);
  return got && n == 1 ? std::string(1, c) : "";
}

// The disks tests/win/wine_disks.sh made (under the directory the test
// runner names in PARE_WINE_DISKS), as this system sees them: a folder to
// which a file name is joined with a backslash. Empty where none was made.
std::string wine_disk(const std::string& which) {
  const char* dir = std::getenv("PARE_WINE_DISKS");
  if (dir == nullptr || *dir == '\0') return "";
  const std::string root = std::string("Z:") + dir;
  const std::string path = root + "/" + which;
  if (attributes(path + "/.") == INVALID_FILE_ATTRIBUTES) return "";
  if (which == "full") {
    // By its own drive letter, where one was mapped.
    const std::string letter = first_byte(root + "/drive");
    if (!letter.empty() && attributes(letter + ":\\") != INVALID_FILE_ATTRIBUTES) {
      return letter + ":";
    }
  }
  return path;
}

// The reason a full disk gives: Windows' own text for it. Wine's C runtime
// turns it into another ("Invalid parameter"), so under wine any reason is
// taken.
bool full_disk_reason(const std::string& err, const std::string& before, const std::string& after) {
  const size_t at = err.find(before);
  if (at == std::string::npos || err.size() < at + before.size() + after.size()) return false;
  if (err.compare(err.size() - after.size(), after.size(), after) != 0) return false;
  const std::string reason =
      err.substr(at + before.size(), err.size() - after.size() - at - before.size());
  return under_wine() || reason == system_text(ERROR_DISK_FULL);
}

void full_disk_in_pass_one(const std::string& disk) {
  ScratchDir dir;
  const std::string input(200000, 'x');
  write_file(dir / "site.css", input);
  // The temporary file goes in the current directory: the small disk.
  const RunResult r = run_pare_in(disk + "\\", {dir / "site.css"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(starts_with(r.err, "pare: tempCssJs")) << r.err;
  EXPECT_TRUE(full_disk_reason(
      r.err, ".dat: write error: ", "; " + (dir / "site.css") + " left unchanged" + kEol))
      << r.err;
  EXPECT_EQ(list_dir(disk), Files{});
  EXPECT_EQ(list_dir(dir.path), Files{"site.css"});
  EXPECT_EQ(read_file(dir / "site.css"), input);
}

void full_disk_in_pass_two(const std::string& disk) {
  // Nothing in it shrinks, so the output needs as much room as the input.
  std::string input;
  while (input.size() < 40000)
    input += "abcdefghij";
  const std::string name = disk + "\\site.css";
  write_file(name, input);
  ScratchDir dir;
  const RunResult r = run_pare_in(dir.path, {name});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(starts_with(r.err, "pare: " + name + ": write error: ")) << r.err;
  EXPECT_TRUE(full_disk_reason(r.err, ": write error: ", "; " + name + " left unchanged" + kEol))
      << r.err;
  EXPECT_EQ(list_dir(disk), Files{"site.css"});
  EXPECT_EQ(read_file(name), input);
  EXPECT_EQ(list_dir(dir.path), Files{});
  ::DeleteFileA(name.c_str());
}

// A disk that fills up: in pass one (the temporary file in the current
// directory), then in pass two (the output beside NAME).
TEST(WinRewrite, FullDisk) {
  const std::string disk = wine_disk("full");
  if (disk.empty()) GTEST_SKIP() << "no small disk (tests/win/wine_disks.sh mounts one as root)";
  {
    SCOPED_TRACE("pass one");
    full_disk_in_pass_one(disk);
  }
  {
    SCOPED_TRACE("pass two");
    full_disk_in_pass_two(disk);
  }
}

TEST(WinRewrite, ReadOnlyOutputDirectory) {
  const std::string disk = wine_disk("ro");
  if (disk.empty())
    GTEST_SKIP() << "no read-only disk (tests/win/wine_disks.sh mounts one as root)";
  const std::string name = disk + "\\site.css";
  ScratchDir dir;
  const RunResult r = run_pare_in(dir.path, {name});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(starts_with(r.err, "pare: " + name + ": cannot create output: ")) << r.err;
  EXPECT_NE(r.err.find("; " + name + " left unchanged" + kEol), std::string::npos) << r.err;
  EXPECT_EQ(list_dir(disk), Files{"site.css"});
  EXPECT_EQ(read_file(name), kInput);
  EXPECT_EQ(list_dir(dir.path), Files{});
}

}  // namespace
