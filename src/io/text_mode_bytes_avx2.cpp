// The reader's AVX2 path. Only this file and the rules' AVX2 kernels are
// compiled with -mavx2, and only called once the CPU has reported AVX2 (see
// rules/scan_path.h).
#include "io/text_mode_bytes.h"
#include "io/text_mode_bytes_wide.h"

size_t find_text_mode_byte_avx2(const unsigned char* p, size_t n) {
  return find_text_mode_byte_wide<Avx2>(p, n);
}
