#pragma once

// The one way a kernel that only looks at its text, or folds it in place,
// meets the tail: the bytes after the last whole vector, fewer than a
// vector. It takes them with one more vector that ends exactly at the end
// of the text and so overlaps the one before; the lanes looked at already
// are masked off. Nothing past the text is read or written, so the kernel
// needs no over-read room, and a text of any length but the shortest is
// taken by vectors alone.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "fast/generic/vec_ops.h"

namespace {

// Whether Vec has a narrower vector type, for texts shorter than it.
template <class Vec>
inline constexpr bool kHasNarrower = !std::is_same_v<typename Vec::Narrower, Vec>;

// Offset of the first hit in [from, n), or n: `look(at)` looks at the
// vector at `at` and gives its hits as a mask (lane k: a hit at at + k).
// For n of a vector or more; the tail's vector may start before `from`,
// and the bytes of it before `from` are read, not counted. A `look` that
// writes must give the same bytes when it runs over some of them again.
template <size_t kWidth, class Look>
[[gnu::always_inline]] inline size_t find_in_vectors(size_t from, size_t n, Look look) {
  size_t at = from;
  for (; at + kWidth <= n; at += kWidth) {
    const uint64_t hits = look(at);
    if (hits != 0) return at + first_lane(hits);
  }
  if (at == n) return n;
  const size_t last = n - kWidth;
  const uint64_t hits = look(last) >> (at - last);
  return hits != 0 ? at + first_lane(hits) : n;
}

}  // namespace
