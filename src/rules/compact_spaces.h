#pragma once

#include <cstddef>

#include "rules/file_kind.h"
#include "rules/scan_path.h"

// collapse_spaces and tighten_punctuation (space_compaction.h) fused into one
// rule that gives the same bytes: of each run of spaces at most one survives,
// and none when the byte before the run is in the kind's after set or the
// byte after it in the before set. Each space is decided from its
// neighbours, so whole vectors of bytes can be decided at once.
struct CompactState {
  bool held_space = false;  // the text so far ends in a space, not yet decided
  bool kill_next = false;   // a space next would be dropped by the byte before it
};

// Copies `src[0, len)` to `dst` (not `src`; room for len + 1) without the
// spaces the two rules drop; returns the number of bytes written.
size_t compact_spaces(CompactState& state, const unsigned char* src, size_t len, unsigned char* dst,
                      FileKind kind, ScanPath path);

// Ends the text: writes a held space that survives (at most 1 byte).
size_t finish_compact_spaces(CompactState& state, unsigned char* dst);

// The wide parts: decide and copy whole vectors from position `at` (at least
// 1) while a vector and one more byte lie ahead, updating `out` and
// `kill_next`; return the position reached.
struct CompactBlocks {
  const unsigned char* src;
  size_t len;
  unsigned char* dst;
  const bool* before_set;  // 256 entries each
  const bool* after_set;
  bool js;
};
size_t compact_space_blocks_sse2(const CompactBlocks& b, size_t at, size_t& out, bool& kill_next);
size_t compact_space_blocks_avx2(const CompactBlocks& b, size_t at, size_t& out, bool& kill_next);
size_t compact_space_blocks_avx512(const CompactBlocks& b, size_t at, size_t& out, bool& kill_next);
