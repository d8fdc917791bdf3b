#pragma once

// Searches a vector at a time: for the reader's text-mode bytes, and for the
// byte pairs that the comment rules look for.
#include "fast/generic/vec_ops.h"
#include "fast/generic/vector_tail.h"
#include "io/text_mode.h"

namespace {

// Held to find_text_mode_byte (io/text_mode.h).
template <class Vec>
size_t find_text_mode_byte_fast(const unsigned char* p, size_t n) {
  if (n < Vec::kWidth) {
    if constexpr (kHasNarrower<Vec>) return find_text_mode_byte_fast<typename Vec::Narrower>(p, n);
    return find_text_mode_byte(p, n);
  }
  return find_in_vectors<Vec::kWidth>(
      0, n, [p](size_t at) { return Vec::mask(any_of<Vec, kLf, kCr, kCtrlZ>(Vec::load(p + at))); });
}

// Lanes of the vector at p + at that hold `first` followed by `second`.
template <class Vec>
[[gnu::always_inline]] inline uint64_t byte_pairs(typename Vec::V v, const unsigned char* p,
                                                  size_t at, unsigned char first,
                                                  unsigned char second) {
  return Vec::mask(Vec::eq(v, Vec::splat(first))) &
         Vec::mask(Vec::eq(Vec::load(p + at + 1), Vec::splat(second)));
}

// Offset of the first `first` in p[0, n) that is followed by `second`, or
// of a `first` that ends the text (the byte after it is not known yet), or
// n when there is neither. Finds "//" and "/*" for the comment rules. The
// vectors look at the pairs that start in p[0, n - 1), the last byte alone.
template <class Vec>
size_t find_byte_pair(const unsigned char* p, size_t n, unsigned char first, unsigned char second) {
  if (n < Vec::kWidth + 1) {
    if constexpr (kHasNarrower<Vec>)
      return find_byte_pair<typename Vec::Narrower>(p, n, first, second);
    for (size_t i = 0; i < n; ++i) {
      if (p[i] == first && (i + 1 == n || p[i + 1] == second)) return i;
    }
    return n;
  }
  const size_t at = find_in_vectors<Vec::kWidth>(
      0, n - 1, [=](size_t i) { return byte_pairs<Vec>(Vec::load(p + i), p, i, first, second); });
  return at == n - 1 && p[at] != first ? n : at;
}

// As find_byte_pair, copying p[0, stop) to dst on the way, so that the
// text before the pair is read once. May write any byte of p[stop, n) to
// the same offset of dst too (dst has room for n).
template <class Vec>
size_t copy_to_byte_pair(const unsigned char* p, size_t n, unsigned char* dst, unsigned char first,
                         unsigned char second) {
  if (n < Vec::kWidth + 1) {
    if constexpr (kHasNarrower<Vec>)
      return copy_to_byte_pair<typename Vec::Narrower>(p, n, dst, first, second);
    for (size_t i = 0; i < n; ++i) {
      dst[i] = p[i];
      if (p[i] == first && (i + 1 == n || p[i + 1] == second)) return i;
    }
    return n;
  }
  const size_t at = find_in_vectors<Vec::kWidth>(0, n - 1, [=](size_t i) {
    const typename Vec::V v = Vec::load(p + i);
    Vec::store(dst + i, v);
    return byte_pairs<Vec>(v, p, i, first, second);
  });
  if (at < n - 1) return at;
  dst[at] = p[at];
  return p[at] != first ? n : at;
}

}  // namespace
