/*
 * Turns a RewriteResult into the one line the user sees. format_failure takes the fixed wording
 * from text_of, picks the file the line names, adds the system's cause where it helps, lists what
 * a roll-back left behind, and joins the parts as "pare: SUBJECT: WHAT; OUTCOME". The argument
 * goes through escape_name first, so a line feed in it cannot split the message. The parts are
 * built in local buffers of fixed size, so reporting works even when memory has run out.
 */
#include "cli/report_failure.h"

#include <cstdio>
#include <cstring>

#include "cli/describe_error.h"

namespace {

// Selects the name that leads the message: the argument itself, the result's temp_name, or the
// argument with the backup suffix.
enum class Subject { input, temp, backup };

struct FailureText {
  Subject subject;                 // the file the message names
  const char* action;              // what could not be done, or nullptr to give the cause alone
  bool before_any_change = false;  // nothing had been created yet
};

// The switch has no default label, so a compiler can warn about a Failure without a case; the
// return after it still gives any other value a usable wording.
FailureText text_of(Failure failure) {
  switch (failure) {
    case Failure::none:
    case Failure::out_of_memory:
      return {Subject::input, "cannot allocate buffers", true};
    case Failure::open_input:
      // Without an action the system's text stands alone, as in "pare: site.css: No such file or
      // directory".
      return {Subject::input, nullptr, true};
    case Failure::foreign_symlink:
      return {Subject::input, "symbolic link owned by another user"};
    case Failure::foreign_symlink_in_path:
      return {Subject::input, "symbolic link owned by another user in the path"};
    case Failure::not_regular:
      return {Subject::input, "not a regular file", true};
    case Failure::pseudo_file:
      return {Subject::input, "not a file on a disk"};
    case Failure::not_a_file_name:
      return {Subject::input, "not the name of a file", true};
    case Failure::input_file_system_unknown:
      return {Subject::input, "cannot tell what file system holds it", true};
    case Failure::create_temp:
      return {Subject::temp, "cannot create temporary file in the current directory"};
    case Failure::temp_not_private:
      return {Subject::temp, "file system cannot make the temporary file private"};
    case Failure::temp_unchecked:
      return {Subject::temp, "cannot make sure the temporary file is private"};
    case Failure::temp_changed:
      return {Subject::temp, "changed or cut short while being read back"};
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
    case Failure::input_cut_short:
      return {Subject::input, "cut short while being read (it ended before its size)"};
    case Failure::input_relinked:
      return {Subject::input,
              "its links or attributes changed while it was read (another run on another "
              "of its names?)"};
    case Failure::input_removed:
      return {Subject::input, "removed by another program while being rewritten"};
    case Failure::backup_unverifiable:
      return {Subject::backup, "cannot verify the backup on this file system"};
    case Failure::create_output:
      return {Subject::input, "cannot create output"};
    case Failure::output_not_private:
      return {Subject::input, "file system cannot make the output private"};
    case Failure::output_unchecked:
      return {Subject::input, "cannot make sure the output is private"};
    case Failure::read_input_acl:
      return {Subject::input, "cannot read its access ACL"};
    case Failure::output_too_wide:
      return {Subject::input, "file system gives the output more access than the input"};
    case Failure::output_replaced:
      return {Subject::input, "output replaced by another program before it was put in place"};
    case Failure::give_owner:
      return {Subject::input, "cannot give the output its owner"};
    case Failure::read_temp:
      return {Subject::temp, "read error"};
    case Failure::write_output:
      return {Subject::input, "write error"};
    case Failure::reserve_temp:
      return {Subject::temp, "no space left for ordinary users"};
    case Failure::reserve_output:
      return {Subject::input, "no space left for ordinary users"};
    case Failure::reserve_unknown:
      return {Subject::input, "cannot ask how much space is left for ordinary users"};
    case Failure::mode_not_kept:
      return {Subject::input, "file system did not keep the output's mode as given"};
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
    // Where char is signed, UTF-8 bytes from 128 up would be negative and pass for control bytes
    // below 32.
    const unsigned char c = static_cast<unsigned char>(*p);
    // Holds the longest form: a backslash, three octal digits and the terminator.
    char escaped[5] = {static_cast<char>(c), '\0'};
    if (c == '\n' || c == '\t' || c == '\r') {
      escaped[0] = '\\';
      escaped[1] = c == '\n' ? 'n' : c == '\t' ? 't' : 'r';
      escaped[2] = '\0';
    } else if (c < 32 || c == 127) {
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
    }
    const size_t len = std::strlen(escaped);
    // Stops before an escape that does not fit whole, keeping a byte for the terminator: with size
    // 4, "ab" and a line feed give "ab", as 2 + 2 >= 4.
    if (n + len >= size) break;
    std::memcpy(out + n, escaped, len);
    n += len;
  }
  out[n] = '\0';
  return n;
}

size_t format_failure(const char* name, const RewriteResult& result, char* out, size_t size) {
  const FailureText text = text_of(result.failure);
  // cause points into this buffer, so it has to live until the last use of cause below.
  char error_text[256];
  const char* cause =
      result.error != 0 ? describe_error(result.error, error_text, sizeof error_text) : nullptr;

  // This is 1024 bytes; a name of 249 bytes takes at most 996 once escaped, so it is not cut.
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
  // A detail from the rewrite wins over the system's text. pseudo_file with neither reads "not a
  // file on a disk (reads more than its size)".
  if (result.failure == Failure::give_owner || result.failure == Failure::pseudo_file ||
      result.failure == Failure::not_a_file_name) {
    // The cause in brackets: it says why, not what failed.
    const char* why = result.detail                            ? result.detail
                      : cause                                  ? cause
                      : result.failure == Failure::pseudo_file ? "reads more than its size"
                                                               : "unknown";
    std::snprintf(what, sizeof what, "%s (%s)", text.action, why);
  } else if (result.failure == Failure::reserve_temp || result.failure == Failure::reserve_output) {
    // The wording is already the whole reason, so a cause is left out even if there is one.
    std::snprintf(what, sizeof what, "%s", text.action);
  } else if (text.action && cause && result.failure != Failure::backup_exists) {
    // backup_exists is kept out of this form because the system's text would only repeat that the
    // file exists.
    std::snprintf(what, sizeof what, "%s: %s", text.action, cause);
  } else {
    // Takes the wording without a cause, or the cause without a wording, as for open_input, or
    // "failed" when there is neither.
    std::snprintf(what, sizeof what, "%s", text.action ? text.action : cause ? cause : "failed");
  }

  // What a roll-back could not take back, by name: "NAME.old and .tempX.dat".
  char left[kMessageSize / 4 + 3 * kScratchNameSize + 16] = "";
  {
    const char* names[4] = {};
    int count = 0;
    // Declared outside the branch because names[0] may point to it when the loop below joins the
    // names.
    char backup[kMessageSize / 4 + 8];
    // A backup that holds the input is named below as the place where the input is kept, so it
    // must not also be listed as a leftover.
    if (result.backup_left && !result.input_in_backup) {
      std::snprintf(backup, sizeof backup, kBackupSuffixFormat, shown);
      names[count++] = backup;
    }
    for (const char* hidden : result.left) {
      if (hidden[0] != '\0') names[count++] = hidden;
    }
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
      // Three names join as "a, b and c"; a single one gets no joint.
      const char* joint = i == 0 ? "" : i + 1 == count ? " and " : ", ";
      const int w = std::snprintf(left + n, sizeof left - n, "%s%s", joint, names[i]);
      // snprintf returns the length it wanted, so a value at or past the room left means a cut.
      // Adding it would move n past the end and make sizeof left - n wrap around.
      if (w < 0 || static_cast<size_t>(w) >= sizeof left - n) break;
      n += static_cast<size_t>(w);
    }
  }

