#include "cli/run_minifier.h"

#include <cstring>

#include "cli/classify_file_kind.h"
#include "cli/notices.h"
#include "cli/print_message.h"
#include "cli/process_setup.h"
#include "cli/report_failure.h"
#include "rewrite/minify_file.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;

void print_error(const char* text, size_t len) {
  print_message(text, len);
}

// Asks for the version or for help rather than naming a file: no name ends
// in ".css" or ".js" like these.
bool asks_about(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0 ||
         std::strcmp(arg, "-h") == 0;
}

}  // namespace

int run_minifier(int argc, char** argv) {
  prepare_process();
  static constexpr char kUsage[] = "usage: pare FILE.css|FILE.js\n";
  char message[kMessageSize];
  if (argc < 2 || asks_about(argv[1])) {
    print_error(message, format_about(message, sizeof message));
    return kExitUsage;
  }
  const char* name = argv[1];
  const FileKind kind = classify_file_kind(name);
  if (kind == FileKind::none) {
    print_error(message, format_refusal(name, name_problem(name), message, sizeof message));
    print_error(kUsage, sizeof kUsage - 1);
    return kExitUsage;
  }
  // Callers may pass more on purpose, so they do not stop the run; a glob
  // or an xargs without -n1 would otherwise lose files without a word.
  if (argc > 2) print_error(message, format_ignored_arguments(argc - 2, message, sizeof message));
  const RewriteResult result = minify_file(name, kind);
  if (result.failure == Failure::none) {
    print_error(message, format_ctrl_z_notice(name, result, message, sizeof message));
    return 0;
  }
  print_error(message, format_failure(name, result, message, sizeof message));
  return kExitFailure;
}
