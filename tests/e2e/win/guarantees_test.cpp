// What pare.exe keeps on Windows, run as Windows runs a program: a save
// that lands during a run is never lost, a killed run leaves no partial
// output, every form of path works, and names the system takes for
// something other than a file are refused before any work.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"
#include "support/win/win_test_support.h"

namespace {

using Files = std::set<std::string>;

const std::string kInput = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
const std::string kOutput = "a{color:red;}";
const std::string kSaved = "b { saved: 1 }\r\n";
const std::string kSavedMinified = "b{saved:1}";

// Another program saves NAME as editors do, writing a new file and renaming
// it over NAME, at a different moment of each run: wherever it lands, it is
// what NAME holds afterwards (or, landed before pare read NAME, it was the
// input: NAME.old holds it), and nothing else is left beside it.
TEST(WinGuarantees, ASaveLandingDuringARunIsNeverLost) {
  // The moments are spread over a run as long as one takes here: a loaded
  // machine starts a program slowly, and a save due before pare reads NAME
  // tests nothing.
  DWORD step = 4;
  {
    ScratchDir dir;
    write_file(dir / "site.css", kInput);
    const ULONGLONG start = ::GetTickCount64();
    run_pare_in(dir.path, {"site.css"});
    step = std::max<DWORD>(step, static_cast<DWORD>(::GetTickCount64() - start) / 20);
  }
  int landed = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    write_file(dir / "site.css", kInput);
    write_file(dir / "save.tmp", kSaved);
    std::atomic<bool> moved{false};
    std::thread saver([&] {
      ::Sleep(static_cast<DWORD>(round) * step);
      moved = ::MoveFileExW(wide(dir / "save.tmp").c_str(), wide(dir / "site.css").c_str(),
                            MOVEFILE_REPLACE_EXISTING) != 0;
    });
    const RunResult r = run_pare_in(dir.path, {"site.css"});
    saver.join();
    const Files left = list_dir(dir.path);
    if (moved) {
      const std::string now = read_file(dir / "site.css");
      if (now == kSavedMinified) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(dir / "site.css.old"), kSaved);
        continue;
      }
      ++landed;
      EXPECT_EQ(now, kSaved) << r.err;
      EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 2) << r.err;
      EXPECT_TRUE(left == Files{"site.css"} || left == (Files{"site.css", "site.css.old"}))
          << r.err;
      if (left.count("site.css.old")) {
        EXPECT_EQ(read_file(dir / "site.css.old"), kInput);
      }
    } else {
      // The save could not land (NAME was held): the run's own result.
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(read_file(dir / "site.css"), kOutput);
    }
  }
  EXPECT_GT(landed, 0) << "no save landed during any run";
}

// Whether `dir` holds a file with bytes in it whose name starts with
// `prefix`.
bool holds_bytes_under(const std::string& dir, const std::string& prefix) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(wide(dir + "\\" + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool any = false;
  do {
    any = any || found.nFileSizeLow != 0 || found.nFileSizeHigh != 0;
  } while (!any && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return any;
}

// Starts pare.exe on `name` in `cwd` and ends it as soon as its output,
// hidden beside NAME, holds bytes; false where it had ended before.
bool kill_while_writing(const std::string& cwd, const std::string& name) {
  std::wstring command = L"\"" + wide(pare_binary()) + L"\" \"" + wide(name) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring where = wide(cwd);
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        where.c_str(), &startup, &process)) {
    ADD_FAILURE() << "cannot start pare: error " << ::GetLastError();
    return false;
  }
  bool ended = false;
  while (!(ended = ::WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) &&
         !holds_bytes_under(cwd, ".tempCssJs")) {
  }
  if (!ended) ::TerminateProcess(process.hProcess, 9);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return !ended;
}

// Killed while it writes the output of a large input: NAME holds the input,
// whole, and no scratch file is left, the output's included (it is marked
// for deletion until it is complete).
TEST(WinGuarantees, AKilledRunLeavesNoPartialOutput) {
  const std::string block = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
  std::string input;
  while (input.size() < (48u << 20))
    input += block;
  int killed = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    write_file(dir / "big.css", input);
    if (!kill_while_writing(dir.path, "big.css")) continue;
    ++killed;
    EXPECT_EQ(list_dir(dir.path), Files{"big.css"});
    EXPECT_TRUE(read_file(dir / "big.css") == input);
  }
  EXPECT_GT(killed, 0) << "every run ended before it could be killed";
}

