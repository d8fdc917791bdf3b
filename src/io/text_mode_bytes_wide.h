#pragma once

#include "rules/vec.h"

namespace {

template <class Vec>
size_t find_text_mode_byte_wide(const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + Vec::kWidth <= n; i += Vec::kWidth) {
    const uint64_t hits = Vec::mask(any_of<Vec, '\n', '\r', 26>(Vec::load(p + i)));
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctzll(hits));
  }
  // The bytes left are fewer than a vector: go on 16 at a time, then look at
  // the last 16 bytes again (those before i are known to be plain), or leave
  // them to the caller.
  for (; i + Sse2::kWidth <= n; i += Sse2::kWidth) {
    const uint64_t hits = Sse2::mask(any_of<Sse2, '\n', '\r', 26>(Sse2::load(p + i)));
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctzll(hits));
  }
  if (i < n && n >= Sse2::kWidth) {
    const size_t last = n - Sse2::kWidth;
    const uint64_t hits = Sse2::mask(any_of<Sse2, '\n', '\r', 26>(Sse2::load(p + last)));
    return hits != 0 ? last + static_cast<size_t>(__builtin_ctzll(hits)) : n;
  }
  return i;
}

}  // namespace
