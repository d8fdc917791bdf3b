// The searches of each fast implementation (fast/generic/scans.h) against
// their byte-at-a-time forms: same result for every byte value at every
// offset within and across vectors, and for random buffers of every length
// at every alignment.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fast/implementation.h"
#include "io/text_mode.h"
#include "support/random_text.h"
#include "support/rule_helpers.h"

namespace {

TEST(FindTextModeByte, EveryByteAtEveryOffset) {
  for (const Implementation* impl : implementations(true)) {
    SCOPED_TRACE(impl->name);
    for (int value = 0; value < 256; ++value) {
      for (size_t at = 0; at < 80; ++at) {
        std::vector<unsigned char> buf(80, 'a');
        buf[at] = static_cast<unsigned char>(value);
        const size_t want = find_text_mode_byte(buf.data(), buf.size());
        ASSERT_EQ(impl->find_text_mode_byte(buf.data(), buf.size()), want)
            << "byte " << value << " at " << at;
        ASSERT_EQ(want, value == '\n' || value == '\r' || value == 26 ? at : buf.size());
      }
    }
  }
}

TEST(FindTextModeByte, RandomBuffersEveryLengthAndAlignment) {
  std::mt19937 rng(4);
  for (const Implementation* impl : implementations(true)) {
    SCOPED_TRACE(impl->name);
    for (size_t len = 0; len <= 200; ++len) {
      for (size_t align = 0; align < 32; ++align) {
        std::vector<unsigned char> buf = random_kernel_bytes(rng, len + align);
        // Sparse specials: most scans run through several vectors.
        for (size_t i = align; i < buf.size(); ++i) {
          if (rng() % 8 != 0 && (buf[i] == '\n' || buf[i] == '\r' || buf[i] == 26)) buf[i] = 'y';
        }
        const unsigned char* p = buf.data() + align;
        ASSERT_EQ(impl->find_text_mode_byte(p, len), find_text_mode_byte(p, len))
            << "length " << len << " alignment " << align;
      }
    }
  }
}

TEST(FindBytePair, EveryByteAfterTheFirstAtEveryOffset) {
  for (const Implementation* impl : implementations(true)) {
    SCOPED_TRACE(impl->name);
    for (int value = 0; value < 256; ++value) {
      for (size_t at = 0; at < 79; ++at) {
        // A lone first byte earlier must not count; the pair at `at` must.
        std::vector<unsigned char> buf(80, 'a');
        buf[at / 2] = '/';
        buf[at] = '/';
        buf[at + 1] = static_cast<unsigned char>(value);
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
