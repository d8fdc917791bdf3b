/*
 * Checks where a line is cut at a double slash and where the letters before it spare it. One table
 * drives the test, and each input is stripped once as CSS and once as JavaScript, because some
 * schemes are spared only in scripts.
 */
#include <gtest/gtest.h>

#include <string>

#include "rules/line_comments.h"
#include "support/rule_helpers.h"

namespace {

// The inputs are std::string so that a zero byte can stand inside them; such cases give their
// length explicitly.
struct StripCase {
  const char* name;
  std::string input;
  std::string css;
  std::string js;
};

TEST(StripLineComment, CutsCommentsAndSparesSchemes) {
  const StripCase cases[] = {
      {"comment takes its line feed", "a = 1; // note\n", "a = 1; ", "a = 1; "},
      {"no space before comment", "x = 1;// note\n", "x = 1;", "x = 1;"},
      {"whole line", "// whole line\n", "", ""},
      {"line without comment keeps its LF", "a{}\n", "a{}\n", "a{}\n"},
      {"http", "url(http://h/p.png)\n", "url(http://h/p.png)\n", "url(http://h/p.png)\n"},
      {"https", "url(https://h/p)\n", "url(https://h/p)\n", "url(https://h/p)\n"},
      {"scheme-relative url is cut", "url(//h/p.png)\n", "url(", "url("},
      {"ftp is cut", "ftp://h/f", "ftp:", "ftp:"},
      {"http at position 5 is protected", "http://h", "http://h", "http://h"},
      {"below position 5 is cut", "a://b", "a:", "a:"},
      {"anything may stand before the scheme", "xhttp://y", "xhttp://y", "xhttp://y"},
      {"third slash starts a comment", "http:///x", "http:/", "http:/"},
      {"tg in a script only", "x='tg://msg'", "x='tg:", "x='tg://msg'"},
      {"tg at position 3 is cut", "tg://msg", "tg:", "tg:"},
      {"tg needs ms", "x='tg://mx'", "x='tg:", "x='tg:"},
      {"sapp", "sapp://send", "sapp:", "sapp://send"},
      {"sapp needs s", "sapp://x", "sapp:", "sapp:"},
      {"iber", "iber://forward", "iber:", "iber://forward"},
      {"iber needs fo", "iber://fa", "iber:", "iber:"},
      {"iber with the text ending early", "iber://f", "iber:", "iber:"},
      {"first of two comments", "a // b // c\n", "a ", "a "},
      {"inside a string", "s = 'a//b';\n", "s = 'a", "s = 'a"},
      {"single slash", "a / b\n", "a / b\n", "a / b\n"},
      {"slash at the end", "a/", "a/", "a/"},
      {"uppercase scheme is not protected", "HTTP://h", "HTTP:", "HTTP:"},
      {"zero byte is data", std::string("a\0b // c\nd", 10), std::string("a\0b d", 5),
       std::string("a\0b d", 5)},
      {"next line untouched after a cut", "a // b\nc // d\ne\n", "a c e\n", "a c e\n"},
  };
  for (const StripCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A cut takes the line feed too, so the stripped lines run together: three lines a, c and e
    // come out as one.
    EXPECT_EQ(escaped(strip_line_comment_text(c.input, FileKind::css)), escaped(c.css));
    EXPECT_EQ(escaped(strip_line_comment_text(c.input, FileKind::js)), escaped(c.js));
  }
}

}  // namespace
