#pragma once

// The table that packs the kept bytes of 8 to the front, for the vector
// types whose compress works a group of 8 bytes at a time with one shuffle
// or look-up (x86/avx2_vec.h, arm64/neon_vec.h).
#include <cstdint>

namespace {

// For each 8-bit drop mask: byte k of `order` is the index of the k-th kept
// byte, and `kept` says how many there are. Aligned so that an entry is
// one 8-byte load.
struct PackTable {
  alignas(8) unsigned char order[256][8];
  unsigned char kept[256];
};

constexpr PackTable make_pack_table() {
  PackTable t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned k = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((m >> i & 1) == 0) t.order[m][k++] = static_cast<unsigned char>(i);
    }
    t.kept[m] = static_cast<unsigned char>(k);
  }
  return t;
}

constexpr PackTable kPackTable = make_pack_table();

}  // namespace