  // Failures before anything was created need no word on what was left.
  // Room for the longest: the name shown, every name left and the words.
  char outcome[sizeof shown + sizeof left + 32] = "";
  // Both stay empty when nothing was left, so one format gives "; input kept in site.css.old" with
  // or without "; .tempX.dat left" after it.
  const char* also = left[0] != '\0' ? "; " : "";
  const char* left_word = left[0] != '\0' ? " left" : "";
  // The order of these tests matters. remove_temp comes first because the file was minified and
  // must not be called unchanged; the two cases that say where the input is now kept come before
  // the one that says it is unchanged.
  if (result.failure == Failure::remove_temp) {
    std::snprintf(outcome, sizeof outcome, "; %s was minified", shown);
  } else if (result.input_left_as[0] != '\0') {
    std::snprintf(outcome, sizeof outcome, "; input kept in %s%s%s%s", result.input_left_as, also,
                  left, left_word);
  } else if (result.input_in_backup) {
    std::snprintf(outcome, sizeof outcome, "; input kept in %s.old%s%s%s", shown, also, left,
                  left_word);
  } else if (left[0] != '\0') {
    std::snprintf(outcome, sizeof outcome, "; %s unchanged; %s left", shown, left);
  } else if (!text.before_any_change) {
    std::snprintf(outcome, sizeof outcome, "; %s left unchanged", shown);
  }

  const int n = std::snprintf(out, size, "pare: %s: %s%s\n", subject, what, outcome);
  if (n < 0) return 0;
  // Returns the bytes really in out, not the length wanted: 5000 with a size of 4096 becomes 4095.
  // size has to be at least 1.
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}
