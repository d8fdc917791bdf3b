// The rules' AVX-512 paths (the reader's is io/text_mode_bytes_avx512.cpp).
// Only these two files are compiled for AVX-512, and they are only called
// once the CPU has reported AVX-512 BW and VBMI2 (see scan_path.h).
#include "rules/byte_pair_wide.h"
#include "rules/compact_spaces_wide.h"
#include "rules/fold_bytes.h"
#include "rules/fold_bytes_wide.h"
#include "rules/pass_two_plain_wide.h"
#include "rules/plain_lines_wide.h"

size_t fold_bytes_avx512(unsigned char* p, size_t n, bool keep_breaks) {
  return fold_bytes_wide<Avx512>(p, n, keep_breaks);
}

size_t compact_space_blocks_avx512(const CompactBlocks& b, size_t at, size_t& out,
                                   bool& kill_next) {
  return compact_space_blocks_wide<Avx512>(b, at, out, kill_next);
}

PlainRun fold_plain_run_avx512(const unsigned char* src, size_t n, unsigned char* dst, bool js) {
  return fold_plain_run_wide<Avx512>(src, n, dst, js);
}

size_t find_byte_pair_avx512(const unsigned char* p, size_t n, unsigned char first,
                             unsigned char second) {
  return find_byte_pair_wide<Avx512>(p, n, first, second);
}

size_t pass_two_plain_avx512(const PassTwoPlain& p, size_t& taken) {
  return pass_two_plain_wide<Avx512>(p, taken);
}
