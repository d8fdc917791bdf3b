#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Runs of bytes of one class (a name, a literal's quiet bytes, white
// space), found sixteen bytes a step where the text holds that many: the
// end of a run is where a loop of a byte a step guesses wrong, once a
// token. Plain vectors of the compiler's own, so every CPU builds them.

using Lanes = unsigned char __attribute__((vector_size(16)));

// A comparison's result as lanes of 0 or 0xff.
template <typename Mask>
inline Lanes lanes(Mask m) {
  return reinterpret_cast<Lanes>(m);
}

// The first lane of `in` that is clear, or 16.
inline size_t first_clear_lane(Lanes in) {
  uint64_t half[2];
  std::memcpy(half, &in, sizeof half);
  for (size_t h = 0; h < 2; ++h) {
    const uint64_t clear = ~half[h];
    if (clear == 0) continue;
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(clear)
                                                                : std::countl_zero(clear);
    return 8 * h + static_cast<size_t>(bits) / 8;
  }
  return 16;
}

// Where the run from p[k] of bytes in a class ends, at most at n:
// `in_class` tells sixteen at a time (lanes of 0xff for the class),
// `byte_in_class` one, for the last few.
template <typename Sixteen, typename One>
inline size_t class_run(const unsigned char* p, size_t k, size_t n, Sixteen in_class,
                        One byte_in_class) {
  for (; n - k >= 16; k += 16) {
    Lanes v;
    std::memcpy(&v, p + k, sizeof v);
    const size_t lane = first_clear_lane(in_class(v));
    if (lane < 16) return k + lane;
  }
  while (k < n && byte_in_class(p[k]))
    ++k;
  return k;
}
