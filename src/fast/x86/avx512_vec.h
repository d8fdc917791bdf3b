#pragma once

// The vector type of the AVX-512 implementation (see sse2_vec.h for what a
// vector type offers): compares give bit masks directly (M), and compress
// is one instruction. Only avx512.cpp, compiled for AVX-512 BW and VBMI2,
// includes it.
#if defined(__x86_64__) && defined(__AVX512BW__) && defined(__AVX512VBMI2__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "fast/x86/sse2_vec.h"

namespace {

struct Avx512 {
  using V = __m512i;
  using M = __mmask64;
  using Narrower = Sse2;
  static constexpr size_t kWidth = 64;
  static constexpr bool kNibbleLookup = true;
  static V load(const unsigned char* p) { return _mm512_loadu_si512(p); }
  static void store(unsigned char* p, V v) { _mm512_storeu_si512(p, v); }
  static V splat(unsigned char c) { return _mm512_set1_epi8(static_cast<char>(c)); }
  static M eq(V a, V b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static M either(M a, M b) { return a | b; }
  static V bits_or(V a, V b) { return _mm512_or_si512(a, b); }
  static V bits_or3(V a, V b, V c) { return _mm512_ternarylogic_epi64(a, b, c, 0xfe); }
  static V bits_xor(V a, V b) { return _mm512_xor_si512(a, b); }
  static V min_u8(V a, V b) { return _mm512_min_epu8(a, b); }
  static uint64_t zero_mask(V v) { return _mm512_testn_epi8_mask(v, v); }
  static V select(V a, V b, M m) { return _mm512_mask_blend_epi8(m, a, b); }
  static uint64_t mask(M m) { return m; }
  static void keep_in_register(V& v) { __asm__("" : "+x"(v)); }
  // A 16-byte table in every lane.
  static V table(const unsigned char* entries) {
    unsigned char lanes[kWidth];
    for (size_t k = 0; k < kWidth; ++k)
      lanes[k] = entries[k % 16];
    return load(lanes);
  }
  static V nibble_classes(V v, V low, V high) {
    const V nibble = _mm512_set1_epi8(0x0f);
    const V lo = _mm512_shuffle_epi8(low, _mm512_and_si512(v, nibble));
    const V hi = _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
    return _mm512_and_si512(lo, hi);
  }
  static uint64_t any_bits(V v, unsigned char bits) {
    return _mm512_test_epi8_mask(v, splat(bits));
  }
  // As Sse2::compress; writes up to kWidth bytes from dst on.
  static size_t compress(unsigned char* dst, const unsigned char* src, uint64_t drop) {
    store(dst, _mm512_maskz_compress_epi8(~drop, load(src)));
    return kWidth - static_cast<size_t>(__builtin_popcountll(drop));
  }
};

}  // namespace

#endif
