#include "rules/block_comments.h"

#include <cstring>

#include "rules/byte_pair.h"

size_t remove_block_comments(BlockCommentState& state, const unsigned char* src, size_t len,
                             unsigned char* dst, ScanPath path) {
  BlockCommentState s = state;
  size_t in = 0;
  size_t out = 0;
  while (in < len) {
    if (s.in_block_comment && s.pending == 0) {
      // Only a "*" can begin the end of a comment: skip straight to one.
      const void* star = std::memchr(src + in, '*', len - in);
      if (star == nullptr) break;
      in = static_cast<size_t>(static_cast<const unsigned char*>(star) - src) + 1;
      s.pending = 1;
      continue;
    }
    if (!s.in_block_comment && s.pending == 0 && !s.copy_next_unexamined) {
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
    // A "/" or "/*" held, a "*" that a "/" would close, or a byte to copy
    // unexamined: this byte decides.
    out += remove_block_comments_byte(s, src[in++], dst + out);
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