// While pare reads NAME no one may write to it, move or remove it: a
// program that holds NAME open for writing makes the run fail, saying so,
// and a save renamed over NAME while the passes run is refused (it would be
// lost to NAME.old otherwise, or land unseen).
TEST(WinGuarantees, NoOneChangesTheInputWhileItIsRead) {
  {
    ScratchDir dir;
    write_file(dir / "site.css", kInput);
    const HANDLE writer = ::CreateFileW(wide(dir / "site.css").c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const RunResult r = run_pare_in(dir.path, {"site.css"});
    ::CloseHandle(writer);
    EXPECT_EQ(r.exit_code, 2);
    char text[512];
    const DWORD n =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         ERROR_SHARING_VIOLATION, 0, text, sizeof text, nullptr);
    std::string why(text, n);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.'))
      why.pop_back();
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_EQ(list_dir(dir.path), Files{"site.css"});
  }
  const std::string block = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
  std::string input;
  std::string output;
  while (input.size() < (48u << 20)) {
    input += block;
    output += kOutput;
  }
  ScratchDir dir;
  write_file(dir / "big.css", input);
  write_file(dir / "save.tmp", kSaved);
  std::wstring command = L"\"" + wide(pare_binary()) + L"\" big.css";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, wide(dir.path).c_str(), &startup, &process));
  bool ended = false;
  while (!(ended = ::WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) &&
         !holds_bytes_under(dir.path, ".tempCssJs")) {
  }
  const bool saved = ::MoveFileExW(wide(dir / "save.tmp").c_str(), wide(dir / "big.css").c_str(),
                                   MOVEFILE_REPLACE_EXISTING) != 0;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  if (ended) GTEST_SKIP() << "the run ended before a save could be tried";
  EXPECT_FALSE(saved);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(read_file(dir / "big.css") == output);
  EXPECT_EQ(list_dir(dir.path), (Files{"big.css", "big.css.old", "save.tmp"}));
}

// NAME as a full path in each form Windows takes: a drive's, "\\?\" and
// "\\.\" before it.
TEST(WinGuarantees, EveryPathFormWorks) {
  for (const char* prefix : {"", "\\\\?\\", "\\\\.\\"}) {
    SCOPED_TRACE(prefix);
    ScratchDir dir;
    write_file(dir / "site.css", kInput);
    wchar_t full[MAX_PATH];
    ASSERT_GT(::GetFullPathNameW(wide(dir.path).c_str(), MAX_PATH, full, nullptr), 0u);
    const std::string name = prefix + utf8(full) + "\\site.css";
    const RunResult r = run_pare_in(dir.path, {name});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(list_dir(dir.path), (Files{"site.css", "site.css.old"}));
    EXPECT_EQ(read_file(dir / "site.css"), kOutput);
  }
}

// A file whose full path is past 260 characters, which pare.exe's manifest
// asks the system to take (where it is enabled; wine takes it always).
TEST(WinGuarantees, LongPathWorks) {
  ScratchDir dir;
  // pare runs in a folder whose own path is short enough to start a
  // program in, given a name short enough for the length rule.
  const std::string cwd = dir.path + "\\" + std::string(120, 'c');
  ASSERT_TRUE(::CreateDirectoryW(wide(cwd).c_str(), nullptr));
  std::string path = cwd;
  std::string relative;
  for (int i = 0; i < 4; ++i) {
    const std::string part = std::string(50, 'd') + std::to_string(i);
    path += "\\" + part;
    relative += part + "\\";
    ASSERT_TRUE(::CreateDirectoryW(wide(path).c_str(), nullptr));
  }
  ASSERT_GT(path.size(), 300u);
  write_file(path + "\\site.css", kInput);
  const RunResult r = run_pare_in(cwd, {relative + "site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(path + "\\site.css"), kOutput);
  EXPECT_EQ(list_dir(path), (Files{"site.css", "site.css.old"}));
}

// Names the system takes for a device, or for a stream of a file, are
// refused before anything is made, saying which.
TEST(WinGuarantees, NamesThatAreNotFilesAreRefused) {
  const struct {
    const char* name;
    const char* what;
  } cases[] = {
      {"NUL.css", "a device"},
      {"CON.js", "a device"},
      {"com1.css", "a device"},
      {"LPT9 .js", "a device"},
      {"site.css:x.js", "a stream of a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "site.css", kInput);
    const RunResult r = run_pare_in(dir.path, {c.name});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err,
              std::string("pare: ") + c.name + ": not the name of a file (" + c.what + ")\r\n");
    EXPECT_EQ(list_dir(dir.path), Files{"site.css"});
    EXPECT_EQ(read_file(dir / "site.css"), kInput);
  }
}

}  // namespace
