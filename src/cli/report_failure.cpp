#include "cli/report_failure.h"

#include <cstdio>
#include <cstring>

namespace {

enum class Subject { input, temp, backup };

struct FailureText {
  Subject subject;                 // the file the message names
  const char* action;              // what could not be done, or nullptr to give the cause alone
  bool before_any_change = false;  // nothing had been created yet
};

FailureText text_of(Failure failure) {
  switch (failure) {
    case Failure::none:
    case Failure::out_of_memory:
      return {Subject::input, "cannot allocate buffers", true};
    case Failure::open_input:
      return {Subject::input, nullptr, true};
    case Failure::foreign_symlink:
      return {Subject::input, "symbolic link owned by another user"};
    case Failure::not_regular:
      return {Subject::input, "not a regular file", true};
    case Failure::create_temp:
      return {Subject::temp, "cannot create temporary file in the current directory"};
    case Failure::read_input:
      return {Subject::input, "read error"};
    case Failure::write_temp:
      return {Subject::temp, "write error"};
    case Failure::backup_exists:
      return {Subject::backup, "backup already exists"};
    case Failure::make_backup:
      return {Subject::backup, "cannot create backup"};
    case Failure::input_changed:
      return {Subject::input, "changed while being read"};
    case Failure::create_output:
      return {Subject::input, "cannot create output"};
    case Failure::read_temp:
      return {Subject::temp, "read error"};
    case Failure::write_output:
      return {Subject::input, "write error"};
    case Failure::close_output:
      return {Subject::input, "close error"};
    case Failure::publish_output:
      return {Subject::input, "cannot put the output in place"};
    case Failure::remove_temp:
      return {Subject::temp, "cannot remove temporary file"};
  }
  return {Subject::input, "failed"};
}

}  // namespace

size_t escape_name(const char* name, char* out, size_t size) {
  if (size == 0) return 0;
  size_t n = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    char escaped[5] = {static_cast<char>(c), '\0'};
    if (c == '\n' || c == '\t' || c == '\r') {
      escaped[0] = '\\';
      escaped[1] = c == '\n' ? 'n' : c == '\t' ? 't' : 'r';
      escaped[2] = '\0';
    } else if (c < 32 || c == 127) {
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
    }
    const size_t len = std::strlen(escaped);
    if (n + len >= size) break;
    std::memcpy(out + n, escaped, len);
    n += len;
  }
  out[n] = '\0';
  return n;
}

size_t format_failure(const char* name, const RewriteResult& result, char* out, size_t size) {
  const FailureText text = text_of(result.failure);
  const char* cause = result.error != 0 ? std::strerror(result.error) : nullptr;

  char shown[kMessageSize / 4];
  escape_name(name, shown, sizeof shown);
  char subject[kMessageSize / 4 + 8];
  switch (text.subject) {
    case Subject::input:
      std::snprintf(subject, sizeof subject, "%s", shown);
      break;
    case Subject::temp:
      std::snprintf(subject, sizeof subject, "%s", result.temp_name);
      break;
    case Subject::backup:
      std::snprintf(subject, sizeof subject, kBackupSuffixFormat, shown);
      break;
  }

  char what[256];
  if (text.action && cause && result.failure != Failure::backup_exists) {
    std::snprintf(what, sizeof what, "%s: %s", text.action, cause);
  } else {
    std::snprintf(what, sizeof what, "%s", text.action ? text.action : cause ? cause : "failed");
  }

  // Failures before anything was created need no word on what was left.
  char outcome[kMessageSize / 4 + 64] = "";
  if (result.failure == Failure::remove_temp) {
    std::snprintf(outcome, sizeof outcome, "; %s was minified", shown);
  } else if (result.input_in_backup) {
    std::snprintf(outcome, sizeof outcome, "; input kept in %s.old", shown);
  } else if (!text.before_any_change) {
    std::snprintf(outcome, sizeof outcome, "; %s left unchanged", shown);
  }

  const int n = std::snprintf(out, size, "pare: %s: %s%s\n", subject, what, outcome);
  if (n < 0) return 0;
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}
