#pragma once

#include <cstddef>

#include "rules/scan_path.h"

// Rewrites p[0, n) in place: each tab becomes a space, and unless
// `keep_breaks`, each CR and LF too.
void fold_bytes(ScanPath path, unsigned char* p, size_t n, bool keep_breaks);

// The wide parts: each folds whole vectors only and returns how many bytes
// it did (the caller does the rest a byte at a time).
size_t fold_bytes_sse2(unsigned char* p, size_t n, bool keep_breaks);
size_t fold_bytes_avx2(unsigned char* p, size_t n, bool keep_breaks);
size_t fold_bytes_avx512(unsigned char* p, size_t n, bool keep_breaks);
