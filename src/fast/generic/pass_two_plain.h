#pragma once

// Pass two over text straight from the reader's buffer, as read from the
// file, into the writer's, in one loop per vector: block comments go as
// remove_block_comments takes them, and spaces as the space rules decide
// them, with the state of all three carried in PassTwoState as
// pass_two_chunk carries it. Held to pass_two_chunk over the text read in
// text mode, written by write_text (see fast/implementation.h).
#include <cstring>

#include "fast/generic/space_rules.h"
#include "fast/generic/vec_ops.h"
#include "fast/implementation.h"
#include "io/text_mode.h"
#include "rules/block_comments.h"

namespace {

// Where the comment step stands, in locals of the loop that runs it.
struct CommentScan {
  BlockCommentState block;
  size_t in = 0;         // bytes of the source taken
  size_t out = 0;        // bytes of comment-free text written
  bool stopped = false;  // at a byte left to the reader
};

// The bytes the comment step looks for, splat once per call.
template <class Vec>
struct CommentMarks {
  typename Vec::V slash = Vec::splat('/');
  typename Vec::V star = Vec::splat('*');
  typename Vec::V ctrl_z = Vec::splat(kCtrlZ);
  typename Vec::V lf = Vec::splat(kLf);
  CommentMarks() {
    // Opaque to the compiler, so that it keeps them in registers instead of
    // building them again in the loop.
    Vec::keep_in_register(slash);
    Vec::keep_in_register(star);
    Vec::keep_in_register(ctrl_z);
    Vec::keep_in_register(lf);
  }
};

// The byte at s.in, by the rule itself; false where it is left to the
// reader: Ctrl-Z, which ends the text, and a CR that ends the source
// outside a comment (only the byte after it says whether text mode makes
// it a line break).
[[gnu::always_inline]] inline bool comment_byte(CommentScan& s, const unsigned char* src,
                                                size_t len, unsigned char* dst) {
  const unsigned char c = src[s.in];
  const bool dropped = s.block.in_block_comment || s.block.pending == kSlashStarHeld;
  if (c == kCtrlZ || (c == kCr && s.in + 1 == len && !dropped)) {
    s.stopped = true;
    return false;
  }
  size_t n = remove_block_comments_byte(s.block, c, dst + s.out);
  // A LF written comes last.
  if (c == kLf && n > 0) {
    n += put_raw_line_break(dst + s.out + n - 1, s.in > 0 && src[s.in - 1] == kCr) - 1;
  }
  s.out += n;
  ++s.in;
  return true;
}

// Inside a comment: skips a vector, or to the "*/" that closes it and the
// byte after it, copied unexamined, or stops at a Ctrl-Z. A byte after the
// "*/" that the reader or the writer has a say in (Ctrl-Z, CR, LF) goes to
// comment_byte instead.
template <class Vec>
[[gnu::always_inline]] inline bool skip_comment_vector(CommentScan& s, const CommentMarks<Vec>& m,
                                                       const unsigned char* src,
                                                       unsigned char* dst) {
  constexpr uint64_t kTop = uint64_t{1} << (Vec::kWidth - 1);
  const typename Vec::V v = Vec::load(src + s.in);
  const uint64_t slash = Vec::mask(Vec::eq(v, m.slash));
  const uint64_t star = Vec::mask(Vec::eq(v, m.star));
  const uint64_t ctrl_z = Vec::mask(Vec::eq(v, m.ctrl_z));
  const uint64_t slash_next = (slash >> 1) | (src[s.in + Vec::kWidth] == '/' ? kTop : 0);
  const uint64_t stop = (star & slash_next) | ctrl_z;
  if (stop == 0) {
    s.in += Vec::kWidth;
    return true;
  }
  const size_t k = first_lane(stop);
  if ((ctrl_z >> k) & 1) {
    s.in += k;
    s.stopped = true;
    return false;
  }
  s.in += k + 2;
  s.block.in_block_comment = false;
  // At most s.in + kWidth + 1 of the entry, which the caller left in the
  // source.
  const unsigned char next = src[s.in];
  if (next == kCtrlZ || next == kCr || next == kLf) {
    s.block.copy_next_unexamined = true;
    return true;
  }
  dst[s.out++] = next;
  ++s.in;
  return true;
}

// Outside a comment: copies a vector, or the text up to a block comment
// (skipped, or held for comment_byte where the byte after "/*" is an odd
// one), a LF (written as the writer would write it) or a Ctrl-Z (where it
// stops).
template <class Vec>
[[gnu::always_inline]] inline bool copy_text_vector(CommentScan& s, const CommentMarks<Vec>& m,
                                                    const unsigned char* src, size_t len,
                                                    unsigned char* dst) {
  constexpr uint64_t kTop = uint64_t{1} << (Vec::kWidth - 1);
  const typename Vec::V v = Vec::load(src + s.in);
  const uint64_t slash = Vec::mask(Vec::eq(v, m.slash));
  const uint64_t star = Vec::mask(Vec::eq(v, m.star));
  const uint64_t ctrl_z = Vec::mask(Vec::eq(v, m.ctrl_z));
  const uint64_t lf = Vec::mask(Vec::eq(v, m.lf));
  const uint64_t star_next = (star >> 1) | (src[s.in + Vec::kWidth] == '*' ? kTop : 0);
  const uint64_t stop = (slash & star_next) | lf | ctrl_z;
  Vec::store(dst + s.out, v);
  if (stop == 0) {
    s.in += Vec::kWidth;
    s.out += Vec::kWidth;
    return true;
  }
  const size_t k = first_lane(stop);
  s.in += k;
  s.out += k;
  if ((ctrl_z >> k) & 1) {
    s.stopped = true;
    return false;
  }
  if ((lf >> k) & 1) {
    s.out += put_raw_line_break(dst + s.out, s.in > 0 && src[s.in - 1] == kCr);
    ++s.in;
    return true;
  }
  // A "/*": the byte after it decides, and is at most s.in + kWidth + 1 of
  // the entry, in the source and not its last. Most open a comment, in
  // which that byte may already be the "*" of the "*/" that closes it, so
  // the skip looks from it on; "/*!" is kept; "/*/" and a Ctrl-Z go to
  // comment_byte.
  const unsigned char next = src[s.in + 2];
  if (next == '!') {
    std::memcpy(dst + s.out, "/*!", 3);
    s.out += 3;
    s.in += 3;
    return true;
  }
  s.in += 2;
  if (next == '/' || next == kCtrlZ) {
    s.block.pending = kSlashStarHeld;
    return true;
  }
  // Most comments are short: skipped here at once, so that the loop that
  // chooses the step does not guess again for each.
  s.block.in_block_comment = true;
  while (s.block.in_block_comment && s.in + Vec::kWidth + 2 <= len) {
    if (!skip_comment_vector<Vec>(s, m, src, dst)) return false;
  }
  return true;
}

// Takes block comments out of `src` from s.in on, into `dst` from s.out on,
// until `dst` holds at least `fill` bytes, the source ends, or a byte must
// be left to the reader (see comment_byte).
//
// What comes out is already in the form the writer gives it, every LF of
// the text as CR LF. The rules treat CR and LF as any other byte (neither
// can open or close a comment, or be a space or a member of the space
// rule's sets), so they can run on the bytes as read: a CR LF pair is copied
// as it is, and a LF alone gets a CR put before it. The one loss is a LF at
// the start of the source, which cannot see the byte before it; that byte
// is never a CR outside a comment, which this function does not end on and
// the reader takes together with its LF.
//
// A vector at a time where no byte is held back; the state's odd cases (a
// "/" or "/*" held, a byte to copy unexamined) and the last bytes, whose
// neighbours are not known yet, a byte at a time. Writes up to a vector and
// 3 bytes past `fill`.
template <class Vec>
void remove_comments_from_raw(const unsigned char* src, size_t len, unsigned char* dst, size_t fill,
                              CommentScan& scan) {
  const CommentMarks<Vec> marks;
  // In locals: stores to `dst` could otherwise change them.
  CommentScan s = scan;
  // The bytes whose vector would pass the end go a byte at a time: a
  // comment's state cannot take a byte twice, so no tail's vector.
  while (s.out < fill && s.in < len) {
    const bool odd = s.block.pending != 0 || s.block.copy_next_unexamined;
    const bool went = odd || s.in + Vec::kWidth + 2 > len ? comment_byte(s, src, len, dst)
                      : s.block.in_block_comment ? skip_comment_vector<Vec>(s, marks, src, dst)
                                                 : copy_text_vector<Vec>(s, marks, src, len, dst);
    if (!went) break;
  }
  // Never between the CR and the LF of a pair: the next call could not see
  // the CR before its first byte, and would put another before the LF.
  if (!s.stopped && s.in < len && s.in > 0 && src[s.in] == kLf && src[s.in - 1] == kCr) {
    comment_byte(s, src, len, dst);
  }
  scan = s;
}

// Comments come out of the source a stretch at a time into a small work
// buffer that stays in the first-level cache, and the space rules decide that
// stretch a vector at a time into `dst`. The bytes at the end of the stretch
// whose next byte is not yet known wait at the front of the work buffer
// for the next one; a space held from the text before waits there too.
template <class Vec>
size_t pass_two_plain(PassTwoState& state, const unsigned char* src, size_t len, unsigned char* dst,
                      size_t room, FileKind kind, size_t& taken) {
  constexpr size_t kWidth = Vec::kWidth;
  constexpr size_t kStretch = 4096;
  // Each byte of the stretch comes out as at most one byte, and the space
  // rules write up to two vectors past what they keep.
  constexpr size_t kOverWrite = kWidth + 3 + 2 * kWidth;
  static_assert(kOverWrite + kWidth + 1 < kPassTwoPlainMinRoom);
  // The stretch, and the over-read room twice: what a comment step writes
  // past it, and what Vec::compress reads past the last vector.
  alignas(64) unsigned char work[kStretch + 2 * kOverReadRoom];
  const SpaceSets<Vec> sets(kind);
  const bool* const after_set = byte_classes::after_set(kind).data();

  CommentScan scan;
  scan.block = state.block;
  SpaceRulesState spaces = space_rules_state_of(state);
  uint64_t drop_next = spaces.drop_next_space ? 1 : 0;
  if (spaces.held_space) work[scan.out++] = ' ';
  size_t out = 0;
  for (;;) {
    if (room < out + kOverWrite + scan.out + 1) break;
    size_t fill = room - out - kOverWrite;
    if (kStretch < fill) fill = kStretch;
    remove_comments_from_raw<Vec>(src, len, work, fill, scan);
    size_t j = 0;
    for (; j + kWidth + 1 <= scan.out; j += kWidth)
      out += decide_vector<Vec>(sets, after_set, work + j, dst + out, drop_next);
    std::memmove(work, work + j, scan.out - j);
    scan.out -= j;
    if (scan.stopped || scan.in == len) break;
  }
  // The last bytes, fewer than a vector and one, byte by byte; a space at
  // the very end is held again.
  spaces = {false, drop_next != 0};
  out += apply_space_rules<Vec>(spaces, work, scan.out, dst + out, kind);
  state.block = scan.block;
  set_space_states(state, spaces);
  taken = scan.in;
  return out;
}

}  // namespace
