#pragma once

#include <cstddef>

#include "rules/scan_path.h"

// Offset of the first byte in p[0, n) that text-mode reading treats
// specially (LF, CR, Ctrl-Z), or n when there is none.
size_t find_text_mode_byte(ScanPath path, const unsigned char* p, size_t n);

// The wide parts: each scans whole vectors only and returns the offset of
// the first special byte, or where its whole vectors end (the caller scans
// the rest a byte at a time).
size_t find_text_mode_byte_sse2(const unsigned char* p, size_t n);
size_t find_text_mode_byte_avx2(const unsigned char* p, size_t n);
size_t find_text_mode_byte_avx512(const unsigned char* p, size_t n);
