#include "rules/scan_path.h"

namespace {

ScanPath detect() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The AVX2 kernels also count bits with POPCNT, which every AVX2 CPU has.
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  if (!avx2) return ScanPath::sse2;
  const bool avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
  return avx512 ? ScanPath::avx512 : ScanPath::avx2;
#else
  return ScanPath::scalar;
#endif
}

}  // namespace

ScanPath best_scan_path() {
  static const ScanPath best = detect();
  return best;
}

bool scan_path_supported(ScanPath path) {
  return static_cast<unsigned char>(path) <= static_cast<unsigned char>(best_scan_path());
}
