// What pare.exe keeps on Windows, run as Windows runs a program: a save
// that lands during a run is never lost, a killed run leaves no partial
// output, every form of path works, and names the system takes for
// something other than a file are refused before any work.
#include <gtest/gtest.h>
#include <windows.h>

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
  int landed = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    write_file(dir / "site.css", kInput);
    write_file(dir / "save.tmp", kSaved);
    std::atomic<bool> moved{false};
    std::thread saver([&] {
      ::Sleep(static_cast<DWORD>(round * 4));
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

// Starts pare.exe on `name` in `cwd` and ends it after `ms` milliseconds;
// false where it had ended before.
bool run_and_kill(const std::string& cwd, const std::string& name, DWORD ms) {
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
  const bool ended = ::WaitForSingleObject(process.hProcess, ms) == WAIT_OBJECT_0;
  if (!ended) ::TerminateProcess(process.hProcess, 9);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return !ended;
}

// Killed at different moments of a large run: NAME holds the input or the
// output, whole, and no scratch file is left, the output's included (it is
// marked for deletion until it is complete).
TEST(WinGuarantees, AKilledRunLeavesNoPartialOutput) {
  const std::string block = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";
  std::string input;
  std::string output;
  while (input.size() < (48u << 20)) {
    input += block;
    output += kOutput;
  }
  int killed = 0;
  for (const DWORD ms : {150u, 400u, 800u, 1500u}) {
    SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
    ScratchDir dir;
    write_file(dir / "big.css", input);
    killed += run_and_kill(dir.path, "big.css", ms);
    const Files left = list_dir(dir.path);
    for (const std::string& name : left) {
      EXPECT_TRUE(name == "big.css" || name == "big.css.old") << name << " left";
    }
    const std::string now = read_file(dir / "big.css");
    EXPECT_TRUE(now == input || now == output) << now.size() << " bytes under NAME";
  }
  EXPECT_GT(killed, 0) << "every run ended before it could be killed";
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
