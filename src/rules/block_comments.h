#pragma once

#include <cstddef>
#include <cstring>

// Pass two's first rule: block comments, "/*" to "*/", are deleted;
// preserved ones, opening with "/*!", pass through whole. The rule reads the
// text left to right and decides at each byte from that byte and the two
// after it:
//  - "/*" not followed by "!" opens a comment, even inside a preserved one;
//  - inside a comment "*/" closes it, and the byte after the "*/" is copied
//    without being looked at, so "/*a*//*b*/c" gives "/*b*/c";
//  - outside a comment a "*/" is plain text.
// The text arrives in chunks cut wherever the read limit falls; the state
// below carries what the rule needs across a cut, so the result is the same
// as for the whole text in one piece.
struct BlockCommentState {
  bool in_block_comment = false;
  // Outside a comment: kSlashHeld or kSlashStarHeld, each waiting for the
  // byte that says whether a comment opens. Inside: kStarBefore.
  unsigned char pending = 0;
  bool copy_next_unexamined = false;  // a "*/" just closed a comment
};
inline constexpr unsigned char kSlashHeld = 1;
inline constexpr unsigned char kSlashStarHeld = 2;
inline constexpr unsigned char kStarBefore = 1;  // a "/" now would close the comment

// Internal to each file that includes it, so that a copy compiled for one
// instruction set never stands in for another's.
namespace {

// The rule for one byte `c`: returns the number of bytes written at `dst`
// (up to 3). Inline, so that a vector loop can take the odd bytes without a
// call (which would cost it its vector registers).
inline size_t remove_block_comments_byte(BlockCommentState& s, unsigned char c,
                                         unsigned char* dst) {
  if (s.copy_next_unexamined) {
    s.copy_next_unexamined = false;
    dst[0] = c;
    return 1;
  }
  if (s.in_block_comment) {
    if (s.pending == kStarBefore && c == '/') {
      s.in_block_comment = false;
      s.copy_next_unexamined = true;
    }
    s.pending = c == '*' ? kStarBefore : 0;
    return 0;
  }
  size_t out = 0;
  if (s.pending == kSlashHeld) {
    if (c == '*') {
      s.pending = kSlashStarHeld;
      return 0;
    }
    // Not a comment: the "/" is text, and `c` is looked at afresh.
    dst[out++] = '/';
    s.pending = 0;
  }
  if (s.pending == 0) {
    if (c == '/') {
      s.pending = kSlashHeld;
    } else {
      dst[out++] = c;
    }
    return out;
  }
  // "/*" held: `c` decides.
  s.pending = 0;
  if (c == '!') {
    std::memcpy(dst, "/*!", 3);
    return 3;
  }
  if (c == '/') {
    // "/*/": the "*" of the opening also closes it.
    s.copy_next_unexamined = true;
  } else {
    s.in_block_comment = true;
    s.pending = c == '*' ? kStarBefore : 0;
  }
  return 0;
}

}  // namespace

// The most remove_block_comments writes beyond its input: a "/*" held back
// from the chunk before, coming out as "/*!".
inline constexpr size_t kBlockCommentGrowth = 2;

// Copies `src[0, len)` to `dst` without block comments; returns the number of
// bytes written, at most len + kBlockCommentGrowth.
size_t remove_block_comments(BlockCommentState& state, const unsigned char* src, size_t len,
                             unsigned char* dst);

// Ends the text: writes a held "/" that no "*" followed (at most 1 byte) and
// returns the count. A held "/*" at the very end opens a comment and goes.
size_t finish_block_comments(BlockCommentState& state, unsigned char* dst);
