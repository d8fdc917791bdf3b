/*
 * Chains the rules of each pass over one chunk, keeping what they carry between chunks in that
 * pass's state. Chunks must go through the same state in order, with the finish call last.
 */
#include "rules/passes.h"

#include "rules/line_folding.h"

size_t with_held_slash(const LineCommentState& line, unsigned char* dst, size_t n) {
  if (line.held_len == 1) dst[n++] = line.held[0];
  return n;
}

size_t pass_one_chunk(PassOneState& state, const unsigned char* src, size_t len, unsigned char* dst,
                      FileKind kind) {
  const size_t n = strip_line_comment(state.line, src, len, dst, kind);
  // Folding leaves a held "/" as it is; it is written with what comes next.
  fold_whitespace(state.in_preserved_comment, dst, with_held_slash(state.line, dst, n));
  // The count leaves out a held "/": for "a /", n is 2 but folding scans 3 bytes.
  return n;
}

size_t finish_pass_one(PassOneState& state, unsigned char* dst, FileKind kind) {
  const size_t n = finish_line_comment(state.line, dst, kind);
  fold_whitespace(state.in_preserved_comment, dst, n);
  return n;
}

size_t pass_two_chunk(PassTwoState& state, const unsigned char* src, size_t len,
                      unsigned char* work, unsigned char* dst, FileKind kind) {
  // `src` is read in full before the last rule writes, so `dst` may be the same buffer.
  size_t n = remove_block_comments(state.block, src, len, work);
  // Collapsing never lengthens the text, so it can work in place.
  n = collapse_spaces(state.collapse, work, n, work);
  return tighten_punctuation(state.tighten, work, n, dst, kind);
}

size_t finish_pass_two(PassTwoState& state, unsigned char* work, unsigned char* dst,
                       FileKind kind) {
  size_t n = finish_block_comments(state.block, work);
  n = collapse_spaces(state.collapse, work, n, work);
  n = tighten_punctuation(state.tighten, work, n, dst, kind);
  // What the punctuation rule still holds follows the text just sent through it, hence dst + n.
  n += finish_tighten_punctuation(state.tighten, dst + n);
  state = PassTwoState{};
  return n;
}
