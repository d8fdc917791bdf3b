#pragma once

#include "rules/compact_spaces.h"
#include "rules/vec.h"

namespace {

// The bytes of `v` in the before set and in the kind's after set, as masks,
// by one compare per member.
template <class Vec>
struct SpaceSets {
  using V = typename Vec::V;
  V after_by_kind;
  explicit SpaceSets(bool js) : after_by_kind(Vec::splat(js ? ')' : ',')) {}
  uint64_t before(V v) const {
    return Vec::mask(any_of<Vec, '{', '}', ':', ';', ')', '=', '>', '<'>(v));
  }
  uint64_t after(V v) const {
    return Vec::mask(Vec::either(any_of<Vec, '{', '}', ';', ':', '(', '=', '<', '>'>(v),
                                 Vec::eq(v, after_by_kind)));
  }
};

// With AVX2 and AVX-512, by two table look-ups a vector: a byte's class is
// the AND of an entry for its low nibble and one for its high nibble, each
// bit standing for members that share a high nibble:
//   1: ")"              (before set)
//   2: ": ; < = >"      (both sets)
//   4: "{ }"            (both sets)
//   8: "(" and "," (style sheets) or ")" (scripts)   (after set)
inline void space_set_nibble_tables(bool js, unsigned char low[16], unsigned char high[16]) {
  for (int k = 0; k < 16; ++k)
    low[k] = high[k] = 0;
  low[0x9] |= 1;
  for (int k = 0xA; k <= 0xE; ++k)
    low[k] |= 2;
  low[0xB] |= 4;
  low[0xD] |= 4;
  low[0x8] |= 8;
  low[js ? 0x9 : 0xC] |= 8;
  high[0x2] = 1 | 8;
  high[0x3] = 2;
  high[0x7] = 4;
}

#if defined(__AVX2__)
template <>
struct SpaceSets<Avx2> {
  using V = Avx2::V;
  V low_table;
  V high_table;
  explicit SpaceSets(bool js) {
    unsigned char low[16];
    unsigned char high[16];
    space_set_nibble_tables(js, low, high);
    low_table = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low)));
    high_table =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high)));
  }
  V classes(V v) const {
    const V nibble = _mm256_set1_epi8(0x0f);
    const V lo = _mm256_shuffle_epi8(low_table, _mm256_and_si256(v, nibble));
    const V hi = _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    return _mm256_and_si256(lo, hi);
  }
  static uint64_t any(V classes, unsigned char bits) {
    const V none = _mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(bits)),
                                     _mm256_setzero_si256());
    return ~Avx2::mask(none) & 0xffffffffu;
  }
  uint64_t before(V v) const { return any(classes(v), 1 | 2 | 4); }
  uint64_t after(V v) const { return any(classes(v), 2 | 4 | 8); }
};
#endif

#if defined(__AVX512BW__) && defined(__AVX512VBMI2__)
// The same tables as for AVX2, looked up in each 16-byte lane.
template <>
struct SpaceSets<Avx512> {
  using V = Avx512::V;
  V low_table;
  V high_table;
  explicit SpaceSets(bool js) {
    unsigned char low[64];
    unsigned char high[64];
    space_set_nibble_tables(js, low, high);
    for (int k = 16; k < 64; ++k) {
      low[k] = low[k - 16];
      high[k] = high[k - 16];
    }
    low_table = Avx512::load(low);
    high_table = Avx512::load(high);
  }
  V classes(V v) const {
    const V nibble = _mm512_set1_epi8(0x0f);
    const V lo = _mm512_shuffle_epi8(low_table, _mm512_and_si512(v, nibble));
    const V hi = _mm512_shuffle_epi8(high_table, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
    return _mm512_and_si512(lo, hi);
  }
  uint64_t before(V v) const {
    return _mm512_test_epi8_mask(classes(v), _mm512_set1_epi8(1 | 2 | 4));
  }
  uint64_t after(V v) const {
    return _mm512_test_epi8_mask(classes(v), _mm512_set1_epi8(2 | 4 | 8));
  }
};
#endif

// Decides the vector of bytes at `src` at once and writes those kept,
// packed, at `dst`; returns their count. With `run` the spaces, a space is
// dropped when the byte after it is a space (only the last of a run can
// survive) or in the before set, or when its run is killed: it starts right
// after an after-set byte (or, at the vector's first byte, `kill` says so).
// Adding the run's starting bit to `run` carries through the run, so the
// bits that flip are exactly the killed runs. What the byte after each byte
// is comes from the same vector shifted by one, and the byte after the
// vector, src[kWidth], from the tables. Reads and writes as Vec::compress.
template <class Vec>
inline size_t compact_space_vector(const SpaceSets<Vec>& sets, const bool* before_set,
                                   const bool* after_set, const unsigned char* src,
                                   unsigned char* dst, uint64_t& kill) {
  using V = typename Vec::V;
  constexpr size_t kWidth = Vec::kWidth;
  const V cur = Vec::load(src);
  const uint64_t run = Vec::mask(Vec::eq(cur, Vec::splat(' ')));
  if (run == 0) {
    Vec::store(dst, cur);
    kill = after_set[src[kWidth - 1]];
    return kWidth;
  }
  const unsigned char beyond = src[kWidth];
  const uint64_t top = uint64_t{1} << (kWidth - 1);
  const uint64_t space_next = (run >> 1) | (beyond == ' ' ? top : 0);
  const uint64_t before_next = (sets.before(cur) >> 1) | (before_set[beyond] ? top : 0);
  // Bit 0 of the byte before the vector is `kill`'s to say.
  const uint64_t after_prev = sets.after(cur) << 1;
  const uint64_t starts = run & (after_prev | kill);
  const uint64_t killed = ((run + starts) ^ run) & run;
  const uint64_t drop = run & (space_next | before_next | killed);
  const unsigned char last = src[kWidth - 1];
  kill = last == ' ' ? (killed >> (kWidth - 1)) & 1 : after_set[last];
  return Vec::compress(dst, src, drop);
}

template <class Vec>
size_t compact_space_blocks_wide(const CompactBlocks& b, size_t at, size_t& out_ref,
                                 bool& kill_next) {
  constexpr size_t kWidth = Vec::kWidth;
  const SpaceSets<Vec> sets(b.js);
  size_t out = out_ref;
  uint64_t kill = kill_next ? 1 : 0;
  size_t j = at;
  // Vec::compress reads up to two vectors ahead.
  for (; j + 2 * kWidth + 1 <= b.len; j += kWidth)
    out += compact_space_vector<Vec>(sets, b.before_set, b.after_set, b.src + j, b.dst + out, kill);
  out_ref = out;
  kill_next = kill != 0;
  return j;
}

}  // namespace
