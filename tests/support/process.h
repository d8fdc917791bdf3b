#pragma once

// Programs the tests start (pare, strace, sshd): an argument list made
// into an argv, the child set up as asked before it execs, and its exit
// code, signal and stderr collected once it ends.
#include <sys/types.h>

#include <string>
#include <vector>

// Where the child's stderr goes.
enum class ErrorsTo {
  pipe,         // a pipe the parent reads (Child::err_fd)
  dev_full,     // /dev/full: every write fails with ENOSPC
  closed_pipe,  // a pipe nobody reads: writing to it is EPIPE
  file,         // SpawnOptions::stderr_file, made or emptied
};

struct SpawnOptions {
  std::string cwd;               // where it runs; "" for here
  std::vector<std::string> env;  // extra NAME=VALUE settings
  long file_size_limit = -1;     // RLIMIT_FSIZE in bytes; -1 leaves it
  int umask_value = -1;          // -1 leaves it
  ErrorsTo stderr_to = ErrorsTo::pipe;
  std::string stderr_file;  // for ErrorsTo::file
  bool null_stdio = false;  // stdin and stdout on /dev/null
  // SIGTERM when the test process ends, for a server it leaves running.
  bool dies_with_parent = false;
  // SIGINT, SIGHUP, SIGTERM, SIGPIPE and SIGXFSZ back to their defaults,
  // whatever the test runner ignores; then SIGXFSZ ignored if asked.
  bool default_signals = false;
  bool ignore_file_size_signal = false;
};

// A started child: its pid and the read end of its stderr pipe (-1 where
// stderr goes elsewhere).
struct Child {
  pid_t pid = -1;
  int err_fd = -1;
};

// How a child ended.
struct ChildEnd {
  int exit_code = -1;  // -1 when killed by a signal or never waited for
  int signal = 0;
  std::string err;  // what it wrote to stderr, where that was a pipe
};

// `args` as execvp takes them: pointers into `args`, which must outlive the
// result, ending in a null pointer.
std::vector<char*> argv_of(std::vector<std::string>& args);

// Starts `args[0]` (looked up in PATH) with `args`, set up as `options`
// say. The child exits 126 if it cannot be set up, 127 if it cannot exec.
// False, with nothing started, where no pipe or process could be had.
bool spawn(std::vector<std::string> args, const SpawnOptions& options, Child& child);

// Reads the child's stderr to its end, then waits for it (where it has a
// pid). Leaves `child` with neither.
ChildEnd wait_for(Child& child);

// `status` from waitpid into `end`.
void decode_status(int status, ChildEnd& end);
