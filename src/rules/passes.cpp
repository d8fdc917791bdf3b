#include "rules/passes.h"

#include "rules/fold_bytes.h"

size_t pass_one_chunk(PassOneState& state, const unsigned char* src, size_t len, unsigned char* dst,
                      FileKind kind) {
  const size_t n = strip_line_comment(state.line, src, len, dst, kind, state.path);
  // A "/" that ends the chunk is held back until the next byte shows whether
  // it starts a "//". It is still part of this chunk's text, where it may
  // close a comment ("*/" at the very end of the input), so the line-break
  // flag is taken with it. Folding leaves it as it is; it is written with
  // what comes next. Room: n + 1 <= len + kPassOneSlack.
  size_t scanned = n;
  if (state.line.held_len == 1) dst[scanned++] = state.line.held[0];
  if (state.chunk_marker_seen) {
    // The chunk's first marker came before these bytes and decided already.
    fold_bytes(state.path, dst, scanned, state.in_preserved_comment);
    state.chunk_marker_seen = false;
  } else {
    fold_whitespace(state.in_preserved_comment, dst, scanned, state.path);
  }
  return n;
}

size_t finish_pass_one(PassOneState& state, unsigned char* dst, FileKind kind) {
  const size_t n = finish_line_comment(state.line, dst, kind);
  fold_whitespace(state.in_preserved_comment, dst, n, state.path);
  return n;
}

namespace {

// The space rules over `scratch[0, n)`, written to `dst`.
size_t compact(PassTwoState& state, unsigned char* scratch, size_t n, unsigned char* dst,
               FileKind kind) {
  if (state.path != ScanPath::scalar) {
    return compact_spaces(state.compact, scratch, n, dst, kind, state.path);
  }
  // Collapsing never lengthens the text, so it can work in place.
  n = collapse_spaces(state.collapse, scratch, n, scratch);
  return tighten_punctuation(state.tighten, scratch, n, dst, kind);
}

}  // namespace

size_t pass_two_chunk(PassTwoState& state, const unsigned char* src, size_t len,
                      unsigned char* scratch, unsigned char* dst, FileKind kind) {
  const size_t n = remove_block_comments(state.block, src, len, scratch, state.path);
  return compact(state, scratch, n, dst, kind);
}

size_t finish_pass_two(PassTwoState& state, unsigned char* scratch, unsigned char* dst,
                       FileKind kind) {
  size_t n = finish_block_comments(state.block, scratch);
  n = compact(state, scratch, n, dst, kind);
  n += state.path != ScanPath::scalar ? finish_compact_spaces(state.compact, dst + n)
                                      : finish_tighten_punctuation(state.tighten, dst + n);
  const ScanPath path = state.path;
  state = PassTwoState{};
  state.path = path;
  return n;
}
