#include "fast/implementation.h"

#if defined(__x86_64__)
#include "fast/x86/implementations.h"
#elif defined(__aarch64__) && defined(__AARCH64EL__)
#include "fast/arm64/implementations.h"
#endif

namespace {

#if defined(__x86_64__)
// Whether this CPU runs each one.
bool cpu_has_avx2() {
  __builtin_cpu_init();
  // The AVX2 kernels also count bits with POPCNT, which every AVX2 CPU has.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

bool cpu_has_avx512() {
  __builtin_cpu_init();
  return cpu_has_avx2() && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi2");
}
#endif

struct Supported {
  const Implementation* list[4];
  size_t count = 0;
};

// The reference first, then each faster one this CPU runs, the fastest last.
Supported find_supported() {
  Supported s;
  s.list[s.count++] = &reference_implementation();
#if defined(__x86_64__)
  s.list[s.count++] = &kSse2Implementation;
  if (cpu_has_avx2()) s.list[s.count++] = &kAvx2Implementation;
  if (cpu_has_avx512()) s.list[s.count++] = &kAvx512Implementation;
#elif defined(__aarch64__) && defined(__AARCH64EL__)
  s.list[s.count++] = &kNeonImplementation;  // NEON is part of every AArch64
#endif
  return s;
}

const Supported& supported() {
  static const Supported s = find_supported();
  return s;
}

}  // namespace

const Implementation& active_implementation() {
  static const Implementation& active = *supported().list[supported().count - 1];
  return active;
}

std::span<const Implementation* const> supported_implementations() {
  return {supported().list, supported().count};
}
