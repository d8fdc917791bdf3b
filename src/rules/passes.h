#pragma once

#include <cstddef>

#include "buffer_sizes.h"
#include "rules/block_comments.h"
#include "rules/file_kind.h"
#include "rules/line_comments.h"
#include "rules/space_rules.h"

// The rules of each pass in their fixed order, applied to one chunk: the
// reference that every faster way of running a pass is held to.

// Pass one: strip_line_comment, then fold_whitespace.
struct PassOneState {
  LineCommentState line;
  bool in_preserved_comment = false;
};

// The slacks of buffer_sizes.h are the rules' own growth: pass one's is
// what the line-comment rule holds back (folding never lengthens the
// text), pass two's what block comments and then the punctuation rule may
// add (collapsing never lengthens it).
static_assert(kPassOneSlack == kLineCommentHeldMax);
static_assert(kPassTwoSlack == kBlockCommentGrowth + kTightenGrowth);

// Runs pass one over `src[0, len)` into `dst` (room for len + kPassOneSlack)
// and returns the number of bytes written. When `state.in_preserved_comment`
// is false afterwards, they hold no CR and no LF (all were folded).
size_t pass_one_chunk(PassOneState& state, const unsigned char* src, size_t len, unsigned char* dst,
                      FileKind kind);

// The chunk's text as the preserved-comment flag sees it, given the `n`
// bytes that the line-comment rule wrote at `dst`: a "/" that ends the chunk
// is held back until the next byte shows whether it starts a "//", but is
// still part of this chunk, where it may close a comment ("*/" at the very
// end of the input). Puts it after them (room: n + 1 <= len +
// kPassOneSlack) and returns the length to scan.
size_t with_held_slash(const LineCommentState& line, unsigned char* dst, size_t n);

// Ends pass one: writes what was still held back (at most kPassOneSlack).
size_t finish_pass_one(PassOneState& state, unsigned char* dst, FileKind kind);

// Pass two: remove_block_comments, collapse_spaces, tighten_punctuation.
struct PassTwoState {
  BlockCommentState block;
  CollapseState collapse;
  TightenState tighten;
};

// Runs pass two over `src[0, len)` using `work`, and writes the result to
// `dst`, which may be `src`; both need room for len + kPassTwoSlack. Returns
// the number of bytes written.
size_t pass_two_chunk(PassTwoState& state, const unsigned char* src, size_t len,
                      unsigned char* work, unsigned char* dst, FileKind kind);

// Ends pass two: writes what was still held back (at most kPassTwoSlack).
size_t finish_pass_two(PassTwoState& state, unsigned char* work, unsigned char* dst, FileKind kind);
