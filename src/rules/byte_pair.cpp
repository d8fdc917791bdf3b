/*
 * Finds a byte pair by running the vector scan that `path` picks, then a byte loop from the offset
 * it returned.
 */
#include "rules/byte_pair.h"

#if defined(__x86_64__)
#include "rules/byte_pair_wide.h"

size_t find_byte_pair_sse2(const unsigned char* p, size_t n, unsigned char first,
                           unsigned char second) {
  return find_byte_pair_wide<Sse2>(p, n, first, second);
}
#endif

size_t find_byte_pair(ScanPath path, const unsigned char* p, size_t n, unsigned char first,
                      unsigned char second) {
  size_t i = 0;
#if defined(__x86_64__)
  if (path == ScanPath::avx512) i = find_byte_pair_avx512(p, n, first, second);
  if (path == ScanPath::avx2) i = find_byte_pair_avx2(p, n, first, second);
  if (path == ScanPath::sse2) i = find_byte_pair_sse2(p, n, first, second);
#else
  (void)path;
#endif
  // A vector hit at i matches again here at once.
  for (; i < n; ++i) {
    // Testing i + 1 == n first keeps p[n] unread.
    if (p[i] == first && (i + 1 == n || p[i + 1] == second)) return i;
  }
  return n;
}
