/*
 * Builds inputs, runs pare under strace and turns what is left in a directory or on stderr into
 * values a test can compare exactly. Random temporary names are masked to fixed keys in both
 * places, by one shared name check. Faults are aimed by call number: a traced probe run yields the
 * numbers, which then go into an injection for a second run. A run stopped halfway is held in a
 * StoppedRun, filled when it stops and used up when it is finished.
 */
#include "faults/fault_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <utility>

#include "support/process.h"

namespace {

constexpr char kTempPrefix[] = "tempCssJs";
constexpr char kTempSuffix[] = ".dat";
constexpr size_t kTempNameLength = 19;  // "tempCssJs" + 6 random bytes + ".dat"

// A name pare made from its template; with `template_too`, also the
// template itself, which messages show for a file that has no name.
bool is_temp_name(const std::string& text, size_t at, bool template_too = false) {
  // `at` must not exceed the text's size, or the unsigned subtraction wraps round. Passing this
  // check keeps both compares below inside the text.
  if (text.size() - at < kTempNameLength) return false;
  if (text.compare(at, 9, kTempPrefix) != 0) return false;
  // The suffix starts at 9 + 6 = 15.
  return text.compare(at + 15, 4, kTempSuffix) == 0 &&
         (template_too || text.compare(at + 9, 6, "XXXXXX") != 0);
}

const std::string kStyleRule = "a {\r\n\tcolor: red; /* x */\r\n}\r\n";

}  // namespace

// GoogleTest finds this by its name and argument type when it prints a failed comparison.
void PrintTo(const FileState& state, std::ostream* out) {
  *out << "mode " << std::oct << state.mode << std::dec << ", " << state.bytes.size() << " bytes";
  if (state.bytes.size() <= 80) *out << " \"" << state.bytes << "\"";
}

Snapshot snapshot(const std::string& dir) {
  Snapshot result;
  for (const std::string& name : list_dir(dir)) {
    const std::string path = dir + "/" + name;
    struct stat st {};
    // An entry that vanished after the listing is left out. lstat describes a symlink itself, not
    // its target.
    if (lstat(path.c_str(), &st) != 0) continue;
    FileState state;
    state.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = readlink(path.c_str(), target, sizeof target);
      // readlink adds no terminating null, so the length has to come from its result; a failure
      // leaves a bare "->".
      state.bytes = "->" + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      state.bytes = "<dir>";
    } else if (S_ISREG(st.st_mode)) {
      state.bytes = read_file(path);
    } else {
      state.bytes = "<special>";
    }
    // The exact length matters: a longer name that merely begins like a temporary one keeps its
    // own name.
    const bool temp = name.size() == kTempNameLength && is_temp_name(name, 0);
    const bool hidden =
        name.size() == kTempNameLength + 1 && name[0] == '.' && is_temp_name(name, 1);
    // Two temporary files share one key, and the multimap keeps both, so a leftover one still
    // shows up.
    result.emplace(temp ? kTempKey : hidden ? kHiddenTempKey : name, state);
  }
  return result;
}

std::string mask_temp_names(std::string text) {
  // The replacement itself contains the prefix, so the search resumes one byte further on. A
  // hidden name keeps its leading dot and so comes out as kHiddenTempKey.
  for (size_t at = text.find(kTempPrefix); at != std::string::npos;
       at = text.find(kTempPrefix, at + 1)) {
    if (is_temp_name(text, at, true)) text.replace(at, kTempNameLength, kTempKey);
  }
  return text;
}

std::string plain_text(size_t size) {
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i)
    text += static_cast<char>('a' + i % 26);
  return text;
}

std::string busy_style_sheet(size_t size) {
  std::string text;
  while (text.size() < size)
    text += kStyleRule;
  return text;
}

std::string busy_style_sheet_minified(size_t size) {
  // Steps by the length of the unminified rule to get the same number of rules as
  // busy_style_sheet: at 30 bytes a rule, a size of 31 gives two in both.
  std::string text;
  for (size_t n = 0; n < size; n += kStyleRule.size())
    text += "a{color:red;}";
  return text;
}

RunOptions under_strace(const std::string& cwd, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = cwd;
  // traced_calls overwrites element 3, the log's path, so it has to stay at that index.
  options.prefix = {"strace", "-f", "-o", "/dev/null"};
  options.prefix.insert(options.prefix.end(), args.begin(), args.end());
  // A sanitizer build's leak check cannot run under ptrace.
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  return options;
}

