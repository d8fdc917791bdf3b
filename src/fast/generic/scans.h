#pragma once

// Searches a vector at a time: for the reader's text-mode bytes, and for the
// byte pairs that the comment rules look for.
#include "fast/generic/vec_ops.h"
#include "io/text_mode.h"

namespace {

// Held to find_text_mode_byte (io/text_mode.h).
template <class Vec>
size_t find_text_mode_byte_fast(const unsigned char* p, size_t n) {
  using Tail = typename Vec::Tail;
  size_t i = 0;
  for (; i + Vec::kWidth <= n; i += Vec::kWidth) {
    const uint64_t hits = Vec::mask(any_of<Vec, kLf, kCr, kCtrlZ>(Vec::load(p + i)));
    if (hits != 0) return i + first_lane(hits);
  }
  // The bytes left are fewer than a vector: go on with narrower ones, then
  // look at the last of them again (the bytes before i are known to be
  // plain), or leave the rest to the plain search.
  for (; i + Tail::kWidth <= n; i += Tail::kWidth) {
    const uint64_t hits = Tail::mask(any_of<Tail, kLf, kCr, kCtrlZ>(Tail::load(p + i)));
    if (hits != 0) return i + first_lane(hits);
  }
  if (i < n && n >= Tail::kWidth) {
    const size_t last = n - Tail::kWidth;
    const uint64_t hits = Tail::mask(any_of<Tail, kLf, kCr, kCtrlZ>(Tail::load(p + last)));
    return hits != 0 ? last + first_lane(hits) : n;
  }
  return i + find_text_mode_byte(p + i, n - i);
}

// Offset of the first `first` in p[0, n) that is followed by `second`, or
// of a `first` that ends the text (the byte after it is not known yet), or
// n when there is neither. Finds "//" and "/*" for the comment rules.
template <class Vec>
size_t find_byte_pair(const unsigned char* p, size_t n, unsigned char first, unsigned char second) {
  using Tail = typename Vec::Tail;
  size_t i = 0;
  for (; i + Vec::kWidth + 1 <= n; i += Vec::kWidth) {
    const uint64_t hits = Vec::mask(Vec::eq(Vec::load(p + i), Vec::splat(first))) &
                          Vec::mask(Vec::eq(Vec::load(p + i + 1), Vec::splat(second)));
    if (hits != 0) return i + first_lane(hits);
  }
  // Fewer than a vector and a byte left: go on with narrower vectors, then
  // look at the last pairs again (those before i are known not to match),
  // and leave the last byte, whose pair is not known, to the byte loop.
  for (; i + Tail::kWidth + 1 <= n; i += Tail::kWidth) {
    const uint64_t hits = Tail::mask(Tail::eq(Tail::load(p + i), Tail::splat(first))) &
                          Tail::mask(Tail::eq(Tail::load(p + i + 1), Tail::splat(second)));
    if (hits != 0) return i + first_lane(hits);
  }
  if (i + 1 < n && n >= Tail::kWidth + 1) {
    const size_t last = n - 1 - Tail::kWidth;
    const uint64_t hits = Tail::mask(Tail::eq(Tail::load(p + last), Tail::splat(first))) &
                          Tail::mask(Tail::eq(Tail::load(p + last + 1), Tail::splat(second)));
    if (hits != 0) return last + first_lane(hits);
    i = n - 1;
  }
  for (; i < n; ++i) {
    if (p[i] == first && (i + 1 == n || p[i + 1] == second)) return i;
  }
  return n;
}

// As find_byte_pair, copying p[0, stop) to dst on the way, so that the
// text before the pair is read once. May write any byte of p[stop, n) to
// the same offset of dst too (dst has room for n).
template <class Vec>
size_t copy_to_byte_pair(const unsigned char* p, size_t n, unsigned char* dst, unsigned char first,
                         unsigned char second) {
  using Tail = typename Vec::Tail;
  size_t i = 0;
  for (; i + Vec::kWidth + 1 <= n; i += Vec::kWidth) {
    const typename Vec::V v = Vec::load(p + i);
    Vec::store(dst + i, v);
    const uint64_t hits = Vec::mask(Vec::eq(v, Vec::splat(first))) &
                          Vec::mask(Vec::eq(Vec::load(p + i + 1), Vec::splat(second)));
    if (hits != 0) return i + first_lane(hits);
  }
  for (; i + Tail::kWidth + 1 <= n; i += Tail::kWidth) {
    const typename Tail::V v = Tail::load(p + i);
    Tail::store(dst + i, v);
    const uint64_t hits = Tail::mask(Tail::eq(v, Tail::splat(first))) &
                          Tail::mask(Tail::eq(Tail::load(p + i + 1), Tail::splat(second)));
    if (hits != 0) return i + first_lane(hits);
  }
  for (; i < n; ++i) {
    dst[i] = p[i];
    if (p[i] == first && (i + 1 == n || p[i + 1] == second)) return i;
  }
  return n;
}

}  // namespace
