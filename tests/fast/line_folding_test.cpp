// Each fast implementation's folding kernel (fast/generic/line_folding.h)
// against turn_to_spaces: every byte value at every offset within and across
// vectors, and random buffers of every length at every alignment.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fast/implementation.h"
#include "rules/line_folding.h"
#include "support/random_text.h"
#include "support/rule_helpers.h"

namespace {

TEST(TurnToSpaces, EveryByteAtEveryOffset) {
  for (const Implementation* impl : implementations(true)) {
    SCOPED_TRACE(impl->name);
    for (bool in_preserved_comment : {false, true}) {
      for (int value = 0; value < 256; ++value) {
        for (size_t at = 0; at < 80; ++at) {
          std::vector<unsigned char> want(80, '\t');
          want[at] = static_cast<unsigned char>(value);
          std::vector<unsigned char> got = want;
          turn_to_spaces(want.data(), want.size(), in_preserved_comment);
          impl->turn_to_spaces(got.data(), got.size(), in_preserved_comment);
          ASSERT_EQ(got, want) << "byte " << value << " at " << at << " keep "
                               << in_preserved_comment;
          const bool folds =
              value == '\t' || (!in_preserved_comment && (value == '\r' || value == '\n'));
          ASSERT_EQ(want[at], folds ? ' ' : value);
        }
      }
    }
  }
}

TEST(TurnToSpaces, RandomBuffersEveryLengthAndAlignment) {
  std::mt19937 rng(5);
  for (const Implementation* impl : implementations(true)) {
    SCOPED_TRACE(impl->name);
    for (bool in_preserved_comment : {false, true}) {
      for (size_t len = 0; len <= 200; ++len) {
        for (size_t align = 0; align < 32; ++align) {
          // A guard byte after the text shows a write past its end.
          std::vector<unsigned char> want = random_kernel_bytes(rng, align + len + 1);
          want.back() = '\t';
          std::vector<unsigned char> got = want;
          turn_to_spaces(want.data() + align, len, in_preserved_comment);
          impl->turn_to_spaces(got.data() + align, len, in_preserved_comment);
          ASSERT_EQ(got, want) << "length " << len << " alignment " << align;
        }
      }
    }
  }
}

}  // namespace
