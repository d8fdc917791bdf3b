// The AVX2 implementation. Only this file is compiled with -mavx2, and it is
// only used once the CPU has reported AVX2 (see implementations.h).
#include "fast/generic/implementation.h"
#include "fast/x86/avx2_vec.h"
#include "fast/x86/implementations.h"

const Implementation kAvx2Implementation = make_implementation<Avx2>("avx2");
