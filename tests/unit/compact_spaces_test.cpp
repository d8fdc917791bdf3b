// Each implementation's space rules against collapse_spaces then
// tighten_punctuation, for any cut of the text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fast/implementation.h"
#include "rules/passes.h"
#include "unit/rule_helpers.h"

namespace {

// The implementation's space rules over `text` cut after each offset in
// `cuts`.
std::string compact_text(const std::string& text, FileKind kind, const Implementation& impl,
                         const std::vector<size_t>& cuts) {
  PassTwoState state;
  std::string result;
  std::vector<unsigned char> scratch(text.size() + 2);
  std::vector<unsigned char> out(text.size() + 2);
  size_t start = 0;
  auto run = [&](size_t end) {
    const auto* src = reinterpret_cast<const unsigned char*>(text.data()) + start;
    const size_t n = impl.compact_spaces(state, src, end - start, scratch.data(), out.data(), kind);
    result.append(reinterpret_cast<const char*>(out.data()), n);
    start = end;
  };
  for (size_t cut : cuts)
    run(cut);
  run(text.size());
  const size_t n = finish_pass_two(state, scratch.data(), out.data(), kind);
  result.append(reinterpret_cast<const char*>(out.data()), n);
  return result;
}

// Space runs of every length next to every kind of byte the rules look at.
std::string random_text(std::mt19937& rng, size_t len) {
  static const std::string kBytes = std::string("{}:;)(=<>,!a-+\n\xe9") + '\0';
  std::string text;
  while (text.size() < len) {
    const size_t roll = rng() % 10;
    if (roll < 4) {
      text.append(1 + rng() % (roll == 0 ? 70 : 3), ' ');
    } else if (roll < 6) {
      text.append(1 + rng() % 40, 'x');
    } else {
      text += kBytes[rng() % kBytes.size()];
    }
  }
  return text;
}

TEST(CompactSpaces, SameAsCollapseThenTighten) {
  std::mt19937 rng(99);
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_text(rng, 1 + round * 3 % 700);
    for (FileKind kind : {FileKind::css, FileKind::js}) {
      const std::string want = compact_spaces_text(text, kind);
      std::vector<size_t> cuts;
      for (size_t at = rng() % 40; at < text.size(); at += 1 + rng() % 90)
        cuts.push_back(at);
      for (const Implementation* impl : implementations()) {
        ASSERT_EQ(escaped(compact_text(text, kind, *impl, {})), escaped(want))
            << impl->name << " input " << escaped(text);
        ASSERT_EQ(escaped(compact_text(text, kind, *impl, cuts)), escaped(want))
            << impl->name << " cut input " << escaped(text);
      }
    }
  }
}

TEST(CompactSpaces, RunsAcrossVectorBoundaries) {
  // A run of every length from every start, between bytes of each class:
  // "{" kills the run after it, ";" ends one before it, "a" does neither.
  for (const char* around : {"a{", "{a", "a;", "};", "aa", ")("}) {
    for (size_t start = 0; start < 70; ++start) {
      for (size_t run = 1; run < 70; run += 1 + run / 8) {
        const std::string text = std::string(start, 'x') + around[0] + std::string(run, ' ') +
                                 around[1] + std::string(80, 'y');
        for (FileKind kind : {FileKind::css, FileKind::js}) {
          const std::string want = compact_spaces_text(text, kind);
          for (const Implementation* impl : implementations()) {
            ASSERT_EQ(compact_text(text, kind, *impl, {}), want)
                << impl->name << " around " << around << " start " << start << " run " << run;
          }
        }
      }
    }
  }
}

TEST(CompactSpaces, EveryByteBeforeAndAfterARun) {
  // The wide paths tell the byte sets apart by vector look-ups: each of the
  // 256 byte values goes before a run and after one (one and two spaces), at
  // every offset within a vector, so each lane sees each byte.
  for (size_t shift = 0; shift < 33; ++shift) {
    std::string text(shift, 'x');
    for (int c = 0; c < 256; ++c) {
      const char byte = static_cast<char>(c);
      text += std::string("a") + byte + " b " + byte + "c" + byte + "  d  " + byte + "e";
    }
    for (FileKind kind : {FileKind::css, FileKind::js}) {
      const std::string want = compact_spaces_text(text, kind);
      for (const Implementation* impl : implementations()) {
        ASSERT_EQ(escaped(compact_text(text, kind, *impl, {})), escaped(want))
            << impl->name << " shift " << shift;
      }
    }
  }
}

}  // namespace
