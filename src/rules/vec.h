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
  using M = V;  // what a compare gives
  static constexpr size_t kWidth = 16;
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
  // Where `m` is set, `b`; elsewhere `a`.
  static V select(V a, V b, V m) {
    return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
  }
  static uint64_t mask(V v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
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

#if defined(__AVX2__)
// For each 8-bit drop mask, the shuffle that packs the kept bytes of 8 to
// the front: byte k of the entry is the index of the k-th kept byte.
struct PackTable {
  uint64_t entry[256];
};

constexpr PackTable make_pack_table() {
  PackTable t{};
  for (unsigned m = 0; m < 256; ++m) {
    uint64_t e = 0;
    unsigned k = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((m >> i & 1) == 0) e |= static_cast<uint64_t>(i) << (8 * k++);
    }
    t.entry[m] = e;
  }
  return t;
}

constexpr PackTable kPackTable = make_pack_table();

struct Avx2 {
  using V = __m256i;
  using M = V;
  static constexpr size_t kWidth = 32;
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
#endif

#if defined(__AVX512BW__) && defined(__AVX512VBMI2__)
// With AVX-512, compares give bit masks directly (M), and compress is one
// instruction.
struct Avx512 {
  using V = __m512i;
  using M = __mmask64;
  static constexpr size_t kWidth = 64;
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
  // As Sse2::compress; writes up to kWidth bytes from dst on.
  static size_t compress(unsigned char* dst, const unsigned char* src, uint64_t drop) {
    store(dst, _mm512_maskz_compress_epi8(~drop, load(src)));
    return kWidth - static_cast<size_t>(__builtin_popcountll(drop));
  }
};
#endif

// Bytes of `v` equal to any of `first, rest...` (unrolled: one compare each).
template <class Vec, unsigned char first, unsigned char... rest>
typename Vec::M any_of(typename Vec::V v) {
  typename Vec::M hit = Vec::eq(v, Vec::splat(first));
  ((hit = Vec::either(hit, Vec::eq(v, Vec::splat(rest)))), ...);
  return hit;
}

}  // namespace

#endif
