#pragma once

#include <cstddef>

#include "rules/file_kind.h"

// Pass two's space rules (byte 32 only: pass one has already turned tabs,
// and line breaks outside preserved comments, into spaces).
//
// Like the block-comment rule, both give the same result for the text in
// chunks as for the whole text in one piece; the state carries the cut.

// Every run of spaces becomes one space.
struct CollapseState {
  bool after_space = false;  // the last byte passed on was a space
};

// Copies `src[0, len)` to `dst` with each run of spaces shortened to one;
// returns the number of bytes written (at most len).
size_t collapse_spaces(CollapseState& state, const unsigned char* src, size_t len,
                       unsigned char* dst);

// A single space goes when the byte after it is in the before set, or the
// byte before it is in the kind's after set (see byte_classes.h). At most
// one of the two is set.
struct TightenState {
  bool held_space = false;       // a space waits for the next byte to say whether it stays
  bool drop_next_space = false;  // an after-set byte was just copied: a space next goes
};

// The most tighten_punctuation writes beyond its input: a held space.
inline constexpr size_t kTightenGrowth = 1;

// Copies `src[0, len)` to `dst` without the spaces around punctuation;
// returns the number of bytes written, at most len + kTightenGrowth.
size_t tighten_punctuation(TightenState& state, const unsigned char* src, size_t len,
                           unsigned char* dst, FileKind kind);

// Ends the text: writes a held space (at most 1 byte) and returns the count.
size_t finish_tighten_punctuation(TightenState& state, unsigned char* dst);
