#pragma once

#include "rules/compact_spaces.h"
#include "rules/vec.h"

namespace {

// Decides a vector of bytes at once. With `run` the spaces, a space is
// dropped when the byte after it is a space (only the last of a run can
// survive) or in the before set, or when its run is killed: it starts right
// after an after-set byte (or, at the vector's first byte, `kill_next` says
// so). Adding the run's starting bit to `run` carries through the run, so the
// bits that flip are exactly the killed runs.
template <class Vec>
size_t compact_space_blocks_wide(const CompactBlocks& b, size_t at, size_t& out_ref,
                                 bool& kill_next) {
  using V = typename Vec::V;
  constexpr size_t kWidth = Vec::kWidth;
  const V space = Vec::splat(' ');
  const V after_by_kind = Vec::splat(b.js ? ')' : ',');
  const unsigned char* const src = b.src;
  unsigned char* const dst = b.dst;
  size_t out = out_ref;
  uint64_t kill = kill_next ? 1 : 0;
  size_t j = at;
  // Vec::compress reads up to two vectors ahead.
  for (; j + 2 * kWidth + 1 <= b.len; j += kWidth) {
    const V cur = Vec::load(src + j);
    const uint64_t run = Vec::mask(Vec::eq(cur, space));
    if (run == 0) {
      Vec::store(dst + out, cur);
      out += kWidth;
      kill = b.after_set[src[j + kWidth - 1]];
      continue;
    }
    const V next = Vec::load(src + j + 1);
    const V prev = Vec::load(src + j - 1);
    const uint64_t space_next = Vec::mask(Vec::eq(next, space));
    const uint64_t before_next =
        Vec::mask(any_of<Vec, '{', '}', ':', ';', ')', '=', '>', '<'>(next));
    const uint64_t after_prev = Vec::mask(Vec::either(
        any_of<Vec, '{', '}', ';', ':', '(', '=', '<', '>'>(prev), Vec::eq(prev, after_by_kind)));
    const uint64_t starts = run & ((after_prev & ~uint64_t{1}) | kill);
    const uint64_t killed = ((run + starts) ^ run) & run;
    uint64_t drop = run & (space_next | before_next | killed);

    out += Vec::compress(dst + out, src + j, drop);

    const unsigned char last = src[j + kWidth - 1];
    kill = last == ' ' ? (killed >> (kWidth - 1)) & 1 : b.after_set[last];
  }
  out_ref = out;
  kill_next = kill != 0;
  return j;
}

}  // namespace
