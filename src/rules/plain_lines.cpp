/*
 * Sends plain text to the folding loop for the given scan path, with the file kind reduced to
 * whether it is a script.
 */
#include "rules/plain_lines.h"

#if defined(__x86_64__)
#include "rules/plain_lines_wide.h"

PlainRun fold_plain_run_sse2(const unsigned char* src, size_t n, unsigned char* dst, bool js) {
  return fold_plain_run_wide<Sse2>(src, n, dst, js);
}
#endif

PlainRun fold_plain_run(ScanPath path, const unsigned char* src, size_t n, unsigned char* dst,
                        FileKind kind) {
#if defined(__x86_64__)
  if (path == ScanPath::avx512) return fold_plain_run_avx512(src, n, dst, kind == FileKind::js);
  if (path == ScanPath::avx2) return fold_plain_run_avx2(src, n, dst, kind == FileKind::js);
  if (path == ScanPath::sse2) return fold_plain_run_sse2(src, n, dst, kind == FileKind::js);
#else
  (void)path;
  (void)src;
  (void)n;
  (void)dst;
  (void)kind;
#endif
  // An empty run: `taken` is 0, so no source byte counts as done.
  return PlainRun{};
}
