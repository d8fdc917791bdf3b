/*
 * Checks each argument in turn and folds the results into one exit code. run_check makes a single
 * Checker, lends it to check_one for every name and frees it at the end. check_one classifies the
 * name, opens the file, has check_open_file fill a PlaceSink and flushes that. Places go to stdout
 * and complaints to stderr, so the listing can be piped on its own.
 */
#include "cli/run_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "check/check_file.h"
#include "cli/classify_file_kind.h"
#include "cli/describe_error.h"
#include "cli/notices.h"
#include "cli/process_setup.h"
#include "cli/report_failure.h"
#include "io/open_for_check.h"
#include "io/text_writer.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitPlaces = 1;
constexpr int kExitCannotCheck = 2;

constexpr char kProgram[] = "pare-check";
constexpr char kUsage[] = "usage: pare-check FILE.css|FILE.js...\n";

void print_error(const char* text, size_t len) {
  // Nothing more can be done if stderr itself fails; the exit code still tells.
  (void)write_all(STDERR_FILENO, reinterpret_cast<const unsigned char*>(text), len);
}

// "pare-check: NAME: reason", on stderr.
void report_error(const char* name, const char* reason) {
  char shown[kMessageSize / 4];
  escape_name(name, shown, sizeof shown);
  char line[kMessageSize];
  const int n = std::snprintf(line, sizeof line, "%s: %s: %s\n", kProgram, shown, reason);
  // A cut line is written up to what the buffer holds, without its terminator.
  if (n > 0) print_error(line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
}

// pare's own line for a refused name, under this program's name.
void report_refusal(const char* name, NameProblem problem) {
  char line[kMessageSize];
  format_refusal(name, problem, line, sizeof line);
  constexpr char kPare[] = "pare: ";
  // Skips the 6 bytes of "pare: " so that kProgram can take their place; a line that starts
  // otherwise is kept whole.
  const size_t skip = std::strncmp(line, kPare, sizeof kPare - 1) == 0 ? sizeof kPare - 1 : 0;
  char out[kMessageSize + sizeof kProgram + 2];
  const int m = std::snprintf(out, sizeof out, "%s: %s", kProgram, line + skip);
  if (m > 0) print_error(out, static_cast<size_t>(m) < sizeof out ? m : sizeof out - 1);
}

bool asks_about(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0 ||
         std::strcmp(arg, "-h") == 0;
}

// Checks one file; its places go to stdout. Returns the exit code it alone
// would give.
int check_one(Checker& checker, const char* name) {
  const FileKind kind = classify_file_kind(name);
  if (kind == FileKind::none) {
    report_refusal(name, name_problem(name));
    return kExitCannotCheck;
  }
  char reason[256];
  CheckOpened opened;
  if (const int error = open_for_check(name, opened); error != 0) {
    report_error(name, describe_error(error, reason, sizeof reason));
    return kExitCannotCheck;
  }
  if (opened.not_a_file != nullptr) {
    std::snprintf(reason, sizeof reason, "not the name of a file (%s)", opened.not_a_file);
    report_error(name, reason);
    return kExitCannotCheck;
  }
  if (!opened.regular) {
    report_error(name, "not a regular file");
    return kExitCannotCheck;
  }
  const int fd = opened.fd;
  PlaceSink sink;
  char shown[kMessageSize / 4];
  escape_name(name, shown, sizeof shown);
  sink.name = shown;
  const int error = check_open_file(checker, fd, kind, sink);
  ::close(fd);
  if (sink.more > 0) {
    char line[kMessageSize / 2];
    const int n =
        std::snprintf(line, sizeof line, "%s: %llu more place%s\n", shown,
                      static_cast<unsigned long long>(sink.more), sink.more == 1 ? "" : "s");
    // The line below goes straight to stdout, so the places held in the sink must leave first to
    // stay ahead of it.
    flush_places(sink);
    if (n > 0 && error == 0) {
      (void)write_all(STDOUT_FILENO, reinterpret_cast<const unsigned char*>(line),
                      static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
    }
  }
  flush_places(sink);
  // Places found before a read error are still printed, but the file counts as unchecked whatever
  // was found.
  if (error != 0) {
    char text[300];
    std::snprintf(text, sizeof text, "read error: %s",
                  describe_error(error, reason, sizeof reason));
    report_error(name, text);
    return kExitCannotCheck;
  }
  return sink.places > 0 ? kExitPlaces : kExitClean;
}

}  // namespace

int run_check(int argc, char** argv) {
  prepare_process();
  // Asking for help also returns 2, so 0 and 1 come only from checked files. Only the first
  // argument is tested; a later "--help" is taken as a file name.
  if (argc < 2 || asks_about(argv[1])) {
    print_error(kUsage, sizeof kUsage - 1);
    return kExitCannotCheck;
  }
  Checker* checker = make_checker();
  if (checker == nullptr) {
    report_error(argv[1], "out of memory");
    return kExitCannotCheck;
  }
  int worst = kExitClean;
  for (int i = 1; i < argc; ++i) {
    const int code = check_one(*checker, argv[i]);
    // 2 outranks everything and 1 replaces only 0, so files giving 1, 2 and 1 end as 2; a failed
    // file does not stop the ones after it.
    if (code == kExitCannotCheck || (code == kExitPlaces && worst == kExitClean)) worst = code;
  }
  free_checker(checker);
  return worst;
}
