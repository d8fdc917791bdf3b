// The NEON implementation: every AArch64 runs it.
#include "fast/arm64/implementations.h"
#include "fast/arm64/neon_vec.h"
#include "fast/generic/implementation.h"

const Implementation kNeonImplementation = make_implementation<Neon>("neon");
