/*
 * Checks the space rules on short texts, once per file kind, and then the byte sets behind them
 * over all 256 byte values. The two tests belong together: a changed set shows up in the second
 * test as a byte number and in the first as a changed text.
 */
#include <gtest/gtest.h>

#include <string>

#include "rules/byte_classes.h"
#include "rules/space_rules.h"
#include "support/rule_helpers.h"

namespace {

// One input with a result for each kind, since the kinds differ in which bytes swallow the space
// after them.
struct Case {
  const char* name;
  std::string input;
  std::string css;
  std::string js;
};

TEST(SpaceRules, ByKind) {
  // In "a , b" the space before the comma stays for both kinds, as a comma is not in the before
  // set; the space after it goes in css only. After ")" it is the other way round: only the script
  // form drops the space.
  const Case cases[] = {
      {"runs and punctuation", "a  {  b  :  c  ;  }", "a{b:c;}", "a{b:c;}"},
      {"space before comma stays", "a , b { c : d }", "a ,b{c:d}", "a , b{c:d}"},
      {"call in a script", "f ( a , b ) { return a < b ; }", "f (a ,b){return a<b;}",
       "f (a , b){return a<b;}"},
      {"after a closing parenthesis", "url(a) no-repeat", "url(a) no-repeat", "url(a)no-repeat"},
      {"assignment and comparisons", "a = b; a > b; a < b", "a=b;a>b;a<b", "a=b;a>b;a<b"},
      {"plus and minus untouched", "x + y - z", "x + y - z", "x + y - z"},
      {"pseudo class", "a :hover", "a:hover", "a:hover"},
      {"trailing space after brace", "x } ", "x}", "x}"},
      {"leading space before brace", " {x", "{x", "{x"},
      {"line feed is not a space", "*/\n a {", "*/\n a{", "*/\n a{"},
      {"comma then space", "a, b", "a,b", "a, b"},
      {"only spaces", "    ", " ", " "},
      {"space at the very end stays", "a ", "a ", "a "},
      {"tab is not a space here", "a\t{", "a\t{", "a\t{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(apply_space_rules_text(c.input, FileKind::css), c.css);
    EXPECT_EQ(apply_space_rules_text(c.input, FileKind::js), c.js);
  }
}

TEST(ByteClasses, MembersAreExactlyTheListedBytes) {
  const std::string before = "{}:;)=><";
  const std::string after_css = "{};:(=<>,";
  const std::string after_js = "{};:(=<>)";
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const auto b = static_cast<unsigned char>(c);
    // Byte 0 is expected outside the sets: find on a std::string does not count the terminating
    // null as a member.
    EXPECT_EQ(is_before_set(b), before.find(static_cast<char>(c)) != std::string::npos);
    EXPECT_EQ(is_after_set(FileKind::css, b),
              after_css.find(static_cast<char>(c)) != std::string::npos);
    EXPECT_EQ(is_after_set(FileKind::js, b),
              after_js.find(static_cast<char>(c)) != std::string::npos);
  }
}

}  // namespace
