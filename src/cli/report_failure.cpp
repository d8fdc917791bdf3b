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
    case Failure::remove_temp:
      return {Subject::temp, "cannot remove temporary file"};
  }
  return {Subject::input, "failed"};
}

}  // namespace

size_t format_failure(const char* name, const RewriteResult& result, char* out, size_t size) {
  const FailureText text = text_of(result.failure);
  const char* cause = result.error != 0 ? std::strerror(result.error) : nullptr;

  char subject[kBackupNameSize];
  switch (text.subject) {
    case Subject::input:
      std::snprintf(subject, sizeof subject, "%s", name);
      break;
    case Subject::temp:
      std::snprintf(subject, sizeof subject, "%s", result.temp_name);
      break;
    case Subject::backup:
      std::snprintf(subject, sizeof subject, kBackupSuffixFormat, name);
      break;
  }

  char what[256];
  if (text.action && cause && result.failure != Failure::backup_exists) {
    std::snprintf(what, sizeof what, "%s: %s", text.action, cause);
  } else {
    std::snprintf(what, sizeof what, "%s", text.action ? text.action : cause ? cause : "failed");
  }

  // Failures before anything was created need no word on what was left.
  char outcome[kBackupNameSize + 64] = "";
  if (result.failure == Failure::remove_temp) {
    std::snprintf(outcome, sizeof outcome, "; %s was minified", name);
  } else if (result.input_in_backup) {
    std::snprintf(outcome, sizeof outcome, "; input kept in %s.old", name);
  } else if (!text.before_any_change) {
    std::snprintf(outcome, sizeof outcome, "; %s left unchanged", name);
  }

  const int n = std::snprintf(out, size, "pare: %s: %s%s\n", subject, what, outcome);
  if (n < 0) return 0;
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}
