/*
 * Holds the line rules of pass one to written-out inputs and outputs. The strip cases run each
 * input as a stylesheet and as a script. The fold cases push lines one by one through
 * pass_one_chunk with a shared state, so what a line becomes can depend on the lines before it.
 * The other tests look at the ends of texts and chunks, where a marker may be incomplete or the
 * chunk empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/line_comments.h"
#include "rules/line_folding.h"
#include "rules/passes.h"
#include "unit/rule_helpers.h"

namespace {

struct StripCase {
  const char* name;
  // A std::string built with an explicit length can hold a zero byte, which a plain literal would
  // end at.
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
    EXPECT_EQ(escaped(strip_text(c.input, FileKind::css)), escaped(c.css));
    EXPECT_EQ(escaped(strip_text(c.input, FileKind::js)), escaped(c.js));
  }
}

// Lines fed one after another through pass one, as the rewrite does.
struct FoldCase {
  const char* name;
  std::vector<std::string> lines;
  // One entry for each of `lines`, as the test indexes both with the same i.
  std::vector<std::string> expected;
};

TEST(FoldWhitespace, PreservedCommentFlagAcrossLines) {
  const FoldCase cases[] = {
      {"tabs and line feeds become spaces",
       {"a {\n", "\tcolor: red;\n", "}\n"},
       {"a { ", " color: red; ", "} "}},
      {"preserved comment keeps its lines",
       {"/*!\n", " * keep\n", " */\n", "x{}\n"},
       {"/*!\n", " * keep\n", " */ ", "x{} "}},
      {"one-line preserved comment leaves the flag set",
       {"/*! keep */\n", "a{}\n", "b{}\n", "/* c */\n", "d{}\n"},
       {"/*! keep */\n", "a{}\n", "b{}\n", "/* c */ ", "d{} "}},
      {"first marker decides", {"/* x */ /*! y\n"}, {"/* x */ /*! y "}},
      {"tabs go inside preserved comments too", {"/*!\n", "\tx\n"}, {"/*!\n", " x\n"}},
      {"CR folded outside, kept inside", {"a\rb\n", "/*!\r\n"}, {"a b ", "/*!\r\n"}},
      {"a cut line loses its line feed", {"a // b\n", "c\n"}, {"a ", "c "}},
      {"marker after a cut is not seen", {"x // see /*! note\n", "y\n"}, {"x ", "y "}},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case and carried through its lines; declared outside the loop, or no flag
    // would reach the next line.
    PassOneState state;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const std::string& line = c.lines[i];
      std::string out(line.size() + kPassOneSlack, '\0');
      // The call fills `out` at its full size and returns the length that resize then cuts it to.
      // No finish call follows, so the lines of the cases all end in a line feed.
      out.resize(pass_one_chunk(state, reinterpret_cast<const unsigned char*>(line.data()),
                                line.size(), reinterpret_cast<unsigned char*>(out.data()),
                                FileKind::css));
      EXPECT_EQ(escaped(out), escaped(c.expected[i])) << "line " << i;
    }
  }
}

// The last line has no line feed, so its final "/" is only settled when the
// input ends; the "*/" it closes must still decide that line's breaks.
TEST(FoldWhitespace, LastLineEndingInCommentClose) {
  EXPECT_EQ(escaped(pass_one_text("/*!\n\r*/", FileKind::css, 100)), escaped("/*!\n */"));
  EXPECT_EQ(escaped(pass_one_text("/*!\n\r*/", FileKind::js, 100)), escaped("/*!\n */"));
  // With a line feed behind the close, that one is folded to a space as well.
  EXPECT_EQ(escaped(pass_one_text("/*!\n\r*/\n", FileKind::css, 100)), escaped("/*!\n */ "));
}

TEST(ScanPreservedComment, EmptyChunkKeepsFlag) {
  bool flag = true;
  EXPECT_TRUE(scan_preserved_comment(flag, nullptr, 0));
  const unsigned char star_at_end[] = {'a', '*'};
  // A star without its slash is no marker, so the flag comes back as it went in.
  EXPECT_TRUE(scan_preserved_comment(flag, star_at_end, 2));
  const unsigned char close[] = {'*', '/'};
  EXPECT_FALSE(scan_preserved_comment(flag, close, 2));
}

}  // namespace
