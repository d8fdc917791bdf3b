#pragma once

#include <cstddef>

#include "rules/file_kind.h"
#include "rules/passes.h"

// Pass two over text straight from the reader's buffer, as read from the
// file, into the writer's, in one loop per vector: block comments go as
// remove_block_comments takes them, and spaces as compact_spaces decides
// them, with the state of both carried in `state` as pass_two_chunk
// carries it.
//
// The result is what pass_two_chunk gives for the first `taken` bytes of
// `src[0, len)` read in text mode, as the writer writes it: each LF as CR
// LF. The loop leaves two bytes to the reader and stops before them:
// Ctrl-Z, and a CR at `src[len - 1]` outside a comment. Writes at most
// `room` bytes at `dst`, and takes less text when the room runs short
// (nothing below kPassTwoPlainMinRoom). Returns the number of bytes
// written. Not for the scalar path: takes nothing there.
inline constexpr size_t kPassTwoPlainMinRoom = 512;
size_t pass_two_plain(PassTwoState& state, const unsigned char* src, size_t len, unsigned char* dst,
                      size_t room, FileKind kind, size_t& taken);

// The wide parts, one per path, with the same contract.
struct PassTwoPlain {
  BlockCommentState& block;
  CompactState& compact;
  const unsigned char* src;
  size_t len;
  unsigned char* dst;
  size_t room;
  bool js;
};
size_t pass_two_plain_sse2(const PassTwoPlain& p, size_t& taken);
size_t pass_two_plain_avx2(const PassTwoPlain& p, size_t& taken);
size_t pass_two_plain_avx512(const PassTwoPlain& p, size_t& taken);
