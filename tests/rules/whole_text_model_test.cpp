// The reference rules, chunk by chunk, against a naive whole-text model of
// the same rules (support/reference_model.h): any difference is a fault in
// one or the other.
#include "support/reference_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/random_text.h"
#include "support/rule_helpers.h"
#include "support/scheme_pieces.h"

namespace {

constexpr FileKind kKinds[] = {FileKind::css, FileKind::js};

const char* kind_name(FileKind kind) {
  return kind == FileKind::js ? "js" : "css";
}

using Pieces = std::vector<std::string>;

// Everything some rule looks at, so that markers overlap, schemes meet their
// slashes, and cuts land between them.
const Pieces kEverything =
    with_scheme_pieces({"/",    "*",    "!",  "/*", "*/", "/*!",  "//",
                        " ",    "  ",   "\t", "\r", "\n", "\r\n", std::string(1, '\0'),
                        "\x80", "\xff", "{",  "}",  ":",  ";",    ",",
                        "(",    ")",    "=",  "<",  ">",  "s",    "a",
                        "x",    "-"});
// Schemes with and without their slashes, and the bytes after them, so that
// every protected form and its near misses ("tg::", "iber://f", "http:///")
// come up often.
const Pieces kSchemes =
    with_scheme_pieces({"//", "/", "s", "m", "f", ":", "x", "\n", "\r", "\t", "*", "/*!", "*/"});
// Few pieces, so that comment markers chain ("*//*", "/*/", "/**/") next to
// spaces and punctuation.
const Pieces kMarkers = {"/", "*", "!", "/*", "*/", "/*!", " ", "  ", "a", "{", ";", ")", ",", "("};

TEST(ReferenceModel, PassTwoMatchesModelOnWholeText) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_text(rng, 1 + round % 90, round % 2 ? kMarkers : kEverything);
    for (FileKind kind : kKinds) {
      const std::string expected = model::pass_two(text, kind);
      ASSERT_EQ(escaped(pass_two_text(text, kind, text.size() + 2)), escaped(expected))
          << kind_name(kind) << " whole, input " << escaped(text);
      for (size_t limit = 2; limit <= 12; ++limit) {
        ASSERT_EQ(escaped(pass_two_text(text, kind, limit)), escaped(expected))
            << kind_name(kind) << " limit " << limit << ", input " << escaped(text);
      }
    }
  }
}

// Each pass-two rule alone, so that a difference points at its rule.
TEST(ReferenceModel, PassTwoRulesMatchModel) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_text(rng, 1 + round % 60, round % 2 ? kMarkers : kEverything);
    ASSERT_EQ(escaped(remove_block_comments_text(text)),
              escaped(model::remove_block_comments(text)))
        << "input " << escaped(text);
    for (FileKind kind : kKinds) {
      const std::string expected = model::tighten_punctuation(model::collapse_spaces(text), kind);
      ASSERT_EQ(escaped(apply_space_rules_text(text, kind)), escaped(expected))
          << kind_name(kind) << ", input " << escaped(text);
    }
  }
}

// With every line in one chunk, pass one must be the model applied line by line.
TEST(ReferenceModel, PassOneMatchesModelLineByLine) {
  std::mt19937 rng(99);
  for (int round = 0; round < 600; ++round) {
    const std::string text = random_text(rng, 1 + round % 90, round % 2 ? kSchemes : kEverything);
    for (FileKind kind : kKinds) {
      ASSERT_EQ(escaped(pass_one_text(text, kind, text.size() + 2)),
                escaped(model::pass_one(text, kind)))
          << kind_name(kind) << ", input " << escaped(text);
    }
  }
}

// Line comments must not depend on where a long line is cut. Whether a chunk
// keeps its line breaks follows that chunk as read, so a "/*!" or "*/" split
// by a cut may decide differently: texts with "*" are compared with CR and LF
// taken as spaces; texts without "*" (whose flag never changes) exactly.
TEST(ReferenceModel, PassOneInSmallChunksCutsLikeWholeLines) {
  auto breaks_as_spaces = [](std::string text) {
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
  };
  std::mt19937 rng(4242);
  for (int round = 0; round < 600; ++round) {
    std::string text = random_text(rng, 1 + round % 90, round % 2 ? kSchemes : kEverything);
    const bool without_stars = round % 4 < 2;
    if (without_stars) {
      for (char& c : text) {
        if (c == '*') c = 'x';
      }
    }
    for (FileKind kind : kKinds) {
      const std::string expected = model::pass_one(text, kind);
      for (size_t limit = 2; limit <= 12; ++limit) {
        const std::string actual = pass_one_text(text, kind, limit);
        if (without_stars) {
          ASSERT_EQ(escaped(actual), escaped(expected))
              << kind_name(kind) << " limit " << limit << ", input " << escaped(text);
        } else {
          ASSERT_EQ(escaped(breaks_as_spaces(actual)), escaped(breaks_as_spaces(expected)))
              << kind_name(kind) << " limit " << limit << ", input " << escaped(text);
        }
      }
    }
  }
}

}  // namespace
