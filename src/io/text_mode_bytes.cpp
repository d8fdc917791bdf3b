/*
 * Runs the vector scan that path selects, then finishes byte by byte from where it stopped.
 */
#include "io/text_mode_bytes.h"

#if defined(__x86_64__)
#include "io/text_mode_bytes_wide.h"

size_t find_text_mode_byte_sse2(const unsigned char* p, size_t n) {
  return find_text_mode_byte_wide<Sse2>(p, n);
}
#endif

size_t find_text_mode_byte(ScanPath path, const unsigned char* p, size_t n) {
  size_t i = 0;
#if defined(__x86_64__)
  if (path == ScanPath::avx512) i = find_text_mode_byte_avx512(p, n);
  if (path == ScanPath::avx2) i = find_text_mode_byte_avx2(p, n);
  if (path == ScanPath::sse2) i = find_text_mode_byte_sse2(p, n);
#else
  (void)path;
#endif
  // A vector hit returns here at once; with n = 10 no vector fits, so i starts at 0.
  for (; i < n; ++i) {
    const unsigned char c = p[i];
    if (c == '\n' || c == '\r' || c == 26) return i;
  }
  return n;
}
