#pragma once

#include <cstddef>

#include "rules/file_kind.h"
#include "rules/passes.h"

// Pass two over text straight from the reader's buffer, as read from the
// file, in one loop per vector: block comments go as remove_block_comments
// takes them, and spaces as compact_spaces decides them, with the state of
// both carried in `state` as pass_two_chunk carries it.
//
// Text mode would change LF, CR and Ctrl-Z; the loop stops before any of
// them and leaves it to the reader, except for LF and CR inside a comment
// being deleted, which go with it either way (neither can close a comment).
// The result is what pass_two_chunk gives for the first `taken` bytes of
// `src[0, len)` read in text mode. Needs room for len + kPassTwoSlack +
// kPassTwoPlainOverrun bytes at `dst` (`room`), and takes less when there is
// less. Returns the number of bytes written. Not for the scalar path.
inline constexpr size_t kPassTwoPlainOverrun = 128;
size_t pass_two_plain(PassTwoState& state, const unsigned char* src, size_t len, unsigned char* dst,
                      size_t room, FileKind kind, size_t& taken);

// The wide parts, one per path, with the same contract.
struct PassTwoPlain {
  BlockCommentState& block;
  CompactState& compact;
  const unsigned char* src;
  size_t len;
  unsigned char* dst;
  bool js;
};
size_t pass_two_plain_sse2(const PassTwoPlain& p, size_t& taken);
size_t pass_two_plain_avx2(const PassTwoPlain& p, size_t& taken);
size_t pass_two_plain_avx512(const PassTwoPlain& p, size_t& taken);
