// Where the read limit cuts the text is an accident of the input: the passes
// must give the same bytes for any chunk size as for the text in one piece.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/random_text.h"
#include "support/rule_helpers.h"
#include "support/scheme_pieces.h"

namespace {

// Markers, spaces and punctuation, so that every cut lands next to
// something a rule looks at.
const std::vector<std::string> kPieces =
    with_scheme_pieces({"/",    "*",  "!",  "/*", "*/", "/*!",  "//",
                        " ",    "  ", "{",  "}",  ":",  ";",    ",",
                        "(",    ")",  "=",  "<",  ">",  "a",    "b",
                        "\n",   "\t", "\r", "s",  "x",  "url(", std::string(1, '\0'),
                        "\xe9", "-",  "+"});

TEST(Chunking, PassTwoMatchesWholeText) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_text(rng, 20 + round % 120, kPieces);
    for (FileKind kind : {FileKind::css, FileKind::js}) {
      const std::string whole = pass_two_text(text, kind, text.size() + 2);
      for (size_t limit = 2; limit <= 40; ++limit) {
        const std::string chunked = pass_two_text(text, kind, limit);
        ASSERT_EQ(escaped(chunked), escaped(whole))
            << "input " << escaped(text) << " limit " << limit;
      }
    }
  }
}

// In pass one only line comments must not depend on the cut: the line-break
// flag follows each chunk as read. Texts without "*" keep that flag false, so
// the whole pass must not depend on the cut.
TEST(Chunking, PassOneLineCommentsMatchWholeLine) {
  std::mt19937 rng(777);
  for (int round = 0; round < 300; ++round) {
    std::string text = random_text(rng, 20 + round % 120, kPieces);
    for (char& c : text) {
      if (c == '*') c = 'x';
    }
    for (FileKind kind : {FileKind::css, FileKind::js}) {
      const std::string whole = pass_one_text(text, kind, text.size() + 2);
      for (size_t limit = 2; limit <= 40; ++limit) {
        ASSERT_EQ(escaped(pass_one_text(text, kind, limit)), escaped(whole))
            << "input " << escaped(text) << " limit " << limit;
      }
    }
  }
}

TEST(Chunking, CommentFoundAcrossCut) {
  // With limit 8 each chunk holds 7 bytes: the cut falls inside each marker.
  struct Case {
    const char* name;
    std::string input;
    FileKind kind;
    std::string expected;
  };
  // From the table: the first scheme of both kinds that asks nothing after
  // its "//", and the first script-only one that asks the most.
  std::string both;
  std::string script;
  size_t most = 0;
  for (const ProtectedScheme& s : kProtectedSchemes) {
    if (both.empty() && !s.js_only && s.after.empty()) both = s.before;
    if (s.js_only && s.after.size() > most) {
      most = s.after.size();
      script = std::string(s.before) + "//" + std::string(s.after);
    }
  }
  ASSERT_FALSE(both.empty() || script.empty());
  const Case cases[] = {
      {"slash slash split", "abcdef/ / not\nabcdef//x\nz", FileKind::css, "abcdef/ / not abcdefz"},
      {"scheme split from its slashes", "xx" + both + "//h\n", FileKind::css, "xx" + both + "//h "},
      {"lookahead across the cut", "x=1;" + script + "\n", FileKind::js, "x=1;" + script + " "},
      {"rest of a cut line dropped", "a//bcdefghijklmnop\nq", FileKind::css, "aq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escaped(pass_one_text(c.input, c.kind, 8)), escaped(c.expected));
  }
}

}  // namespace
