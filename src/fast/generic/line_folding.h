#pragma once

// The line-folding rule (rules/line_folding.h) in fewer steps.
#include <cstring>

#include "fast/generic/vec_ops.h"
#include "fast/generic/vector_tail.h"
#include "io/text_mode.h"
#include "rules/line_folding.h"

namespace {

// Held to turn_to_spaces. Folding twice is folding once, so the tail's
// vector may fold again bytes the vector before it folded.
template <class Vec>
void turn_to_spaces_fast(unsigned char* p, size_t n, bool in_preserved_comment) {
  using V = typename Vec::V;
  if (n < Vec::kWidth) {
    if constexpr (kHasNarrower<Vec>) {
      turn_to_spaces_fast<typename Vec::Narrower>(p, n, in_preserved_comment);
    } else {
      turn_to_spaces(p, n, in_preserved_comment);
    }
    return;
  }
  const V space = Vec::splat(' ');
  const V tab = Vec::splat('\t');
  // When breaks are kept, the tab stands in for CR and LF: only tabs fold.
  const V cr = Vec::splat(in_preserved_comment ? '\t' : kCr);
  const V lf = Vec::splat(in_preserved_comment ? '\t' : kLf);
  // A search that finds nothing, folding each vector on the way.
  find_in_vectors<Vec::kWidth>(0, n, [=](size_t at) {
    const V v = Vec::load(p + at);
    const auto fold = Vec::either(Vec::eq(v, tab), Vec::either(Vec::eq(v, cr), Vec::eq(v, lf)));
    Vec::store(p + at, Vec::select(v, space, fold));
    return uint64_t{0};
  });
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
