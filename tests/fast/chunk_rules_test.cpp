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

}  // namespace
