#include "rules/block_comments.h"

#include <cstring>

#include "rules/byte_pair.h"

size_t remove_block_comments(BlockCommentState& state, const unsigned char* src, size_t len,
                             unsigned char* dst, ScanPath path) {
  BlockCommentState s = state;
  size_t in = 0;
  size_t out = 0;
  while (in < len) {
    if (s.copy_next_unexamined) {
      dst[out++] = src[in++];
      s.copy_next_unexamined = false;
      continue;
    }
    if (s.in_block_comment) {
      if (s.pending == 0) {
        // Only a "*" can begin the end of a comment: skip straight to one.
        const void* star = std::memchr(src + in, '*', len - in);
        if (star == nullptr) break;
        in = static_cast<size_t>(static_cast<const unsigned char*>(star) - src) + 1;
        s.pending = 1;
        continue;
      }
      const unsigned char c = src[in++];
      if (c == '/') {
        s.in_block_comment = false;
        s.pending = 0;
        s.copy_next_unexamined = true;
      } else {
        s.pending = c == '*' ? 1 : 0;
      }
      continue;
    }
    if (s.pending == 0) {
      // Outside a comment only "/*" can start one: copy up to it. A "/"
      // followed by any other byte is text.
      const size_t stop = in + find_byte_pair(path, src + in, len - in, '/', '*');
      std::memcpy(dst + out, src + in, stop - in);
      out += stop - in;
      in = stop;
      if (in < len) {
        ++in;
        s.pending = 1;
      }
      continue;
    }
    const unsigned char c = src[in];
    if (s.pending == 1) {
      if (c == '*') {
        s.pending = 2;
        ++in;
      } else {
        // Not a comment: the "/" is text, and this byte is looked at afresh.
        dst[out++] = '/';
        s.pending = 0;
      }
      continue;
    }
    // "/*" held: this byte decides.
    ++in;
    s.pending = 0;
    if (c == '!') {
      dst[out++] = '/';
      dst[out++] = '*';
      dst[out++] = '!';
      continue;
    }
    s.in_block_comment = true;
    if (c == '/') {
      // "/*/": the "*" of the opening also closes it.
      s.in_block_comment = false;
      s.copy_next_unexamined = true;
    } else if (c == '*') {
      s.pending = 1;
    }
  }
  state = s;
  return out;
}

size_t finish_block_comments(BlockCommentState& state, unsigned char* dst) {
  size_t out = 0;
  if (!state.in_block_comment && state.pending == 1) dst[out++] = '/';
  state = BlockCommentState{};
  return out;
}
