// The line-comment rule over every entry of the protected schemes' table,
// whatever the table holds (the tests also run over a made-up one).
#include <gtest/gtest.h>

#include <string>

#include "rules/line_comments.h"
#include "support/rule_helpers.h"

namespace {

// Every scheme of the table, as the table says: protected in the kinds it
// applies to once a line holds kSchemeReach bytes before its "//", and only
// when all the bytes it asks for follow.
TEST(StripLineComment, FollowsEverySchemeOfTheTable) {
  for (const ProtectedScheme& s : kProtectedSchemes) {
    const std::string before(s.before);
    const std::string after(s.after);
    SCOPED_TRACE(before + "//" + after);
    const std::string line = std::string(kSchemeReach, 'x') + before + "//" + after + "z";
    const std::string cut = std::string(kSchemeReach, 'x') + before;
    for (FileKind kind : {FileKind::css, FileKind::js}) {
      const bool applies = kind == FileKind::js || !s.js_only;
      EXPECT_EQ(strip_line_comment_text(line, kind), applies ? line : cut);
      if (!after.empty()) {
        const std::string short_of = cut + "//" + after.substr(0, after.size() - 1);
        EXPECT_EQ(strip_line_comment_text(short_of + "\n", kind), cut);
        EXPECT_EQ(strip_line_comment_text(short_of, kind), cut);
      }
      // Nearer the start of its line than the reach, it is a comment.
      const std::string near = "\n" + before.substr(1) + "//" + after;
      EXPECT_EQ(strip_line_comment_text(near, kind), "\n" + before.substr(1));
    }
  }
}

}  // namespace
