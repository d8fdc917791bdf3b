/*
 * Starts the built binary or a shell command for the end-to-end tests and reads back what was left
 * on disk. run_pare puts together the argument list (wrapper, binary, arguments), hands it to
 * spawn and blocks in wait_for until the child ends. The file helpers report trouble as test
 * failures, while list_dir and file_mode answer a missing path with an empty value.
 */
#include "e2e/e2e_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/process.h"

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

SmallMount::SmallMount(const std::string& where, const std::string& size) : path(where) {
  mkdir(path.c_str(), 0755);
  // Mounting needs privileges, so a refusal is recorded in `mounted` instead of failing; a size of
  // "64k" gives the options "size=64k,mode=0755".
  mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0;
}

SmallMount::~SmallMount() {
  // MNT_DETACH takes the mount out of the tree even while something still has a file open on it.
  if (mounted) umount2(path.c_str(), MNT_DETACH);
}

RunResult run_pare(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv = options.prefix;
  // PARE_VALGRIND=1 runs pare under valgrind memcheck, where nothing else
  // wraps it (strace counts calls, which valgrind would change); any error
  // it reports turns into exit code 99.
  const char* valgrind = std::getenv("PARE_VALGRIND");
  // A non-empty prefix turns valgrind off even when the variable is set.
  const bool under_valgrind = valgrind && std::strcmp(valgrind, "1") == 0 && options.prefix.empty();
  if (under_valgrind) {
    argv = {"valgrind",  "--error-exitcode=99", "-q",
            "--vgdb=no", "--leak-check=full",   "--errors-for-leak-kinds=definite,indirect"};
  }
  argv.push_back(pare_binary());
  argv.insert(argv.end(), args.begin(), args.end());

  SpawnOptions spawn_options;
  spawn_options.cwd = options.cwd;
  spawn_options.env = options.env;
  spawn_options.file_size_limit = options.file_size_limit;
  spawn_options.umask_value = static_cast<int>(options.umask_value);
  spawn_options.stderr_to = options.stderr_to_dev_full      ? ErrorsTo::dev_full
                            : options.stderr_to_closed_pipe ? ErrorsTo::closed_pipe
                                                            : ErrorsTo::pipe;
  // What the test runner ignores must not be ignored for pare: pare
  // ignores what it should itself. Only valgrind, which writes files of
  // its own before pare starts, needs SIGXFSZ ignored for it.
  spawn_options.default_signals = true;
  spawn_options.ignore_file_size_signal = under_valgrind;
  Child child;
  // A child that could not be started gives exit_code -1 with signal 0, whereas one killed by a
  // signal has that signal's number.
  if (!spawn(std::move(argv), spawn_options, child)) return {};
  ChildEnd end = wait_for(child);
  return {end.exit_code, end.signal, std::move(end.err)};
}

RunResult run_pare_in(const std::string& cwd, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = cwd;
  return run_pare(args, options);
}

void write_file(const std::string& path, const std::string& content, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  // A fatal assertion returns from this helper only; the calling test carries on, already marked
  // as failed.
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  // open() applies the umask and ignores `mode` for a file that already exists; fchmod sets the
  // exact bits in both cases.
  fchmod(fd, mode);
  close(fd);
}

std::string read_file(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // ASSERT macros need a void function, so the failure is recorded and an empty string returned.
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
  // Keeps the set-id and sticky bits along with the nine permission bits; lstat reports on a
  // symbolic link itself.
  return st.st_mode & 07777;
}

bool program_exists(const std::string& name) {
  return shell("command -v " + name + " >/dev/null 2>&1") == 0;
}

int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A shell that ended by a signal gives -1, which no exit status (0 to 255) can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
