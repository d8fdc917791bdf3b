#pragma once

// The vector type of the AVX2 implementation (see sse2_vec.h for what a
// vector type offers). Only avx2.cpp, compiled with -mavx2, includes it.
#if defined(__x86_64__) && defined(__AVX2__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "fast/pack_table.h"
#include "fast/x86/sse2_vec.h"

namespace {

struct Avx2 {
  using V = __m256i;
  using M = V;
  using Narrower = Sse2;
  static constexpr size_t kWidth = 32;
  static constexpr bool kNibbleLookup = true;
  static V load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
  }
  static void store(unsigned char* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  static V splat(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
  static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V either(V a, V b) { return _mm256_or_si256(a, b); }
  static V bits_or(V a, V b) { return _mm256_or_si256(a, b); }
  static V bits_or3(V a, V b, V c) { return bits_or(bits_or(a, b), c); }
  static V bits_xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V min_u8(V a, V b) { return _mm256_min_epu8(a, b); }
  static uint64_t zero_mask(V v) { return mask(eq(v, _mm256_setzero_si256())); }
  static V select(V a, V b, V m) { return _mm256_blendv_epi8(a, b, m); }
  static uint64_t mask(V v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
  static void keep_in_register(V& v) { __asm__("" : "+x"(v)); }
  // A 16-byte table in every lane.
  static V table(const unsigned char* entries) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
  }
  static V nibble_classes(V v, V low, V high) {
    const V nibble = _mm256_set1_epi8(0x0f);
    const V lo = _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble));
    const V hi = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    return _mm256_and_si256(lo, hi);
  }
  static uint64_t any_bits(V v, unsigned char bits) {
    const V none = _mm256_cmpeq_epi8(_mm256_and_si256(v, splat(bits)), _mm256_setzero_si256());
    return ~mask(none) & 0xffffffffu;
  }
  // As Sse2::compress, without a branch per dropped byte: each group of 8
  // bytes is packed by one shuffle. Writes up to 8 bytes past the kept ones.
  static size_t compress(unsigned char* dst, const unsigned char* src, uint64_t drop) {
    size_t out = 0;
    for (size_t g = 0; g < kWidth; g += 8) {
      const unsigned bits = static_cast<unsigned>(drop >> g) & 0xff;
      const __m128i group = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + g));
      const __m128i order = _mm_cvtsi64_si128(static_cast<long long>(kPackTable.entry[bits]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + out), _mm_shuffle_epi8(group, order));
      out += 8 - static_cast<size_t>(__builtin_popcount(bits));
    }
    return out;
  }
};

}  // namespace

#endif
