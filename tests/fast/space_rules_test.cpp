// Each implementation's fused space rule (fast/generic/space_rules.h)
// against collapse_spaces then tighten_punctuation, for any cut of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fast/implementation.h"
#include "rules/passes.h"
#include "support/chunks.h"
#include "support/random_text.h"
#include "support/rule_helpers.h"

namespace {

// The implementation's space rules over `text` in the given pieces.
std::string space_rules_text(const std::vector<std::string_view>& pieces, FileKind kind,
                             const Implementation& impl) {
  PassTwoState state;
  std::string result;
  size_t most = 0;
  for (std::string_view piece : pieces)
    most = std::max(most, piece.size());
  std::vector<unsigned char> work(most + 2);
  std::vector<unsigned char> out(most + 2);
  for (std::string_view piece : pieces) {
    const auto* src = reinterpret_cast<const unsigned char*>(piece.data());
    const size_t n =
        impl.apply_space_rules(state, src, piece.size(), work.data(), out.data(), kind);
    result.append(reinterpret_cast<const char*>(out.data()), n);
  }
  const size_t n = finish_pass_two(state, work.data(), out.data(), kind);
  result.append(reinterpret_cast<const char*>(out.data()), n);
  return result;
}

std::string space_rules_text(std::string_view text, FileKind kind, const Implementation& impl) {
  return space_rules_text(std::vector<std::string_view>{text}, kind, impl);
}

// Space runs of every length next to every kind of byte the rules look at.
std::string space_text(std::mt19937& rng, size_t len) {
  return random_text(rng, len,
                     {run_of(1, ' ', 1, 70), run_of(3, ' ', 1, 3), run_of(2, 'x', 1, 40),
                      one_of(4, {"{", "}", ":", ";", ")", "(", "=", "<", ">", ",", "!", "a", "-",
                                 "+", "\n", "\xe9", std::string(1, '\0')})});
}

TEST(ApplySpaceRules, SameAsCollapseThenTighten) {
  std::mt19937 rng(99);
  for (int round = 0; round < 400; ++round) {
    const std::string text = space_text(rng, 1 + round * 3 % 700);
    for (FileKind kind : {FileKind::css, FileKind::js}) {
      const std::string want = apply_space_rules_text(text, kind);
      // A first piece of 0 to 39 bytes, then pieces of 1 to 90.
      bool first = true;
      const std::vector<std::string_view> pieces = cut_text(text, [&](std::string_view) {
        const size_t n = first ? rng() % 40 : 1 + rng() % 90;
        first = false;
        return n;
      });
      for (const Implementation* impl : implementations()) {
        ASSERT_EQ(escaped(space_rules_text(text, kind, *impl)), escaped(want))
            << impl->name << " input " << escaped(text);
        ASSERT_EQ(escaped(space_rules_text(pieces, kind, *impl)), escaped(want))
            << impl->name << " cut input " << escaped(text);
      }
    }
  }
}

TEST(ApplySpaceRules, RunsAcrossVectorBoundaries) {
  // A run of every length from every start, between bytes of each class:
  // "{" kills the run after it, ";" ends one before it, "a" does neither.
  for (const char* around : {"a{", "{a", "a;", "};", "aa", ")("}) {
    for (size_t start = 0; start < 70; ++start) {
      for (size_t run = 1; run < 70; run += 1 + run / 8) {
        const std::string text = std::string(start, 'x') + around[0] + std::string(run, ' ') +
                                 around[1] + std::string(80, 'y');
        for (FileKind kind : {FileKind::css, FileKind::js}) {
          const std::string want = apply_space_rules_text(text, kind);
          for (const Implementation* impl : implementations()) {
            ASSERT_EQ(space_rules_text(text, kind, *impl), want)
                << impl->name << " around " << around << " start " << start << " run " << run;
          }
        }
      }
    }
  }
}

TEST(ApplySpaceRules, EveryByteBeforeAndAfterARun) {
  // The fast paths tell the byte sets apart by vector look-ups: each of the
  // 256 byte values goes before a run and after one (one and two spaces), at
  // every offset within a vector, so each lane sees each byte.
  for (size_t shift = 0; shift < 33; ++shift) {
    std::string text(shift, 'x');
    for (int c = 0; c < 256; ++c) {
      const char byte = static_cast<char>(c);
      text += std::string("a") + byte + " b " + byte + "c" + byte + "  d  " + byte + "e";
    }
    for (FileKind kind : {FileKind::css, FileKind::js}) {
      const std::string want = apply_space_rules_text(text, kind);
      for (const Implementation* impl : implementations()) {
        ASSERT_EQ(escaped(space_rules_text(text, kind, *impl)), escaped(want))
            << impl->name << " shift " << shift;
      }
    }
  }
}

}  // namespace
