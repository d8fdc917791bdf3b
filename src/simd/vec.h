#pragma once

// The vector operations the wide kernels are written in, for each width.
// Only the translation units that build a path include this: the AVX2 one is
// compiled with -mavx2, and everything here has internal linkage, so no AVX2
// instruction can leak into code that runs on a CPU without it. Masks hold
// one bit per byte, byte k in bit k, in 64 bits so a carry out of the top
// byte still fits.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

struct Sse2 {
  using V = __m128i;
  static constexpr size_t kWidth = 16;
  static V load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static void store(unsigned char* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
  static V splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
  static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V either(V a, V b) { return _mm_or_si128(a, b); }
  // Where `m` is set, `b`; elsewhere `a`.
  static V select(V a, V b, V m) {
    return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
  }
  static uint64_t mask(V v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
};

#if defined(__AVX2__)
struct Avx2 {
  using V = __m256i;
  static constexpr size_t kWidth = 32;
  static V load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
  }
  static void store(unsigned char* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  static V splat(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
  static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V either(V a, V b) { return _mm256_or_si256(a, b); }
  static V select(V a, V b, V m) { return _mm256_blendv_epi8(a, b, m); }
  static uint64_t mask(V v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
};
#endif

// Bytes of `v` equal to any of `first, rest...` (unrolled: one compare each).
template <class Vec, unsigned char first, unsigned char... rest>
typename Vec::V any_of(typename Vec::V v) {
  typename Vec::V hit = Vec::eq(v, Vec::splat(first));
  ((hit = Vec::either(hit, Vec::eq(v, Vec::splat(rest)))), ...);
  return hit;
}

}  // namespace

#endif
