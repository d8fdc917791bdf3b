/*
 * Routes the fused form of pass two to the loop for the scan path held in the state, with the
 * arguments packed into one struct that refers to the caller's state.
 */
#include "rules/pass_two_plain.h"

#if defined(__x86_64__)
#include "rules/pass_two_plain_wide.h"

size_t pass_two_plain_sse2(const PassTwoPlain& p, size_t& taken) {
  return pass_two_plain_wide<Sse2>(p, taken);
}
#endif

size_t pass_two_plain(PassTwoState& state, const unsigned char* src, size_t len, unsigned char* dst,
                      size_t room, FileKind kind, size_t& taken) {
  taken = 0;
  const PassTwoPlain p{state.block, state.compact, src, len, dst, room, kind == FileKind::js};
#if defined(__x86_64__)
  if (state.path == ScanPath::avx512) return pass_two_plain_avx512(p, taken);
  if (state.path == ScanPath::avx2) return pass_two_plain_avx2(p, taken);
  if (state.path == ScanPath::sse2) return pass_two_plain_sse2(p, taken);
#else
  (void)p;
#endif
  // `taken` is still 0 here, so the caller keeps all of the text.
  return 0;
}
