#pragma once

#include "fast/implementation.h"

// The AArch64 implementation (little-endian: its vector type takes lane
// order as memory order).
extern const Implementation kNeonImplementation;  // every AArch64
