#pragma once

#include "rules/vec.h"

namespace {

template <class Vec>
size_t fold_bytes_wide(unsigned char* p, size_t n, bool keep_breaks) {
  using V = typename Vec::V;
  const V space = Vec::splat(' ');
  const V tab = Vec::splat('\t');
  // When breaks are kept, the tab stands in for CR and LF: only tabs fold.
  const V cr = Vec::splat(keep_breaks ? '\t' : '\r');
  const V lf = Vec::splat(keep_breaks ? '\t' : '\n');
  size_t i = 0;
  for (; i + Vec::kWidth <= n; i += Vec::kWidth) {
    const V v = Vec::load(p + i);
    const auto fold = Vec::either(Vec::eq(v, tab), Vec::either(Vec::eq(v, cr), Vec::eq(v, lf)));
    Vec::store(p + i, Vec::select(v, space, fold));
  }
  // The bytes left are fewer than a vector: go on 16 at a time, then fold
  // the last 16 bytes again (folding twice is folding once), or leave them to
  // the caller.
  if constexpr (Vec::kWidth > Sse2::kWidth) i += fold_bytes_wide<Sse2>(p + i, n - i, keep_breaks);
  if (i < n && n >= Sse2::kWidth) {
    fold_bytes_wide<Sse2>(p + n - Sse2::kWidth, Sse2::kWidth, keep_breaks);
    return n;
  }
  return i;
}

}  // namespace
