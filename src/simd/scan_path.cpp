/*
 * Picks the widest path from the CPU's features once, then compares enum values for support, so
 * the enum must run from narrowest to widest.
 */
#include "simd/scan_path.h"

namespace {

ScanPath detect() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? ScanPath::avx2 : ScanPath::sse2;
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
