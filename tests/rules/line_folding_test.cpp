/*
 * Checks how pass one folds tabs and line breaks into spaces while a flag, carried from line to
 * line, decides whether CR and LF survive. The first test drives the pass by hand, the second goes
 * through pass_one_text so that the end of the input is covered too, and the last calls the flag
 * scanner directly on tiny chunks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/line_folding.h"
#include "rules/passes.h"
#include "support/rule_helpers.h"

namespace {

// Lines fed one after another through pass one, as the rewrite does.
struct FoldCase {
  const char* name;
  std::vector<std::string> lines;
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
    PassOneState state;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const std::string& line = c.lines[i];
      std::string out(line.size() + kPassOneSlack, '\0');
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
  EXPECT_EQ(escaped(pass_one_text("/*!\n\r*/\n", FileKind::css, 100)), escaped("/*!\n */ "));
}

TEST(ScanPreservedComment, EmptyChunkKeepsFlag) {
  bool flag = true;
  EXPECT_TRUE(scan_preserved_comment(flag, nullptr, 0));
  // A lone "*" is no marker, so the flag comes back as it went in.
  const unsigned char star_at_end[] = {'a', '*'};
  EXPECT_TRUE(scan_preserved_comment(flag, star_at_end, 2));
  const unsigned char close[] = {'*', '/'};
  EXPECT_FALSE(scan_preserved_comment(flag, close, 2));
}

}  // namespace
