/*
 * Feeds each chunk bytewise through the header's rule; the caller's state links chunks until
 * finish_block_comments ends the text.
 */
#include "rules/block_comments.h"

size_t remove_block_comments(BlockCommentState& state, const unsigned char* src, size_t len,
                             unsigned char* dst) {
  size_t out = 0;
  for (size_t in = 0; in < len; ++in)
    out += remove_block_comments_byte(state, src[in], dst + out);
  return out;
}

size_t finish_block_comments(BlockCommentState& state, unsigned char* dst) {
  size_t out = 0;
  // Inside a comment the same value 1 means kStarBefore, so `pending` alone cannot tell.
  if (!state.in_block_comment && state.pending == kSlashHeld) dst[out++] = '/';
  state = BlockCommentState{};
  return out;
}
