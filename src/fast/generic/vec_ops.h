#pragma once

// Small helpers over any vector type (see x86/sse2_vec.h), for the generic
// kernels. Internal to each implementation's file, like the kernels.
#include <cstddef>
#include <cstdint>

namespace {

// Bytes of `v` equal to any of `first, rest...` (unrolled: one compare each).
template <class Vec, unsigned char first, unsigned char... rest>
typename Vec::M any_of(typename Vec::V v) {
  typename Vec::M hit = Vec::eq(v, Vec::splat(first));
  ((hit = Vec::either(hit, Vec::eq(v, Vec::splat(rest)))), ...);
  return hit;
}

// The lane of the lowest bit of `m`, which must not be 0.
inline size_t first_lane(uint64_t m) {
  return static_cast<size_t>(__builtin_ctzll(m));
}

// The lane of the highest bit of `m`, or -1 for none.
inline int last_lane(uint64_t m) {
  return m != 0 ? 63 - __builtin_clzll(m) : -1;
}

}  // namespace