// The probe run happens on the first call only; later calls reuse its answer. If the unnamed open
// is number 5, the result is "5..7+2": calls 5 and 7 fail and 6, the named open, goes through.
std::vector<std::string> without_unnamed_files() {
  // Numbered as strace counts them, which under an emulator includes its
  // own opens: taken from a run.
  static const std::string when = [] {
    ScratchDir probe;
    write_file(probe / "site.css", kStyleRule);
    for (const TracedCall& call : traced_calls(probe.path, {"site.css"}, "site.css")) {
      if (call.name != "openat" || call.text.find("O_TMPFILE") == std::string::npos) continue;
      // The temporary file's open fails, its named one follows, then the
      // output's open fails.
      return std::to_string(call.number) + ".." + std::to_string(call.number + 2) + "+2";
    }
    return std::string("0");
  }();
  return {"-e", "inject=openat:error=EOPNOTSUPP:when=" + when};
}

std::vector<TracedCall> traced_calls(const std::string& cwd, const std::vector<std::string>& args,
                                     const std::string& input,
                                     const std::vector<std::string>& strace_args) {
  char log[] = "/tmp/pare-strace-XXXXXX";
  const int log_fd = mkstemp(log);
  // Only the name is needed, as strace opens the log by its path.
  if (log_fd >= 0) close(log_fd);
  RunOptions options = under_strace(cwd, strace_args);
  options.prefix[3] = log;
  run_pare(args, options);
  std::vector<TracedCall> calls;
  std::map<std::string, int> seen;
  std::ifstream in(log);
  std::string line;
  bool started = false;
  while (std::getline(in, line)) {
    // "PID name(args) = result"; skip signals, exits and resumed halves.
    size_t at = line.find_first_not_of("0123456789");
    if (at == std::string::npos) continue;
    at = line.find_first_not_of(' ', at);
    const size_t paren = line.find('(', at);
    if (at == std::string::npos || paren == std::string::npos || line[at] == '<' ||
        line[at] == '+' || line[at] == '-') {
      continue;
    }
    TracedCall call;
    call.name = line.substr(at, paren - at);
    call.text = line.substr(at);
    // Counted before the check for `input`, so that earlier calls, though not returned, still
    // count and the number fits strace's "when=".
    call.number = ++seen[call.name];
    if (!started && call.name == "openat" &&
        call.text.find("\"" + input + "\"") != std::string::npos) {
      started = true;
    }
    if (started) calls.push_back(call);
  }
  std::remove(log);
  return calls;
}

bool start_stopped(StoppedRun& run, const std::string& cwd, const std::vector<std::string>& args,
                   const std::string& inject, const std::vector<std::string>& strace_args) {
  char log[] = "/tmp/pare-strace-XXXXXX";
  const int log_fd = mkstemp(log);
  if (log_fd < 0) return false;
  close(log_fd);
  std::vector<std::string> argv = {"strace", "-f", "-o", log, "-e", "inject=" + inject};
  argv.insert(argv.end(), strace_args.begin(), strace_args.end());
  argv.push_back(pare_binary());
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions options;
  options.cwd = cwd;
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  Child strace;
  if (!spawn(std::move(argv), options, strace)) {
    std::remove(log);
    return false;
  }
  run.strace_pid = strace.pid;
  run.err_fd = strace.err_fd;
  // Waiting for a state, not for a time: strace logs "PID --- stopped by
  // SIGSTOP ---" once pare is in its group stop, where only SIGCONT moves it.
  bool stopped = false;
  // At least 30 seconds in all, at a millisecond or more a try. The log is read from its start
  // each time.
  for (int tries = 0; tries < 30000 && !stopped; ++tries) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("--- stopped by SIGSTOP ---") == std::string::npos) continue;
      run.pare_pid = std::atoi(line.c_str());
      stopped = run.pare_pid > 0;
    }
    if (stopped) break;
    // strace ended without a stop. This call has reaped it, so the pid is cleared to keep the kill
    // below from hitting a reused one.
    if (waitpid(run.strace_pid, nullptr, WNOHANG) == run.strace_pid) {
      run.strace_pid = -1;
      break;
    }
    usleep(1000);
  }
  std::remove(log);
  if (!stopped && run.strace_pid > 0) {
    // Never stopped: end it (strace takes pare with it) rather than leave it.
    kill(run.strace_pid, SIGKILL);
    waitpid(run.strace_pid, nullptr, 0);
    run.strace_pid = -1;
  }
  return stopped;
}

RunResult finish_stopped(StoppedRun& run) {
  // Must come before the wait, which would otherwise be for a process that cannot move.
  if (run.pare_pid > 0) kill(run.pare_pid, SIGCONT);
  Child strace{run.strace_pid, run.err_fd};
  ChildEnd end = wait_for(strace);
  run.strace_pid = -1;
  run.err_fd = -1;
  return {end.exit_code, end.signal, std::move(end.err)};
}

std::string without_strace_notes(const std::string& err) {
  std::string out;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    // `end` goes past the newline, so kept lines retain theirs; a last line without one runs to
    // the end of the text.
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(start, 8, "strace: ") != 0) out.append(err, start, end - start);
    start = end;
  }
  return out;
}
