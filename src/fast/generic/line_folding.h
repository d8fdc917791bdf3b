#pragma once

// The line-folding rule (rules/line_folding.h) in fewer steps.
#include <cstring>

#include "fast/generic/vec_ops.h"
#include "io/text_mode.h"
#include "rules/line_folding.h"

namespace {

// Held to turn_to_spaces.
template <class Vec>
size_t turn_vectors_to_spaces(unsigned char* p, size_t n, bool in_preserved_comment) {
  using V = typename Vec::V;
  const V space = Vec::splat(' ');
  const V tab = Vec::splat('\t');
  // When breaks are kept, the tab stands in for CR and LF: only tabs fold.
  const V cr = Vec::splat(in_preserved_comment ? '\t' : kCr);
  const V lf = Vec::splat(in_preserved_comment ? '\t' : kLf);
  size_t i = 0;
  for (; i + Vec::kWidth <= n; i += Vec::kWidth) {
    const V v = Vec::load(p + i);
    const auto fold = Vec::either(Vec::eq(v, tab), Vec::either(Vec::eq(v, cr), Vec::eq(v, lf)));
    Vec::store(p + i, Vec::select(v, space, fold));
  }
  return i;
}

template <class Vec>
void turn_to_spaces_fast(unsigned char* p, size_t n, bool in_preserved_comment) {
  using Tail = typename Vec::Tail;
  size_t i = turn_vectors_to_spaces<Vec>(p, n, in_preserved_comment);
  // The bytes left are fewer than a vector: go on with narrower ones, then
  // fold the last of them again (folding twice is folding once), or leave
  // them to the rule.
  i += turn_vectors_to_spaces<Tail>(p + i, n - i, in_preserved_comment);
  if (i < n && n >= Tail::kWidth) {
    turn_vectors_to_spaces<Tail>(p + n - Tail::kWidth, Tail::kWidth, in_preserved_comment);
    return;
  }
  turn_to_spaces(p + i, n - i, in_preserved_comment);
}

// Held to scan_preserved_comment. Both markers hold a "*": "/*!" just
// after a "/", "*/" at its start, so only the places around each "*" are
// looked at.
inline bool scan_preserved_comment_fast(bool& in_preserved_comment, const unsigned char* chunk,
                                        size_t len) {
  size_t from = 0;
  while (const void* found = std::memchr(chunk + from, '*', len - from)) {
    const size_t star = static_cast<size_t>(static_cast<const unsigned char*>(found) - chunk);
    for (size_t at = star > from ? star - 1 : star; at <= star; ++at) {
      const PreservedMarker marker = preserved_marker_at(chunk, at, len);
      if (marker != PreservedMarker::none) {
        in_preserved_comment = marker == PreservedMarker::opens;
        return in_preserved_comment;
      }
    }
    from = star + 1;
  }
  return in_preserved_comment;
}

}  // namespace
