#pragma once

// How wide the byte-scanning kernels work. Every path gives the same bytes;
// the wider ones only get there in fewer steps.
enum class ScanPath : unsigned char {
  scalar,  // one byte at a time: any CPU
  sse2,    // 16 bytes a step: every x86-64
  avx2,    // 32 bytes a step: x86-64 CPUs that report AVX2
  avx512,  // 64 bytes a step: CPUs that also report AVX-512 BW and VBMI2
};

// Every path, narrowest first.
inline constexpr ScanPath kScanPaths[] = {ScanPath::scalar, ScanPath::sse2, ScanPath::avx2,
                                          ScanPath::avx512};

// The widest path this CPU runs, found once from its features.
ScanPath best_scan_path();

// Whether this CPU runs `path` (tests pick every path it does).
bool scan_path_supported(ScanPath path);
