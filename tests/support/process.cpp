/*
 * Starts a program with fork and exec and collects how it ended. spawn makes the stderr pipe if
 * one is asked for, forks, and leaves the child to exec_child, which applies the options and never
 * returns; the parent keeps the pid and the read end in Child. wait_for then empties that pipe,
 * reaps the process and resets the Child.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void exec_child(char* const* argv, const SpawnOptions& options, int err_pipe_write) {
  if (options.dies_with_parent) prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Comes before the opening of stderr_file and the exec, so a relative path in either is taken
  // from the new directory.
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  if (options.umask_value >= 0) umask(static_cast<mode_t>(options.umask_value));
  // putenv keeps the pointer instead of copying; the strings live in the child's copy of the
  // options, which lasts until the exec. A PATH set here also steers execvp's search.
  for (const std::string& setting : options.env)
    putenv(const_cast<char*>(setting.c_str()));
  if (options.default_signals) {
    // Ignored signals stay ignored across exec, so they must be reset here.
    for (const int sig : {SIGINT, SIGHUP, SIGTERM, SIGPIPE, SIGXFSZ})
      signal(sig, SIG_DFL);
  }
  // Must follow the reset above, which would undo it.
  if (options.ignore_file_size_signal) signal(SIGXFSZ, SIG_IGN);
  switch (options.stderr_to) {
    case ErrorsTo::pipe:
      // The duplicate does not inherit close-on-exec, so stderr stays open in the new program
      // while the original pipe ends close.
      dup2(err_pipe_write, STDERR_FILENO);
      break;
    case ErrorsTo::dev_full:
      dup2(open("/dev/full", O_WRONLY), STDERR_FILENO);
      break;
    case ErrorsTo::closed_pipe: {
      int closed[2];
      if (pipe(closed) != 0) _exit(126);
      // With the only read end gone, a write raises SIGPIPE, or fails with EPIPE where that signal
      // is ignored.
      close(closed[0]);
      dup2(closed[1], STDERR_FILENO);
      break;
    }
    case ErrorsTo::file:
      dup2(open(options.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
      break;
  }
  if (options.null_stdio) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
  }
  if (options.file_size_limit >= 0) {
    const struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                                 static_cast<rlim_t>(options.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  execvp(argv[0], argv);
  // _exit skips the exit handlers and stdio buffers copied from the test process, which would
  // otherwise run or be flushed twice.
  _exit(127);
}

}  // namespace

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

bool spawn(std::vector<std::string> args, const SpawnOptions& options, Child& child) {
  // Close-on-exec: the child's copy of the write end is the one dup2 makes.
  int err_pipe[2] = {-1, -1};
  if (options.stderr_to == ErrorsTo::pipe && pipe2(err_pipe, O_CLOEXEC) != 0) return false;
  const std::vector<char*> argv = argv_of(args);
  const pid_t pid = fork();
  if (pid == 0) exec_child(argv.data(), options, err_pipe[1]);
  // While the parent held a write end, the read loop in wait_for would never see the end of the
  // pipe.
  if (err_pipe[1] >= 0) close(err_pipe[1]);
  if (pid < 0) {
    if (err_pipe[0] >= 0) close(err_pipe[0]);
    return false;
  }
  child.pid = pid;
  child.err_fd = err_pipe[0];
  return true;
}

void decode_status(int status, ChildEnd& end) {
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
}

ChildEnd wait_for(Child& child) {
  ChildEnd end;
  // Read before waiting: a child that fills the pipe blocks until someone reads, and waiting first
  // would then hang both.
  if (child.err_fd >= 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(child.err_fd, buf, sizeof buf)) > 0)
      end.err.append(buf, static_cast<size_t>(n));
    close(child.err_fd);
    child.err_fd = -1;
  }
  int status = 0;
  // The pid check matters because waitpid(-1) would reap whichever child ended first.
  if (child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid) decode_status(status, end);
  child.pid = -1;
  return end;
}
