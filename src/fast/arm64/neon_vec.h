#pragma once

// The vector type of the NEON implementation, which every AArch64 runs (see
// x86/sse2_vec.h for what a vector type offers). NEON has no instruction that
// gathers a compare's lanes into bits, so mask() weighs each lane by its bit
// and adds neighbours pairwise; its table look-ups (TBL) give nibble_classes
// and compress. Lane order is taken as memory order: the path is built for
// little-endian AArch64 only.
#if defined(__aarch64__) && defined(__AARCH64EL__)

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "fast/pack_table.h"

namespace {

struct Neon {
  using V = uint8x16_t;
  using M = V;
  using Narrower = Neon;
  static constexpr size_t kWidth = 16;
  static constexpr bool kNibbleLookup = true;
  static V load(const unsigned char* p) { return vld1q_u8(p); }
  static void store(unsigned char* p, V v) { vst1q_u8(p, v); }
  static V splat(unsigned char c) { return vdupq_n_u8(c); }
  static V eq(V a, V b) { return vceqq_u8(a, b); }
  static V either(V a, V b) { return vorrq_u8(a, b); }
  static V bits_or(V a, V b) { return vorrq_u8(a, b); }
  static V bits_or3(V a, V b, V c) { return bits_or(bits_or(a, b), c); }
  static V bits_xor(V a, V b) { return veorq_u8(a, b); }
  static V min_u8(V a, V b) { return vminq_u8(a, b); }
  static uint64_t zero_mask(V v) { return mask(vceqzq_u8(v)); }
  static V select(V a, V b, V m) { return vbslq_u8(m, b, a); }
  // Each lane keeps its own bit of its half's byte; three pairwise adds then
  // sum each half of 8 lanes into one byte, the low half's first.
  static uint64_t mask(V m) {
    const V weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    V sum = vandq_u8(m, weights);
    sum = vpaddq_u8(sum, sum);
    sum = vpaddq_u8(sum, sum);
    sum = vpaddq_u8(sum, sum);
    return vgetq_lane_u16(vreinterpretq_u16_u8(sum), 0);
  }
  static void keep_in_register(V& v) { __asm__("" : "+w"(v)); }
  static V table(const unsigned char* entries) { return vld1q_u8(entries); }
  // An index past 15 looks up 0; both nibbles are below 16.
  static V nibble_classes(V v, V low, V high) {
    const V lo = vqtbl1q_u8(low, vandq_u8(v, vdupq_n_u8(0x0f)));
    const V hi = vqtbl1q_u8(high, vshrq_n_u8(v, 4));
    return vandq_u8(lo, hi);
  }
  static uint64_t any_bits(V v, unsigned char bits) { return mask(vtstq_u8(v, splat(bits))); }
  // As Sse2::compress, without a branch per dropped byte: one look-up packs
  // each half of 8 bytes to its front, and the high half is stored right
  // after the kept bytes of the low one. Writes up to 8 bytes past the kept
  // ones, and reads none past src + kWidth.
  static size_t compress(unsigned char* dst, const unsigned char* src, uint64_t drop) {
    const unsigned low = static_cast<unsigned>(drop) & 0xff;
    const unsigned high = static_cast<unsigned>(drop >> 8) & 0xff;
    const uint8x8_t low_order = vld1_u8(reinterpret_cast<const uint8_t*>(&kPackTable.entry[low]));
    const uint8x8_t high_order =
        vorr_u8(vld1_u8(reinterpret_cast<const uint8_t*>(&kPackTable.entry[high])), vdup_n_u8(8));
    const V packed = vqtbl1q_u8(load(src), vcombine_u8(low_order, high_order));
    const size_t kept_low = kPackTable.kept[low];
    vst1_u8(dst, vget_low_u8(packed));
    vst1_u8(dst + kept_low, vget_high_u8(packed));
    return kept_low + kPackTable.kept[high];
  }
};

}  // namespace

#endif
