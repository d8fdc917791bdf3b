#pragma once

#include <cstddef>

#include "rules/scan_path.h"

// Offset of the first `first` in p[0, n) that is followed by `second`, or
// of a `first` that ends the text (the byte after it is not known yet), or
// n when there is neither. Finds "//" and "/*" for the comment rules.
size_t find_byte_pair(ScanPath path, const unsigned char* p, size_t n, unsigned char first,
                      unsigned char second);

// The wide parts: scan whole vectors (and one byte more) only; return the
// offset found, or where they stopped (the caller scans the rest).
size_t find_byte_pair_sse2(const unsigned char* p, size_t n, unsigned char first,
                           unsigned char second);
size_t find_byte_pair_avx2(const unsigned char* p, size_t n, unsigned char first,
                           unsigned char second);
size_t find_byte_pair_avx512(const unsigned char* p, size_t n, unsigned char first,
                             unsigned char second);
