#pragma once

// collapse_spaces and tighten_punctuation (rules/space_rules.h) fused
// into one rule that gives the same bytes: of each run of spaces at most one
// survives, and none when the byte before the run is in the kind's after set
// or the byte after it in the before set. Each space is decided from its
// neighbours, so whole vectors of bytes can be decided at once. Held to the
// two rules run one after the other, and carries their state.
#include <cstddef>
#include <cstdint>

#include "fast/generic/space_sets.h"
#include "rules/passes.h"

namespace {

// What the fused rule carries across a cut.
struct SpaceRulesState {
  bool held_space = false;       // the text so far ends in a space, not yet decided
  bool drop_next_space = false;  // a space next goes, for the byte before its run
};

// The two rules' state, as the fused rule's: a space the collapse rule
// passed on is one the fused rule holds, and it goes unless the tighten
// rule still holds it.
inline SpaceRulesState space_rules_state_of(const PassTwoState& s) {
  const bool held = s.collapse.after_space;
  return {held, held ? !s.tighten.held_space : s.tighten.drop_next_space};
}

inline void set_space_states(PassTwoState& s, const SpaceRulesState& c) {
  s.collapse.after_space = c.held_space;
  s.tighten.held_space = c.held_space && !c.drop_next_space;
  s.tighten.drop_next_space = !c.held_space && c.drop_next_space;
}

// Decides the byte at j, which is not the last: any other byte is copied; a
// space is dropped when the next byte is a space or in the before set, or
// when the byte before its run was in the after set.
inline void decide_byte(const unsigned char* src, size_t j, const bool* after_set,
                        unsigned char* dst, size_t& out, bool& drop_next_space) {
  const unsigned char c = src[j];
  if (c != ' ') {
    dst[out++] = c;
    drop_next_space = after_set[c];
    return;
  }
  const unsigned char next = src[j + 1];
  if (!(next == ' ' || drop_next_space || is_before_set(next))) dst[out++] = ' ';
}

// Decides the vector of bytes at `src` at once and writes those kept,
// packed, at `dst`; returns their count. With `run` the spaces, a space is
// dropped when the byte after it is a space (only the last of a run can
// survive) or in the before set, or when its run is dropped whole: it starts
// right after an after-set byte (or, at the vector's first byte, `drop_next`
// says so). Adding the run's starting bit to `run` carries through the run,
// so the bits that flip are exactly the runs dropped whole. What the byte
// after each byte is comes from the same vector shifted by one, and the
// byte after the vector, src[kWidth], from the tables. No shortcut for a
// vector without a space: in script text about half of them hold one, and
// the branch that would choose costs more in wrong guesses than the masks
// it saves. Reads and writes as Vec::compress.
template <class Vec>
[[gnu::always_inline]] inline size_t decide_vector(const SpaceSets<Vec>& sets,
                                                   const bool* after_set, const unsigned char* src,
                                                   unsigned char* dst, uint64_t& drop_next) {
  using V = typename Vec::V;
  constexpr size_t kWidth = Vec::kWidth;
  const V cur = Vec::load(src);
  const uint64_t run = Vec::mask(Vec::eq(cur, Vec::splat(' ')));
  const unsigned char beyond = src[kWidth];
  const uint64_t top = uint64_t{1} << (kWidth - 1);
  const uint64_t space_next = (run >> 1) | (beyond == ' ' ? top : 0);
  const uint64_t before_next = (sets.before(cur) >> 1) | (is_before_set(beyond) ? top : 0);
  // Bit 0 of the byte before the vector is `drop_next`'s to say.
  const uint64_t after_prev = sets.after(cur) << 1;
  const uint64_t starts = run & (after_prev | drop_next);
  const uint64_t whole = ((run + starts) ^ run) & run;
  const uint64_t drop = run & (space_next | before_next | whole);
  const unsigned char last = src[kWidth - 1];
  drop_next = last == ' ' ? (whole >> (kWidth - 1)) & 1 : after_set[last];
  return Vec::compress(dst, src, drop);
}

// Copies `src[0, len)` to `dst` (not `src`; room for len + 1) without the
// spaces the two rules drop; returns the number of bytes written.
template <class Vec>
size_t apply_space_rules(SpaceRulesState& state, const unsigned char* src, size_t len,
                         unsigned char* dst, FileKind kind) {
  constexpr size_t kWidth = Vec::kWidth;
  if (len == 0) return 0;
  const bool* const after_set = byte_classes::after_set(kind).data();
  size_t out = 0;
  bool drop_next_space = state.drop_next_space;
  // A space held from the text before is decided by this text's first byte.
  if (state.held_space && !(src[0] == ' ' || drop_next_space || is_before_set(src[0]))) {
    dst[out++] = ' ';
  }
  size_t j = 0;
  if (len > 1) {
    decide_byte(src, j++, after_set, dst, out, drop_next_space);
    // Vec::compress reads up to two vectors ahead.
    if (j + 2 * kWidth + 1 <= len) {
      const SpaceSets<Vec> sets(kind);
      uint64_t drop_next = drop_next_space ? 1 : 0;
      for (; j + 2 * kWidth + 1 <= len; j += kWidth)
        out += decide_vector<Vec>(sets, after_set, src + j, dst + out, drop_next);
      drop_next_space = drop_next != 0;
    }
    // Not the tail's vector (fast/generic/vector_tail.h): a byte decided
    // twice would be written twice, and compress reads past the text.
    for (; j + 1 < len; ++j)
      decide_byte(src, j, after_set, dst, out, drop_next_space);
  }
  // The last byte: a space waits for the next text to decide it.
  const unsigned char last = src[len - 1];
  state.held_space = last == ' ';
  if (last != ' ') {
    dst[out++] = last;
    drop_next_space = after_set[last];
  }
  state.drop_next_space = drop_next_space;
  return out;
}

// The same over the two rules' state.
template <class Vec>
size_t apply_space_rules(PassTwoState& state, const unsigned char* src, size_t len,
                         unsigned char* dst, FileKind kind) {
  SpaceRulesState spaces = space_rules_state_of(state);
  const size_t n = apply_space_rules<Vec>(spaces, src, len, dst, kind);
  set_space_states(state, spaces);
  return n;
}

}  // namespace
