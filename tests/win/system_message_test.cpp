/*
 * Checks the text system_message puts in a caller's buffer: known codes give one trimmed line, an
 * unknown code gives its number, and the returned length leaves out the closing NUL even when the
 * text is cut short.
 */
#include "io/win/system_message.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

TEST(SystemMessage, OneLineWithoutClosingPeriod) {
  const unsigned long codes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                                 ERROR_DISK_FULL, ERROR_ALREADY_EXISTS};
  for (const unsigned long code : codes) {
    SCOPED_TRACE(code);
    char text[256];
    const size_t n = system_message(code, text, sizeof text);
    const std::string s(text, n);
    EXPECT_EQ(s, std::string(text));
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(s.back(), '.');
    EXPECT_NE(s.back(), ' ');
  }
}

TEST(SystemMessage, UnknownCodeAndSmallRoom) {
  char text[64];
  // 0xDEADBEEF is 3735928559 in decimal: "error " and ten digits make 16.
  EXPECT_EQ(system_message(0xDEADBEEF, text, sizeof text), 16u);
  EXPECT_STREQ(text, "error 3735928559");
  char small[4];
  // Four bytes hold three characters and the NUL.
  EXPECT_EQ(system_message(0xDEADBEEF, small, sizeof small), 3u);
  EXPECT_STREQ(small, "err");
}

}  // namespace
