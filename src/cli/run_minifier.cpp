#include "cli/run_minifier.h"

#include <unistd.h>

#include "cli/classify_file_kind.h"
#include "cli/process_setup.h"
#include "cli/report_failure.h"
#include "io/text_writer.h"
#include "rewrite/minify_file.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;

void print_error(const char* text, size_t len) {
  // Nothing more can be done if stderr itself fails; the exit code still tells.
  (void)write_all(STDERR_FILENO, reinterpret_cast<const unsigned char*>(text), len);
}

}  // namespace

int run_minifier(int argc, char** argv) {
  prepare_process();
  static constexpr char kUsage[] = "usage: pare FILE.css|FILE.js\n";
  if (argc < 2) {
    print_error(kUsage, sizeof kUsage - 1);
    return kExitUsage;
  }
  const char* name = argv[1];
  const FileKind kind = classify_file_kind(name);
  if (kind == FileKind::none) {
    print_error(kUsage, sizeof kUsage - 1);
    return kExitUsage;
  }
  const RewriteResult result = minify_file(name, kind);
  if (result.failure == Failure::none) return 0;
  char message[kMessageSize];
  print_error(message, format_failure(name, result, message, sizeof message));
  return kExitFailure;
}
