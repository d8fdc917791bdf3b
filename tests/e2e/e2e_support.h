#pragma once

#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

// Helpers for running the built pare binary in a scratch directory and
// looking at exactly what it left on disk.

// A small tmpfs mounted on `where` for the life of the object.
struct SmallMount {
  SmallMount(const std::string& where, const std::string& size);
  ~SmallMount();
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;
  std::string path;
  bool mounted = false;
};

struct RunResult {
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string err;  // what was written to stderr
};

struct RunOptions {
  std::string cwd;                  // where pare runs
  std::vector<std::string> prefix;  // a wrapper such as strace, before the binary
  long file_size_limit = -1;        // RLIMIT_FSIZE in bytes; SIGXFSZ as pare leaves it
  bool stderr_to_dev_full = false;
  bool stderr_to_closed_pipe = false;  // a pipe nobody reads: writing to it is EPIPE
  unsigned umask_value = 022;
  std::vector<std::string> env;  // extra NAME=VALUE settings
};

// Runs `pare ARGS...` and waits for it.
RunResult run_pare(const std::vector<std::string>& args, const RunOptions& options);
RunResult run_pare_in(const std::string& cwd, const std::vector<std::string>& args);

// The built pare, or where it is another CPU's program (a cross build's tests
// under qemu-user) a script that runs it through the emulator.
const char* pare_binary();
// The emulator as words that go before a program on a shell command line,
// ending in a space; "" where pare runs itself.
const char* emulator_command();

void write_file(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string read_file(const std::string& path);
// Names in `dir`, sorted, without "." and "..".
std::set<std::string> list_dir(const std::string& dir);
mode_t file_mode(const std::string& path);
bool program_exists(const std::string& name);
// Runs a shell command; returns its exit status.
int shell(const std::string& command);
