// The reader's AVX-512 path, compiled and called like the rules' (see
// rules/avx512_kernels.cpp).
#include "io/text_mode_bytes.h"
#include "io/text_mode_bytes_wide.h"

size_t find_text_mode_byte_avx512(const unsigned char* p, size_t n) {
  return find_text_mode_byte_wide<Avx512>(p, n);
}
