/*
 * Two filters over a stream of bytes: one shortens runs of spaces, the other removes spaces around
 * punctuation. Each copies its state into a local, walks the chunk a byte at a time and stores the
 * state back, so a cut between chunks does not change the result. After the last chunk
 * finish_tighten_punctuation has to run, or a space still held is lost.
 */
#include "rules/space_compaction.h"

#include "rules/byte_classes.h"

namespace {
constexpr unsigned char kHeldSpace = 1;
constexpr unsigned char kDropNextSpace = 2;
}  // namespace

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
  unsigned char pending = state.pending;
  size_t out = 0;
  for (size_t in = 0; in < len; ++in) {
    const unsigned char c = src[in];
    if (pending == kHeldSpace) {
      pending = 0;
      if (is_before_set(c)) {
        // The held space goes; the punctuation may drop the space after it.
        dst[out++] = c;
        if (is_after_set(kind, c)) pending = kDropNextSpace;
        continue;
      }
      // The space stays, and c still goes through the code below, so this round can write two
      // bytes for one read.
      dst[out++] = ' ';
    } else if (pending == kDropNextSpace) {
      pending = 0;
      if (c == ' ') continue;
    }
    if (c == ' ') {
      pending = kHeldSpace;
    } else {
      dst[out++] = c;
      if (is_after_set(kind, c)) pending = kDropNextSpace;
    }
  }
  state.pending = pending;
  return out;
}

size_t finish_tighten_punctuation(TightenState& state, unsigned char* dst) {
  size_t out = 0;
  if (state.pending == kHeldSpace) dst[out++] = ' ';
  state = TightenState{};
  return out;
}
