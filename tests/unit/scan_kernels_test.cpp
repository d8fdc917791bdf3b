// The kernels of each fast implementation against the reference: same
// result for every byte value at every offset within and across vectors, and
// for random buffers of every length at every alignment.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fast/implementation.h"
#include "io/text_mode.h"
#include "rules/line_folding.h"
#include "unit/rule_helpers.h"

namespace {

// Random bytes, mostly plain, with the bytes the kernels look for mixed in.
std::vector<unsigned char> random_bytes(std::mt19937& rng, size_t n) {
  static const unsigned char kSpecial[] = {'\n', '\r', 26, '\t', ' ', 0, 255, 'a'};
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> roll(0, 15);
  std::vector<unsigned char> v(n);
  for (unsigned char& c : v) {
    const int r = roll(rng);
    // Of 16 rolls, 2 give a listed byte, 2 any byte value and 12 a plain 'x'.
    c = r < 2 ? kSpecial[byte(rng) % sizeof kSpecial]
              : static_cast<unsigned char>(r < 4 ? byte(rng) : 'x');
  }
  return v;
}

TEST(Implementations, TheReferenceFirstTheFastestActive) {
  const std::vector<const Implementation*> all = implementations();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), &reference_implementation());
  // Both ends are compared by address, so the list must hold the very objects these functions
  // return. Where one implementation is supported, front and back are the same.
  EXPECT_EQ(all.back(), &active_implementation());
#if defined(__x86_64__)
  // This also keeps the tests below from passing emptily: without a fast implementation their
  // loops would have nothing to run.
  EXPECT_TRUE(active_implementation().takes_plain_text) << "SSE2 is part of every x86-64";
#endif
}

TEST(FindTextSpecial, EveryByteAtEveryOffset) {
  for (const Implementation* impl : implementations(true)) {
    SCOPED_TRACE(impl->name);
    for (int value = 0; value < 256; ++value) {
      // 80 bytes make five 16-byte vectors, or two 32-byte ones and a tail of 16, so the byte
      // visits vector starts, ends and the tail.
      for (size_t at = 0; at < 80; ++at) {
        std::vector<unsigned char> buf(80, 'a');
        buf[at] = static_cast<unsigned char>(value);
        const size_t want = find_text_mode_byte(buf.data(), buf.size());
        ASSERT_EQ(impl->find_text_mode_byte(buf.data(), buf.size()), want)
            << "byte " << value << " at " << at;
        // Checks the reference itself against the rule spelled out: the index of a LF, CR or
        // Ctrl-Z, or the length (80) when there is none.
        ASSERT_EQ(want, value == '\n' || value == '\r' || value == 26 ? at : buf.size());
      }
    }
  }
}

TEST(FindTextSpecial, RandomBuffersEveryLengthAndAlignment) {
  std::mt19937 rng(4);
  for (const Implementation* impl : implementations(true)) {
    SCOPED_TRACE(impl->name);
    for (size_t len = 0; len <= 200; ++len) {
      // Whatever address the vector gets, 32 successive starts cover every remainder modulo 32.
      for (size_t align = 0; align < 32; ++align) {
        std::vector<unsigned char> buf = random_bytes(rng, len + align);
        // Sparse specials: most scans run through several vectors.
        for (size_t i = align; i < buf.size(); ++i) {
          // Seven of eight specials become 'y', leaving about one in 165 bytes. The bytes before
          // `align` keep theirs, so a kernel that looked before its start could report a wrong
          // index.
          if (rng() % 8 != 0 && (buf[i] == '\n' || buf[i] == '\r' || buf[i] == 26)) buf[i] = 'y';
        }
        // With length and alignment both 0 the vector is empty and p may be null, so the kernels
        // must accept that with a zero length.
        const unsigned char* p = buf.data() + align;
        ASSERT_EQ(impl->find_text_mode_byte(p, len), find_text_mode_byte(p, len))
            << "length " << len << " alignment " << align;
      }
    }
  }
}

