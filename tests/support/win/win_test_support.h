#pragma once

// Files and programs for the Windows tests: UTF-8 names in the tests, UTF-16
// to the system; fresh directories under the temporary directory, files
// written and read back through the system's own calls, and a program
// started as Windows starts one (a UTF-16 command line), its stderr kept.
#include <windows.h>

#include <string>
#include <vector>

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& wide);

// A new empty directory under the temporary directory, its name starting
// with `prefix` (three letters at most count); false if none could be made.
bool make_temp_dir(const wchar_t* prefix, std::wstring& dir);
// Removes `dir` and all it holds, read-only files too.
void remove_tree(const std::wstring& dir);

// Writes `bytes` as the whole of the file `path`, made or replaced.
bool write_whole_file(const std::wstring& path, const std::string& bytes);
// Everything the file `path` holds, read with others free to read and
// write it; false if it cannot be opened or read.
bool read_whole_file(const std::wstring& path, std::string& bytes);

// How a program ended: its exit code and what it wrote to stdout and
// stderr, which share one pipe.
struct ProgramRun {
  DWORD exit_code = 0;
  std::string err;
};
// Runs `exe` with `args`, each quoted as the C runtime splits them again,
// in `cwd` ("" for here), and waits for it; false (with a test failure) if
// it could not be started.
bool run_program(const std::wstring& exe, const std::vector<std::wstring>& args,
                 const std::wstring& cwd, ProgramRun& run);
