/*
 * Formats the lines the program shows its user, each into a buffer of the caller's, and prints
 * nothing itself. Each function returns the length of the text now in the buffer, without its
 * terminator, and 0 with an empty string where there is nothing to say. File names pass through
 * escape_name before they enter a message.
 */
#include "cli/notices.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cli/report_failure.h"

#ifndef PARE_VERSION
#error PARE_VERSION must be defined by the build, from the project version
#endif

namespace {

// snprintf's result as the length held in `size`.
size_t held(int n, size_t size) {
  // snprintf returns the length the whole text needed, even when it cut it short: for a result of
  // 10 and a size of 8, the buffer holds 7 bytes and a terminator. A negative result is an error
  // and counts as no text.
  if (n < 0 || size == 0) return 0;
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

}  // namespace

size_t format_refusal(const char* name, NameProblem problem, char* out, size_t size) {
  // A quarter of kMessageSize, since a message may show the name twice; both copies together then
  // take less than half of that size.
  char shown[kMessageSize / 4];
  escape_name(name, shown, sizeof shown);
  const size_t len = std::strlen(name);
  switch (problem) {
    case NameProblem::none:
      break;
    case NameProblem::wrong_ending:
      return held(std::snprintf(out, size,
                                "pare: %s: name must end in .css or .js (case matters)\n", shown),
                  size);
    case NameProblem::too_short:
      // A name in the current directory gets longer, and the same, with "./".
      if (len + 2 >= kMinNameLength) {
        // "a.js" has 4 bytes and "./a.js" has 6, just enough; ".js" would reach only 5, so it gets
        // the line without the hint.
        return held(
            std::snprintf(out, size,
                          "pare: %s: name shorter than %zu bytes; ./%s names the same file\n",
                          shown, kMinNameLength, shown),
            size);
      }
      return held(std::snprintf(out, size, "pare: %s: name shorter than %zu bytes\n", shown,
                                kMinNameLength),
                  size);
    case NameProblem::too_long:
      return held(std::snprintf(out, size,
                                "pare: %s: name longer than %zu bytes (%zu); give a shorter path "
                                "to the file, as from its directory\n",
                                shown, kMaxNameLength, len),
                  size);
  }
  // Reached for NameProblem::none, as the other cases return their message.
  if (size > 0) out[0] = '\0';
  return 0;
}

size_t format_ignored_arguments(int count, char* out, size_t size) {
  return held(std::snprintf(out, size,
                            "pare: %d more argument%s ignored: one file per run (with xargs, use "
                            "-n1)\n",
                            count, count == 1 ? "" : "s"),
              size);
}

size_t format_ctrl_z_notice(const char* name, const RewriteResult& result, char* out, size_t size) {
  // A negative offset means no Ctrl-Z was found; one that ends the file dropped nothing after it,
  // so neither gives a notice.
  if (result.ctrl_z_offset < 0 || result.bytes_after_ctrl_z == 0) {
    if (size > 0) out[0] = '\0';
    return 0;
  }
  char shown[kMessageSize / 4];
  escape_name(name, shown, sizeof shown);
  const uint64_t after = result.bytes_after_ctrl_z;
  return held(
      std::snprintf(out, size,
                    "pare: %s: byte 26 (Ctrl-Z) at offset %" PRId64 " ends the text; the %" PRIu64
                    " %s after it %s dropped (%s in %s.old)\n",
                    shown, result.ctrl_z_offset, after, after == 1 ? "byte" : "bytes",
                    after == 1 ? "was" : "were", after == 1 ? "it is" : "they are", shown),
      size);
}

// PARE_VERSION is passed for a %s, so the build must define it as a string literal, quotes
// included.
size_t format_about(char* out, size_t size) {
  return held(std::snprintf(out, size,
                            "pare %s: minifies one style sheet or script in place, keeping the "
                            "original as FILE.old\n"
                            "usage: pare FILE.css|FILE.js\n"
                            "The rules, the exit codes and what a run leaves on disk: man pare\n",
                            PARE_VERSION),
              size);
}
