/*
 * Shortens runs of spaces and takes out those next to punctuation, carrying what the last byte
 * decided from one chunk to the next in the state structs. A space is never written when it is
 * read by tighten_punctuation: it waits for the next byte, or for finish_tighten_punctuation at
 * the end of the text.
 */
#include "rules/space_rules.h"

#include "rules/byte_classes.h"

size_t collapse_spaces(CollapseState& state, const unsigned char* src, size_t len,
                       unsigned char* dst) {
  bool after_space = state.after_space;
  size_t out = 0;
  for (size_t in = 0; in < len; ++in) {
    const unsigned char c = src[in];
    const bool space = c == ' ';
    if (!(space && after_space)) dst[out++] = c;
    after_space = space;
  }
  state.after_space = after_space;
  return out;
}

size_t tighten_punctuation(TightenState& state, const unsigned char* src, size_t len,
                           unsigned char* dst, FileKind kind) {
  TightenState s = state;
  size_t out = 0;
  for (size_t in = 0; in < len; ++in) {
    const unsigned char c = src[in];
    if (s.held_space) {
      s.held_space = false;
      if (is_before_set(c)) {
        // The held space goes; the punctuation may drop the space after it.
        dst[out++] = c;
        s.drop_next_space = is_after_set(kind, c);
        continue;
      }
      dst[out++] = ' ';
    } else if (s.drop_next_space) {
      s.drop_next_space = false;
      // Just one space goes, as the flag is already cleared: with a comma in the after set, ",  b"
      // loses its first space, holds the second and comes out as ", b".
      if (c == ' ') continue;
    }
    if (c == ' ') {
      s.held_space = true;
    } else {
      dst[out++] = c;
      s.drop_next_space = is_after_set(kind, c);
    }
  }
  state = s;
  return out;
}

size_t finish_tighten_punctuation(TightenState& state, unsigned char* dst) {
  size_t out = 0;
  if (state.held_space) dst[out++] = ' ';
  state = TightenState{};
  return out;
}
