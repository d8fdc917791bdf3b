#pragma once

// The vector type of the SSE2 implementation, which every x86-64 runs.
//
// What a vector type offers (the generic kernels in fast/generic/ use
// nothing else, so a new CPU writes one of these and nothing more):
//  - V, a vector of kWidth bytes; M, what a compare gives;
//  - load, store, splat, eq, either (of two compare results), bits_or,
//    bits_or3, bits_xor, min_u8, select (where m, b; elsewhere a);
//  - mask (one bit per byte, byte k in bit k), zero_mask;
//  - compress (the kept bytes packed, see below);
//  - keep_in_register, a hint that keeps constants out of the loop body;
//  - Narrower, the narrowest vector type, for a text shorter than a vector;
//  - kNibbleLookup: whether nibble_classes exists (a byte's class as the
//    AND of two 16-entry table look-ups, by its low and its high nibble),
//    with any_bits (lanes of v that share a bit with `bits`).
// Everything has internal linkage: each implementation's file compiles
// these with its own flags, and no copy may stand in for another's.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

struct Sse2 {
  using V = __m128i;
  using M = V;
  using Narrower = Sse2;
  static constexpr size_t kWidth = 16;
  static constexpr bool kNibbleLookup = false;
  static V load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static void store(unsigned char* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
  static V splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
  static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V either(V a, V b) { return _mm_or_si128(a, b); }
  static V bits_or(V a, V b) { return _mm_or_si128(a, b); }
  static V bits_or3(V a, V b, V c) { return bits_or(bits_or(a, b), c); }
  static V bits_xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V min_u8(V a, V b) { return _mm_min_epu8(a, b); }
  static uint64_t zero_mask(V v) { return mask(eq(v, _mm_setzero_si128())); }
  static V select(V a, V b, V m) {
    return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
  }
  static uint64_t mask(V v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
  static void keep_in_register(V& v) { __asm__("" : "+x"(v)); }
  // Stores the bytes of src[0, kWidth) whose bit in `drop` is clear, packed,
  // at dst, and returns their count. May write up to kWidth bytes past them
  // and read up to kWidth bytes past src + kWidth.
  static size_t compress(unsigned char* dst, const unsigned char* src, uint64_t drop) {
    size_t out = 0;
    size_t from = 0;
    while (drop != 0) {
      const size_t gap = static_cast<size_t>(__builtin_ctzll(drop));
      store(dst + out, load(src + from));
      out += gap - from;
      from = gap + 1;
      drop &= drop - 1;
    }
    store(dst + out, load(src + from));
    return out + kWidth - from;
  }
};

}  // namespace

#endif
