// The end-to-end helpers of e2e_support.h on Windows: pare.exe started as
// Windows starts a program, in a fresh directory, and the files it left
// read back through the system's own calls. Names are UTF-8 here, as in
// the tests, and UTF-16 to the system.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/win/win_test_support.h"

const char* pare_binary() {
  return PARE_BINARY;
}

const char* emulator_command() {
  return "";
}

ScratchDir::ScratchDir() {
  std::wstring dir;
  if (!make_temp_dir(L"pe2", dir)) {
    ADD_FAILURE() << "no temporary directory";
    return;
  }
  path = utf8(dir);
}

ScratchDir::~ScratchDir() {
  if (!path.empty()) remove_tree(wide(path));
}

RunResult run_pare(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::wstring> wide_args;
  for (const std::string& arg : args)
    wide_args.push_back(wide(arg));
  ProgramRun program;
  RunResult run;
  if (!run_program(wide(pare_binary()), wide_args, wide(options.cwd), program)) return run;
  run.exit_code = static_cast<int>(program.exit_code);
  run.err = std::move(program.err);
  return run;
}

RunResult run_pare_in(const std::string& cwd, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = cwd;
  return run_pare(args, options);
}

void write_file(const std::string& path, const std::string& content, mode_t) {
  ASSERT_TRUE(write_whole_file(wide(path), content)) << path << ": error " << ::GetLastError();
}

std::string read_file(const std::string& path) {
  std::string out;
  if (!read_whole_file(wide(path), out)) ADD_FAILURE() << path << ": error " << ::GetLastError();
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
