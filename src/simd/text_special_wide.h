#pragma once

#include "simd/vec.h"

namespace {

template <class Vec>
size_t find_text_special_wide(const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + Vec::kWidth <= n; i += Vec::kWidth) {
    const uint64_t hits = Vec::mask(any_of<Vec, '\n', '\r', 26>(Vec::load(p + i)));
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctzll(hits));
  }
  // Short lines end within one wide vector: finish with a narrower one.
  if constexpr (Vec::kWidth > Sse2::kWidth) i += find_text_special_wide<Sse2>(p + i, n - i);
  return i;
}

}  // namespace
