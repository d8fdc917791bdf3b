#pragma once

// The table that packs the kept bytes of 8 to the front, for the vector
// types whose compress works a group of 8 bytes at a time with one shuffle
// or look-up (x86/avx2_vec.h, arm64/neon_vec.h; both little-endian, so the
// bytes of an entry in memory are its bytes from the lowest up).
#include <cstdint>

namespace {

// For each 8-bit drop mask: byte k of `entry` (from the lowest) is the index
// of the k-th kept byte, and `kept` says how many there are.
struct PackTable {
  uint64_t entry[256];
  unsigned char kept[256];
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
    t.kept[m] = static_cast<unsigned char>(k);
  }
  return t;
}

constexpr PackTable kPackTable = make_pack_table();

}  // namespace
