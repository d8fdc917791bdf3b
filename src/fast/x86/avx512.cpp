// The AVX-512 implementation. Only this file is compiled for AVX-512 BW and
// VBMI2, and it is only used once the CPU has reported them (see
// implementations.h).
#include "fast/generic/implementation.h"
#include "fast/x86/avx512_vec.h"
#include "fast/x86/implementations.h"

const Implementation kAvx512Implementation = make_implementation<Avx512>("avx512");
