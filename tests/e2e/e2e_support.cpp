#include "e2e/e2e_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

const char* pare_binary() {
#if defined(PARE_EMULATED)
  return PARE_EMULATED;
#else
  return PARE_BINARY;
#endif
}

const char* emulator_command() {
#if defined(PARE_EMULATOR)
  return PARE_EMULATOR " ";
#else
  return "";
#endif
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pare-e2e-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  path = buf.data();
}

ScratchDir::~ScratchDir() {
  nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p) == 0 ? 0 : 0; },
      16, FTW_DEPTH | FTW_PHYS);
}

SmallMount::SmallMount(const std::string& where, const std::string& size) : path(where) {
  mkdir(path.c_str(), 0755);
  mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0;
}

SmallMount::~SmallMount() {
  if (mounted) umount2(path.c_str(), MNT_DETACH);
}

RunResult run_pare(const std::vector<std::string>& args, const RunOptions& options) {
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  std::vector<std::string> argv_strings = options.prefix;
  // PARE_VALGRIND=1 runs pare under valgrind memcheck, where nothing else
  // wraps it (strace counts calls, which valgrind would change); any error
  // it reports turns into exit code 99.
  const char* valgrind = std::getenv("PARE_VALGRIND");
  const bool under_valgrind = valgrind && std::strcmp(valgrind, "1") == 0 && options.prefix.empty();
  if (under_valgrind) {
    argv_strings = {
        "valgrind",  "--error-exitcode=99", "-q",
        "--vgdb=no", "--leak-check=full",   "--errors-for-leak-kinds=definite,indirect"};
  }
  argv_strings.push_back(pare_binary());
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    umask(options.umask_value);
    for (const std::string& setting : options.env)
      putenv(const_cast<char*>(setting.c_str()));
    // What the test runner ignores must not be ignored for pare: pare
    // ignores what it should itself. Only valgrind, which writes files of
    // its own before pare starts, needs SIGXFSZ ignored for it.
    for (const int sig : {SIGINT, SIGHUP, SIGTERM, SIGPIPE, SIGXFSZ})
      signal(sig, SIG_DFL);
    if (under_valgrind) signal(SIGXFSZ, SIG_IGN);
    if (options.stderr_to_dev_full) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDERR_FILENO);
    } else if (options.stderr_to_closed_pipe) {
      int closed[2];
      if (pipe(closed) != 0) _exit(126);
      close(closed[0]);
      dup2(closed[1], STDERR_FILENO);
    } else {
      dup2(err_pipe[1], STDERR_FILENO);
    }
    if (options.file_size_limit >= 0) {
      const struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                                   static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  RunResult result;
  char buf[4096];
  ssize_t n;
  while ((n = read(err_pipe[0], buf, sizeof buf)) > 0)
    result.err.append(buf, static_cast<size_t>(n));
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

RunResult run_pare_in(const std::string& cwd, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = cwd;
  return run_pare(args, options);
}

void write_file(const std::string& path, const std::string& content, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  fchmod(fd, mode);
  close(fd);
}

std::string read_file(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << path << ": " << std::strerror(errno);
    return out;
  }
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

std::set<std::string> list_dir(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.insert(e->d_name);
  }
  closedir(d);
  return names;
}

mode_t file_mode(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

bool program_exists(const std::string& name) {
  return shell("command -v " + name + " >/dev/null 2>&1") == 0;
}

int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
