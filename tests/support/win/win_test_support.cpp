#include "support/win/win_test_support.h"

#include <gtest/gtest.h>

namespace {

// One argument of a command line as the C runtime splits it again: quoted,
// with the backslashes before a quote doubled.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  line += L'"';
  // Backslashes are counted, not written, until the next character shows whether they stand before
  // a quote, the one place where the C runtime treats them as escapes.
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: one turns into
    // three. Before any other character they stay as they are.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote comes next, so trailing backslashes are doubled too; otherwise an argument
  // ending in one would escape that quote and run into the next argument.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::wstring wide(const std::string& utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  // With a length of -1 the count includes the terminating zero, which the resize below takes off.
  // A failed conversion starts from one zero and so ends up empty.
  std::wstring out(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

std::string utf8(const std::wstring& wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

bool make_temp_dir(const wchar_t* prefix, std::wstring& dir) {
  wchar_t base[MAX_PATH];
  wchar_t name[MAX_PATH];
  if (::GetTempPathW(MAX_PATH, base) == 0) return false;
  // A new unique file's name, taken over by the directory. Between the
  // file's removal and the directory, a test run beside this one may take
  // the same name for its own file: then another name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::GetTempFileNameW(base, prefix, 0, name) == 0) return false;
    ::DeleteFileW(name);
    if (::CreateDirectoryW(name, nullptr)) {
      dir = name;
      return true;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

void remove_tree(const std::wstring& dir) {
  WIN32_FIND_DATAW found;
  const HANDLE h = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following ".." would remove the parent's contents. `continue` still runs the FindNextFileW
      // in the loop's condition, so the walk goes on.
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

bool write_whole_file(const std::wstring& path, const std::string& bytes) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const BOOL written = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  ::CloseHandle(h);
  return written && n == bytes.size();
}

bool read_whole_file(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::vector<char> buf(1 << 16);
  DWORD n = 0;
  // Keeps the last ReadFile result: success with n at 0 is the end of the file, while a failure
  // also ends the loop but makes the function return false.
  BOOL ok = TRUE;
  while ((ok = ::ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) && n > 0)
    bytes.append(buf.data(), n);
  ::CloseHandle(h);
  return ok;
}

bool run_program(const std::wstring& exe, const std::vector<std::wstring>& args,
                 const std::wstring& cwd, ProgramRun& run) {
  // Both pipe ends start out inheritable; the read end is taken out again below, so that of the
  // two the child gets only the write end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) {
    ADD_FAILURE() << "no pipe";
    return false;
  }
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::wstring command;
  append_quoted(command, exe);
  for (const std::wstring& arg : args) {
    command += L' ';
    append_quoted(command, arg);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer through
  // data().
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  // Fetched before the CloseHandle below can replace it.
  const DWORD error = started ? 0 : ::GetLastError();
  ::CloseHandle(write_end);  // the end of its output is seen
  if (!started) {
    ADD_FAILURE() << "cannot start " << utf8(exe) << ": error " << error;
    ::CloseHandle(read_end);
    return false;
  }
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0)
    run.err.append(buf, n);
  ::CloseHandle(read_end);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::GetExitCodeProcess(process.hProcess, &run.exit_code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  return true;
}