TEST(TurnToSpaces, EveryByteAtEveryOffset) {
  for (const Implementation* impl : implementations(true)) {
    SCOPED_TRACE(impl->name);
    for (bool keep_breaks : {false, true}) {
      for (int value = 0; value < 256; ++value) {
        for (size_t at = 0; at < 80; ++at) {
          // Tabs fold in both modes, so every position around the tested byte has to be rewritten
          // and a skipped one shows up.
          std::vector<unsigned char> want(80, '\t');
          want[at] = static_cast<unsigned char>(value);
          // The copy is taken before the reference runs, because both functions change their
          // buffer in place.
          std::vector<unsigned char> got = want;
          turn_to_spaces(want.data(), want.size(), keep_breaks);
          impl->turn_to_spaces(got.data(), got.size(), keep_breaks);
          ASSERT_EQ(got, want) << "byte " << value << " at " << at << " keep " << keep_breaks;
          const bool folds = value == '\t' || (!keep_breaks && (value == '\r' || value == '\n'));
          // Pins the reference to the rule as well, so that a mistake shared by both sides does
          // not pass.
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
    for (bool keep_breaks : {false, true}) {
      for (size_t len = 0; len <= 200; ++len) {
        for (size_t align = 0; align < 32; ++align) {
          // A guard byte after the text shows a write past its end.
          std::vector<unsigned char> want = random_bytes(rng, align + len + 1);
          // The guard is a tab because both modes would turn it into a space. Comparing the whole
          // vectors also covers the `align` bytes before the text.
          want.back() = '\t';
          std::vector<unsigned char> got = want;
          turn_to_spaces(want.data() + align, len, keep_breaks);
          impl->turn_to_spaces(got.data() + align, len, keep_breaks);
          ASSERT_EQ(got, want) << "length " << len << " alignment " << align;
        }
      }
    }
  }
}

TEST(FindBytePair, EveryByteAfterTheFirstAtEveryOffset) {
  for (const Implementation* impl : implementations(true)) {
    SCOPED_TRACE(impl->name);
    for (int value = 0; value < 256; ++value) {
      // Stops at 78 so that the pair's second byte, at + 1, still lies within the 80 bytes.
      for (size_t at = 0; at < 79; ++at) {
        // A lone first byte earlier must not count; the pair at `at` must.
        std::vector<unsigned char> buf(80, 'a');
        // For `at` 7 the lone slash sits at 3, followed by 'a'. For 0 both slashes are the same
        // byte, and for 1 they are neighbours, so a slash directly precedes the tested pair.
        buf[at / 2] = '/';
        buf[at] = '/';
        buf[at + 1] = static_cast<unsigned char>(value);
        // Only the value '*' completes a pair. The other 255 values compare what each side returns
        // when nothing is found.
        const size_t want =
            reference_implementation().find_byte_pair(buf.data(), buf.size(), '/', '*');
        ASSERT_EQ(impl->find_byte_pair(buf.data(), buf.size(), '/', '*'), want)
            << "byte " << value << " at " << at;
      }
    }
  }
}

TEST(FindBytePair, RandomBuffersEveryLengthAndAlignment) {
  std::mt19937 rng(6);
  for (const Implementation* impl : implementations(true)) {
    SCOPED_TRACE(impl->name);
    for (size_t len = 0; len <= 200; ++len) {
      for (size_t align = 0; align < 32; ++align) {
        std::vector<unsigned char> buf(align + len);
        // Sparse slashes and stars, so that most scans cross whole vectors.
        for (unsigned char& c : buf)
          c = rng() % 8 == 0 ? "/*"[rng() % 2] : 'a';
        const unsigned char* p = buf.data() + align;
        // Equal bytes let pairs overlap: in "a///" one starts at 1 and another at 2, and both
        // sides must report the same one. Either pair starts at a given position with a chance of
        // 1 in 256, so many buffers hold none.
        for (unsigned char second : {'/', '*'}) {
          ASSERT_EQ(impl->find_byte_pair(p, len, '/', second),
                    reference_implementation().find_byte_pair(p, len, '/', second))
              << "length " << len << " alignment " << align;
        }
      }
    }
  }
}

}  // namespace
