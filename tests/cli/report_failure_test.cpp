#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/report_failure.h"

namespace {

std::string message(Failure failure, int error, bool in_backup = false) {
  RewriteResult r;
  r.failure = failure;
  r.error = error;
  r.input_in_backup = in_backup;
  std::strcpy(r.temp_name, "tempCssJsAbCdEf.dat");
  char out[1024];
  return std::string(out, format_failure("site.css", r, out, sizeof out));
}

TEST(FormatFailure, OneLineNamingFileAndCause) {
  EXPECT_EQ(message(Failure::backup_exists, EEXIST),
            "pare: site.css.old: backup already exists; site.css left unchanged\n");
  EXPECT_EQ(message(Failure::open_input, ENOENT), "pare: site.css: No such file or directory\n");
  EXPECT_EQ(message(Failure::not_regular, 0), "pare: site.css: not a regular file\n");
  EXPECT_EQ(message(Failure::write_temp, ENOSPC),
            "pare: tempCssJsAbCdEf.dat: write error: No space left on device; site.css left "
            "unchanged\n");
  EXPECT_EQ(message(Failure::write_output, ENOSPC, true),
            "pare: site.css: write error: No space left on device; input kept in site.css.old\n");
}

}  // namespace
