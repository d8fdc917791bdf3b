// Each fast implementation's chunk functions (fast/generic/chunk_rules.h)
// against the reference's, for both passes and any chunking.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rewrite/rewrite_buffers.h"
#include "support/random_text.h"
#include "support/rule_helpers.h"
#include "support/scheme_pieces.h"

namespace {

// Long text in which the fast paths meet every marker, long space and tab
// runs, and line ends at every offset within a vector.
std::string marker_text(std::mt19937& rng, size_t len) {
  return random_text(
      rng, len,
      {one_of(5, with_scheme_pieces({"/*", "*/",   "/*!", "//",   "/",
                                     "*",  "!",    "{",   "}",    ":",
                                     ";",  ",",    "(",   ")",    "=",
                                     "<",  ">",    "\n",  "\r\n", "\r",
                                     "\t", "\xe9", "a",   "+",    std::string(1, '\0')})),
       run_of(1, '\t', 1, 40), run_of(2, ' ', 1, 40), run_of(2, 'x', 1, 60)});
}

TEST(ChunkRules, PassesMatchTheReference) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 60; ++round) {
    const std::string text = marker_text(rng, 200 + round * 50);
    for (FileKind kind : {FileKind::css, FileKind::js}) {
      for (size_t limit :
           {size_t{2}, size_t{7}, size_t{33}, size_t{64}, size_t{100}, size_t{1000}, kReadLimit}) {
        const std::string one = pass_one_text(text, kind, limit);
        const std::string two = pass_two_text(text, kind, limit);
        for (const Implementation* impl : implementations(true)) {
          ASSERT_EQ(escaped(pass_one_text(text, kind, limit, *impl)), escaped(one))
              << "pass one, " << impl->name << " limit " << limit;
          ASSERT_EQ(escaped(pass_two_text(text, kind, limit, *impl)), escaped(two))
              << "pass two, " << impl->name << " limit " << limit;
        }
      }
    }
  }
}

TEST(ChunkRules, PassOneMarkersAndCommentsAtEveryOffset) {
  // In one line, a "/*!" or "*/" (the first decides whether the line keeps
  // its breaks), a lone "/" or "*", or a "//" at every offset around the
  // vector widths, the others after it as decoys; the line before opens a
  // preserved comment or not. Tabs and line breaks show the flag chosen.
  static const char* const kPieces[][2] = {
      {"/*!", "*/"},       {"*/", "/*!"},  {"/*", "*/"},     {"/*!", "\t"},
      {"*/", "\t"},        {"/ *!", "*/"}, {"*", "/*!"},     {"//x", "*/"},
      {"http://a", "/*!"}, {"/", "//"},    {"*/*!", "\r\n"}, {"/*!\t", "//c"},
  };
  for (const char* before : {"a\n", "/*!\n"}) {
    for (const auto& piece : kPieces) {
      for (size_t k = 0; k < 140; ++k) {
        std::string text = before + std::string(k, 'q') + piece[0] + "\t;" + piece[1] + "\r\n";
        text += "x\ty\n";
        for (FileKind kind : {FileKind::css, FileKind::js}) {
          const std::string want = pass_one_text(text, kind, kReadLimit);
          for (const Implementation* impl : implementations(true)) {
            ASSERT_EQ(escaped(pass_one_text(text, kind, kReadLimit, *impl)), escaped(want))
                << impl->name << ", " << escaped(text);
          }
        }
      }
    }
  }
}

}  // namespace
