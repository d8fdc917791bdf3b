#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "io/win/unique_handle.h"

namespace {

struct PareRun {
  DWORD exit_code = 0;
  std::string err;  // stderr, as the bytes pare wrote
};

// Runs pare.exe with `arg` in a fresh directory of its own, as Windows
// starts a program (a UTF-16 command line), and collects its stderr.
PareRun run_pare(const std::wstring& arg) {
  PareRun run;
  wchar_t base[MAX_PATH];
  wchar_t dir[MAX_PATH];
  if (::GetTempPathW(MAX_PATH, base) == 0 || ::GetTempFileNameW(base, L"pxe", 0, dir) == 0) {
    ADD_FAILURE() << "no temporary directory";
    return run;
  }
  ::DeleteFileW(dir);
  ::CreateDirectoryW(dir, nullptr);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  UniqueHandle reader(read_end);
  UniqueHandle writer(write_end);
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  // pare.exe is built one directory above the tests.
  wchar_t self[MAX_PATH];
  const DWORD len = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring exe(self, len);
  exe.erase(exe.find_last_of(L"\\/") + 1);
  exe += L"..\\pare.exe";
  std::wstring command = L"\"" + exe + L"\" \"" + arg + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir, &startup,
                        &process)) {
    ADD_FAILURE() << "cannot start pare.exe: error " << ::GetLastError();
    return run;
  }
  writer.reset(INVALID_HANDLE_VALUE);  // the end of its output is seen
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(reader.get(), buf, sizeof buf, &n, nullptr) && n > 0)
    run.err.append(buf, n);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::GetExitCodeProcess(process.hProcess, &run.exit_code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  // A run refused for its name touches nothing: the directory is empty.
  EXPECT_TRUE(::RemoveDirectoryW(dir)) << "pare left files behind";
  return run;
}

// The length rule counts the UTF-8 bytes of the name Windows hands over in
// UTF-16: 123 e-acute and ".js" are 249 bytes, one more is too many.
TEST(PareExe, NameLengthCountsUtf8Bytes) {
  const PareRun too_long = run_pare(std::wstring(124, L'\u00e9') + L".js");
  EXPECT_EQ(too_long.exit_code, 1u);
  EXPECT_NE(too_long.err.find(": name longer than 249 bytes (251);"), std::string::npos)
      << too_long.err;
  EXPECT_NE(too_long.err.find("usage: pare FILE.css|FILE.js"), std::string::npos) << too_long.err;

  // Taken, and reported by its UTF-8 name: there is no such file.
  std::string name;
  for (int i = 0; i < 123; ++i)
    name += "\xc3\xa9";
  name += ".js";
  const PareRun taken = run_pare(std::wstring(123, L'\u00e9') + L".js");
  EXPECT_EQ(taken.exit_code, 2u);
  EXPECT_EQ(taken.err.find("pare: " + name + ": "), 0u) << taken.err;
}

TEST(PareExe, UsageForAnythingButOneStyleSheetOrScript) {
  const PareRun run = run_pare(L"notes.txt");
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err.find("pare: notes.txt: name must end in .css or .js"), 0u) << run.err;
  EXPECT_NE(run.err.find("usage: pare FILE.css|FILE.js"), std::string::npos) << run.err;
}

}  // namespace
