#pragma once

#include "rules/byte_pair.h"
#include "rules/vec.h"

namespace {

template <class Vec>
size_t find_byte_pair_wide(const unsigned char* p, size_t n, unsigned char first,
                           unsigned char second) {
  using V = typename Vec::V;
  const V a = Vec::splat(first);
  const V b = Vec::splat(second);
  size_t i = 0;
  for (; i + Vec::kWidth + 1 <= n; i += Vec::kWidth) {
    const uint64_t hits =
        Vec::mask(Vec::eq(Vec::load(p + i), a)) & Vec::mask(Vec::eq(Vec::load(p + i + 1), b));
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctzll(hits));
  }
  // Fewer than a vector and a byte left: go on 16 at a time, then look at
  // the last 16 pairs again (those before i are known not to match), and
  // leave the last byte, whose pair is not known, to the caller.
  for (; i + Sse2::kWidth + 1 <= n; i += Sse2::kWidth) {
    const uint64_t hits = Sse2::mask(Sse2::eq(Sse2::load(p + i), Sse2::splat(first))) &
                          Sse2::mask(Sse2::eq(Sse2::load(p + i + 1), Sse2::splat(second)));
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctzll(hits));
  }
  if (i + 1 < n && n >= Sse2::kWidth + 1) {
    const size_t last = n - 1 - Sse2::kWidth;
    const uint64_t hits = Sse2::mask(Sse2::eq(Sse2::load(p + last), Sse2::splat(first))) &
                          Sse2::mask(Sse2::eq(Sse2::load(p + last + 1), Sse2::splat(second)));
    return hits != 0 ? last + static_cast<size_t>(__builtin_ctzll(hits)) : n - 1;
  }
  return i;
}

}  // namespace
