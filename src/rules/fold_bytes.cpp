/*
 * Folds bytes to spaces in place, whole vectors first, then one at a time from the count returned.
 */
#include "rules/fold_bytes.h"

#if defined(__x86_64__)
#include "rules/fold_bytes_wide.h"

size_t fold_bytes_sse2(unsigned char* p, size_t n, bool keep_breaks) {
  return fold_bytes_wide<Sse2>(p, n, keep_breaks);
}
#endif

void fold_bytes(ScanPath path, unsigned char* p, size_t n, bool keep_breaks) {
  size_t i = 0;
#if defined(__x86_64__)
  if (path == ScanPath::avx512) i = fold_bytes_avx512(p, n, keep_breaks);
  if (path == ScanPath::avx2) i = fold_bytes_avx2(p, n, keep_breaks);
  if (path == ScanPath::sse2) i = fold_bytes_sse2(p, n, keep_breaks);
#else
  (void)path;
#endif
  // After the SSE2 part, work remains only when n is below 16: a longer text's tail is covered
  // there.
  for (; i < n; ++i) {
    const unsigned char c = p[i];
    if (c == '\t' || (!keep_breaks && (c == '\r' || c == '\n'))) p[i] = ' ';
  }
}
