#pragma once

#include <cstring>

#include "rules/block_comments.h"
#include "rules/byte_classes.h"
#include "rules/compact_spaces.h"
#include "rules/compact_spaces_wide.h"
#include "rules/pass_two_plain.h"
#include "rules/vec.h"

namespace {

// Where the comment step stopped, and why.
struct CommentScan {
  size_t in = 0;         // bytes of the source taken
  size_t out = 0;        // bytes of comment-free text written
  bool stopped = false;  // at a byte left to the reader
};

// Takes block comments out of `src` from s.in on, into `dst` from s.out on,
// until `dst` holds at least `fill` bytes, the source ends, or a byte must
// be left to the reader: Ctrl-Z, which ends the text, and a CR that ends the
// source outside a comment (only the byte after it says whether text mode
// makes it a line break).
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
void remove_comments_wide(BlockCommentState& state, const unsigned char* src, size_t len,
                          unsigned char* dst, size_t fill, CommentScan& s) {
  using V = typename Vec::V;
  constexpr size_t kWidth = Vec::kWidth;
  constexpr uint64_t kTop = uint64_t{1} << (kWidth - 1);
  V slash_v = Vec::splat('/');
  V star_v = Vec::splat('*');
  V ctrl_z_v = Vec::splat(26);
  V lf_v = Vec::splat('\n');
  // Opaque to the compiler, so that it keeps them in registers instead of
  // building them again in the loop.
  __asm__("" : "+x"(slash_v), "+x"(star_v), "+x"(ctrl_z_v), "+x"(lf_v));
  // In locals: stores to `dst` could otherwise change them.
  BlockCommentState bs = state;
  size_t in = s.in;
  size_t out = s.out;
  while (out < fill && in < len) {
    if (bs.pending != 0 || bs.copy_next_unexamined || in + kWidth + 2 > len) {
      const unsigned char c = src[in];
      const bool dropped = bs.in_block_comment || bs.pending == 2;
      if (c == 26 || (c == '\r' && in + 1 == len && !dropped)) {
        s.stopped = true;
        break;
      }
      size_t n = remove_block_comments_byte(bs, c, dst + out);
      if (c == '\n' && n > 0 && !(in > 0 && src[in - 1] == '\r')) {
        dst[out + n - 1] = '\r';
        dst[out + n++] = '\n';
      }
      out += n;
      ++in;
      continue;
    }
    const V v = Vec::load(src + in);
    const uint64_t slash = Vec::mask(Vec::eq(v, slash_v));
    const uint64_t star = Vec::mask(Vec::eq(v, star_v));
    const uint64_t ctrl_z = Vec::mask(Vec::eq(v, ctrl_z_v));
    if (bs.in_block_comment) {
      const uint64_t slash_next = (slash >> 1) | (src[in + kWidth] == '/' ? kTop : 0);
      const uint64_t stop = (star & slash_next) | ctrl_z;
      if (stop == 0) {
        in += kWidth;
        continue;
      }
      const unsigned k = static_cast<unsigned>(__builtin_ctzll(stop));
      if ((ctrl_z >> k) & 1) {
        in += k;
        s.stopped = true;
        break;
      }
      // The byte after the "*/" is copied unexamined, by the step above.
      in += k + 2;
      bs.in_block_comment = false;
      bs.copy_next_unexamined = true;
      continue;
    }
    const uint64_t lf = Vec::mask(Vec::eq(v, lf_v));
    const uint64_t star_next = (star >> 1) | (src[in + kWidth] == '*' ? kTop : 0);
    const uint64_t stop = (slash & star_next) | lf | ctrl_z;
    Vec::store(dst + out, v);
    if (stop == 0) {
      in += kWidth;
      out += kWidth;
      continue;
    }
    const unsigned k = static_cast<unsigned>(__builtin_ctzll(stop));
    in += k;
    out += k;
    if ((ctrl_z >> k) & 1) {
      s.stopped = true;
      break;
    }
    if ((lf >> k) & 1) {
      if (!(in > 0 && src[in - 1] == '\r')) dst[out++] = '\r';
      dst[out++] = '\n';
      ++in;
      continue;
    }
    // "/*" at `in`; the byte after it decides.
    const unsigned char c = src[in + 2];
    if (c == '!') {
      std::memcpy(dst + out, "/*!", 3);
      out += 3;
      in += 3;
    } else if (c == 26) {
      bs.pending = 2;
      in += 2;
      s.stopped = true;
      break;
    } else if (c == '/') {
      // "/*/": the "*" of the opening also closes it.
      bs.copy_next_unexamined = true;
      in += 3;
    } else {
      bs.in_block_comment = true;
      bs.pending = c == '*' ? 1 : 0;
      in += 3;
    }
  }
  state = bs;
  s.in = in;
  s.out = out;
}

// Comments come out of the source a block at a time into a small scratch
// block that stays in the first-level cache, and the space rule decides that
// block a vector at a time into `dst`. The bytes at the end of the block
// whose next byte is not yet known wait at the front of the scratch block
// for the next one; a space held from the text before waits there too.
template <class Vec>
size_t pass_two_plain_wide(const PassTwoPlain& p, size_t& taken) {
  constexpr size_t kWidth = Vec::kWidth;
  constexpr size_t kBlock = 4096;
  // The block, what a comment step writes past it, and what
  // Vec::compress reads past the last vector.
  alignas(64) unsigned char scratch[kBlock + 4 * 64];
  const SpaceSets<Vec> sets(p.js);
  const bool* const before_set = byte_classes::kBefore.data();
  const bool* const after_set = (p.js ? byte_classes::kAfterJs : byte_classes::kAfterCss).data();

  CommentScan scan;
  uint64_t kill = p.compact.kill_next ? 1 : 0;
  if (p.compact.held_space) scratch[scan.out++] = ' ';
  size_t out = 0;
  for (;;) {
    // Each byte of the block comes out as at most one byte, and the space
    // rule writes up to two vectors past what it keeps.
    constexpr size_t kPast = kWidth + 3 + 2 * kWidth;
    if (p.room < out + kPast + scan.out + 1) break;
    size_t fill = p.room - out - kPast;
    if (kBlock < fill) fill = kBlock;
    remove_comments_wide<Vec>(p.block, p.src, p.len, scratch, fill, scan);
    size_t j = 0;
    for (; j + kWidth + 1 <= scan.out; j += kWidth)
      out += compact_space_vector<Vec>(sets, before_set, after_set, scratch + j, p.dst + out, kill);
    std::memmove(scratch, scratch + j, scan.out - j);
    scan.out -= j;
    if (scan.stopped || scan.in == p.len) break;
  }
  // The last bytes, fewer than a vector and one, by the rule itself; a
  // space at the very end is held again.
  p.compact.held_space = false;
  p.compact.kill_next = kill != 0;
  out += compact_spaces(p.compact, scratch, scan.out, p.dst + out,
                        p.js ? FileKind::js : FileKind::css, ScanPath::scalar);
  taken = scan.in;
  return out;
}

}  // namespace
