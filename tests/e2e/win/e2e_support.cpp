// The end-to-end helpers of e2e_support.h on Windows: pare.exe started as
// Windows starts a program, in a fresh directory, and the files it left
// read back through the system's own calls. Names are UTF-8 here, as in
// the tests, and UTF-16 to the system.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

std::wstring wide(const std::string& utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

std::string utf8(const std::wstring& w) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

// One argument of a command line as the C runtime splits it again: quoted,
// with the backslashes before a quote doubled.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

const char* pare_binary() {
  return PARE_BINARY;
}

const char* emulator_command() {
  return "";
}

ScratchDir::ScratchDir() {
  wchar_t base[MAX_PATH];
  wchar_t dir[MAX_PATH];
  if (::GetTempPathW(MAX_PATH, base) == 0 || ::GetTempFileNameW(base, L"pe2", 0, dir) == 0) {
    ADD_FAILURE() << "no temporary directory";
    return;
  }
  ::DeleteFileW(dir);
  if (!::CreateDirectoryW(dir, nullptr)) ADD_FAILURE() << "CreateDirectoryW: " << ::GetLastError();
  path = utf8(dir);
}

namespace {

void remove_tree(const std::wstring& dir) {
  WIN32_FIND_DATAW found;
  const HANDLE h = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = dir + L"\\" + name;
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(path);
      } else {
        ::DeleteFileW(path.c_str());
      }
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
  }
  ::RemoveDirectoryW(dir.c_str());
}

}  // namespace

ScratchDir::~ScratchDir() {
  if (!path.empty()) remove_tree(wide(path));
}

RunResult run_pare(const std::vector<std::string>& args, const RunOptions& options) {
  RunResult run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::wstring command;
  append_quoted(command, wide(pare_binary()));
  for (const std::string& arg : args) {
    command += L' ';
    append_quoted(command, wide(arg));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  const std::wstring cwd = wide(options.cwd);
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  ::CloseHandle(write_end);  // the end of its output is seen
  if (!started) {
    ADD_FAILURE() << "cannot start pare.exe: error " << ::GetLastError();
    ::CloseHandle(read_end);
    return run;
  }
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0)
    run.err.append(buf, n);
  ::CloseHandle(read_end);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  run.exit_code = static_cast<int>(code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  return run;
}

RunResult run_pare_in(const std::string& cwd, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = cwd;
  return run_pare(args, options);
}

void write_file(const std::string& path, const std::string& content, mode_t) {
  const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path << ": error " << ::GetLastError();
  DWORD n = 0;
  const BOOL written =
      ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &n, nullptr);
  ::CloseHandle(h);
  ASSERT_TRUE(written && n == content.size()) << path;
}

std::string read_file(const std::string& path) {
  std::string out;
  const HANDLE h =
      ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << path << ": error " << ::GetLastError();
    return out;
  }
  std::vector<char> buf(1 << 16);
  DWORD n = 0;
  while (::ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr) && n > 0)
    out.append(buf.data(), n);
  ::CloseHandle(h);
  return out;
}

std::set<std::string> list_dir(const std::string& dir) {
  std::set<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE h = ::FindFirstFileW((wide(dir) + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(utf8(name));
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return names;
}
