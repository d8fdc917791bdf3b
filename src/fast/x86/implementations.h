#pragma once

#include "fast/implementation.h"

// The x86-64 implementations, each in a file compiled with its own flags.
extern const Implementation kSse2Implementation;    // every x86-64
extern const Implementation kAvx2Implementation;    // AVX2 (with POPCNT)
extern const Implementation kAvx512Implementation;  // AVX-512 BW and VBMI2 as well
