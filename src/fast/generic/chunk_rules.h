#pragma once

// Each pass over one chunk, as rules/passes.h runs it, in fewer steps: the
// plain text between the bytes a rule must look at is found a vector at a
// time and passed on whole, and the rule itself decides the rest.
#include <cstring>

#include "fast/generic/line_folding.h"
#include "fast/generic/scans.h"
#include "fast/generic/space_rules.h"
#include "rules/block_comments.h"
#include "rules/line_comments.h"
#include "rules/passes.h"

namespace {

// Held to strip_line_comment. Only a "/" can start a comment, and one not
// followed by another "/" is text: the text up to the next "//" goes on
// whole, and the rule takes it from there a byte at a time until it holds
// nothing back again.
template <class Vec>
size_t strip_line_comment_fast(LineCommentState& state, const unsigned char* src, size_t len,
                               unsigned char* dst, FileKind kind) {
  size_t in = 0;
  size_t out = 0;
  while (in < len) {
    if (state.cutting) {
      const void* lf = std::memchr(src + in, '\n', len - in);
      if (lf == nullptr) return out;
      in = static_cast<size_t>(static_cast<const unsigned char*>(lf) - src) + 1;
      end_cut_line(state);
      continue;
    }
    if (state.held_len == 0) {
      const size_t stop = in + copy_to_byte_pair<Vec>(src + in, len - in, dst + out, '/', '/');
      note_passed_text(state, src + in, stop - in);
      out += stop - in;
      in = stop;
      if (in == len) break;
    }
    out += strip_line_comment(state, src + in, 1, dst + out, kind);
    ++in;
  }
  return out;
}

// Held to remove_block_comments. Outside a comment only "/*" can start
// one, and inside only a "*" can begin its end: the rule looks at those
// bytes, and the text between them is copied or skipped whole.
template <class Vec>
size_t remove_block_comments_fast(BlockCommentState& state, const unsigned char* src, size_t len,
                                  unsigned char* dst) {
  BlockCommentState s = state;
  size_t in = 0;
  size_t out = 0;
  while (in < len) {
    if (s.in_block_comment && s.pending == 0) {
      const void* star = std::memchr(src + in, '*', len - in);
      if (star == nullptr) break;
      in = static_cast<size_t>(static_cast<const unsigned char*>(star) - src) + 1;
      s.pending = kStarBefore;
      continue;
    }
    if (!s.in_block_comment && s.pending == 0 && !s.copy_next_unexamined) {
      const size_t stop = in + find_byte_pair<Vec>(src + in, len - in, '/', '*');
      std::memcpy(dst + out, src + in, stop - in);
      out += stop - in;
      in = stop;
      if (in == len) break;
    }
    out += remove_block_comments_byte(s, src[in++], dst + out);
  }
  state = s;
  return out;
}

// Held to pass_one_chunk, for a chunk of which the caller may already have
// passed on the start itself: `marker_seen` says a "/*!" or "*/" was in
// that start, and so decided the chunk's preserved-comment flag.
template <class Vec>
size_t pass_one_chunk_fast(PassOneState& state, const unsigned char* src, size_t len,
                           unsigned char* dst, FileKind kind, bool marker_seen) {
  const size_t n = strip_line_comment_fast<Vec>(state.line, src, len, dst, kind);
  const size_t scanned = with_held_slash(state.line, dst, n);
  // A marker already seen decided the flag; else this chunk's first does.
  if (!marker_seen) scan_preserved_comment_fast(state.in_preserved_comment, dst, scanned);
  turn_to_spaces_fast<Vec>(dst, scanned, state.in_preserved_comment);
  return n;
}

// Held to collapse_spaces then tighten_punctuation; needs no work.
template <class Vec>
size_t apply_space_rules_fast(PassTwoState& state, const unsigned char* src, size_t len,
                              unsigned char*, unsigned char* dst, FileKind kind) {
  return apply_space_rules<Vec>(state, src, len, dst, kind);
}

// Held to pass_two_chunk.
template <class Vec>
size_t pass_two_chunk_fast(PassTwoState& state, const unsigned char* src, size_t len,
                           unsigned char* work, unsigned char* dst, FileKind kind) {
  const size_t n = remove_block_comments_fast<Vec>(state.block, src, len, work);
  return apply_space_rules<Vec>(state, work, n, dst, kind);
}

}  // namespace
