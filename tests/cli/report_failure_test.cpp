/*
 * Checks the wording a user sees when a run fails. One test fills in a result by hand and compares
 * the complete line format_failure writes, system error text included; the other feeds names to
 * escape_name byte by byte. Both functions write into a caller's buffer and return a length, and
 * the tests build their strings from that length.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/describe_error.h"
#include "cli/report_failure.h"

namespace {

std::string message(Failure failure, int error, bool in_backup = false) {
  RewriteResult r;
  r.failure = failure;
  r.error = error;
  r.input_in_backup = in_backup;
  std::strcpy(r.temp_name, "tempCssJsAbCdEf.dat");
  char out[1024];
  // The returned length bounds the string, so a count that is too long or too short shows up as a
  // mismatch.
  return std::string(out, format_failure("site.css", r, out, sizeof out));
}

// The system's text for `error`, as each system words it.
std::string cause(int error) {
  // Asks the same describe_error for the wording, so the expected lines hold whatever text the C
  // library uses.
  char text[256];
  return describe_error(error, text, sizeof text);
}

TEST(FormatFailure, OneLineNamingFileAndCause) {
  EXPECT_EQ(message(Failure::backup_exists, EEXIST),
            "pare: site.css.old: backup already exists; site.css left unchanged\n");
  EXPECT_EQ(message(Failure::open_input, ENOENT), "pare: site.css: " + cause(ENOENT) + "\n");
  EXPECT_EQ(message(Failure::not_regular, 0), "pare: site.css: not a regular file\n");
  EXPECT_EQ(
      message(Failure::write_temp, ENOSPC),
      "pare: tempCssJsAbCdEf.dat: write error: " + cause(ENOSPC) + "; site.css left unchanged\n");
  EXPECT_EQ(message(Failure::write_output, ENOSPC, true),
            "pare: site.css: write error: " + cause(ENOSPC) + "; input kept in site.css.old\n");
  EXPECT_EQ(message(Failure::foreign_symlink, 0),
            "pare: site.css: symbolic link owned by another user; site.css left unchanged\n");
}

// Every byte below 32 and 127 comes out escaped; the rest as it is.
TEST(EscapeName, ControlBytesOnly) {
  // Starts at 1 because a zero byte would end the name early.
  for (int c = 1; c < 256; ++c) {
    SCOPED_TRACE(c);
    const char name[] = {'a', static_cast<char>(c), 'b', '\0'};
    char out[32];
    const std::string shown(out, escape_name(name, out, sizeof out));
    if (c >= 32 && c != 127) {
      EXPECT_EQ(shown, name);
    } else {
      EXPECT_EQ(shown.front(), 'a');
      EXPECT_EQ(shown.back(), 'b');
      EXPECT_EQ(shown[1], '\\');
      for (const char e : shown)
        EXPECT_TRUE(e >= 32 && e != 127);
    }
  }
  char out[32];
  EXPECT_EQ(std::string(out, escape_name("x\ny\033z\t", out, sizeof out)), "x\\ny\\033z\\t");
  // Cut short rather than split an escape.
  EXPECT_EQ(std::string(out, escape_name("ab\033", out, 5)), "ab");
}

}  // namespace
