// The rules' AVX2 paths (the reader's is io/text_mode_bytes_avx2.cpp). Only
// these two files are compiled with -mavx2, and they are only called once the
// CPU has reported AVX2 (see scan_path.h).
#include "rules/byte_pair_wide.h"
#include "rules/compact_spaces_wide.h"
#include "rules/fold_bytes.h"
#include "rules/fold_bytes_wide.h"
#include "rules/pass_two_plain_wide.h"
#include "rules/plain_lines_wide.h"

size_t fold_bytes_avx2(unsigned char* p, size_t n, bool keep_breaks) {
  return fold_bytes_wide<Avx2>(p, n, keep_breaks);
}

size_t compact_space_blocks_avx2(const CompactBlocks& b, size_t at, size_t& out, bool& kill_next) {
  return compact_space_blocks_wide<Avx2>(b, at, out, kill_next);
}

PlainRun fold_plain_run_avx2(const unsigned char* src, size_t n, unsigned char* dst, bool js) {
  return fold_plain_run_wide<Avx2>(src, n, dst, js);
}

size_t find_byte_pair_avx2(const unsigned char* p, size_t n, unsigned char first,
                           unsigned char second) {
  return find_byte_pair_wide<Avx2>(p, n, first, second);
}

size_t pass_two_plain_avx2(const PassTwoPlain& p, size_t& taken) {
  return pass_two_plain_wide<Avx2>(p, taken);
}
