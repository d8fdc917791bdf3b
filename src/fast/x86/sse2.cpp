// The SSE2 implementation: every x86-64 runs it.
#include "fast/generic/implementation.h"
#include "fast/x86/implementations.h"
#include "fast/x86/sse2_vec.h"

const Implementation kSse2Implementation = make_implementation<Sse2>("sse2");
