/*
 * Searches for two adjacent bytes a vector at a time, returning the first match or the index where
 * the unsearched tail begins, so the caller must check there.
 */
#pragma once

#include "simd/byte_pair.h"
#include "simd/vec.h"

namespace {

template <class Vec>
size_t find_byte_pair_wide(const unsigned char* p, size_t n, unsigned char first,
                           unsigned char second) {
  using V = typename Vec::V;
  const V a = Vec::splat(first);
  const V b = Vec::splat(second);
  size_t i = 0;
  // The extra byte is for the load at i + 1: a 16-byte vector needs 17 bytes left.
  for (; i + Vec::kWidth + 1 <= n; i += Vec::kWidth) {
    const uint64_t hits =
        Vec::mask(Vec::eq(Vec::load(p + i), a)) & Vec::mask(Vec::eq(Vec::load(p + i + 1), b));
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctzll(hits));
  }
  return i;
}

}  // namespace
