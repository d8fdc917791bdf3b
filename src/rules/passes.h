#pragma once

#include <cstddef>

#include "rules/block_comments.h"
#include "rules/compact_spaces.h"
#include "rules/file_kind.h"
#include "rules/line_rules.h"
#include "rules/scan_path.h"
#include "rules/space_compaction.h"

// The rules of each pass in their fixed order, applied to one chunk. The
// rewrite calls these between its reads and writes; tests and fuzzers call
// them directly with any chunking they like. Each state carries the scan
// path its pass uses; every path gives the same bytes, and tests set it to
// check that.

// Pass one: strip_line_comment, then fold_whitespace.
struct PassOneState {
  LineCommentState line;
  bool in_preserved_comment = false;
  // The text before the next chunk given, in the same reader chunk, held a
  // marker: set by a caller that took the start of a chunk itself, cleared
  // by the next pass_one_chunk, which then leaves the line-break flag alone.
  bool chunk_marker_seen = false;
  ScanPath path = best_scan_path();
};

// Largest growth of one chunk through each pass: bytes held back from the
// chunk before that come out with this one.
inline constexpr size_t kPassOneSlack = 3;
inline constexpr size_t kPassTwoSlack = 3;

// Runs pass one over `src[0, len)` into `dst` (room for len + kPassOneSlack)
// and returns the number of bytes written. When `state.in_preserved_comment`
// is false afterwards, they hold no CR and no LF (all were folded).
size_t pass_one_chunk(PassOneState& state, const unsigned char* src, size_t len, unsigned char* dst,
                      FileKind kind);

// Ends pass one: writes what was still held back (at most kPassOneSlack).
size_t finish_pass_one(PassOneState& state, unsigned char* dst, FileKind kind);

// Pass two: remove_block_comments, collapse_spaces, tighten_punctuation. The
// scalar path runs the two space rules one after the other; the wide paths
// run them fused (compact_spaces.h), which gives the same bytes.
struct PassTwoState {
  BlockCommentState block;
  CollapseState collapse;
  TightenState tighten;
  CompactState compact;
  ScanPath path = best_scan_path();
};

// Runs pass two over `src[0, len)` using `scratch`, and writes the result to
// `dst`, which may be `src`; both need room for len + kPassTwoSlack. Returns
// the number of bytes written.
size_t pass_two_chunk(PassTwoState& state, const unsigned char* src, size_t len,
                      unsigned char* scratch, unsigned char* dst, FileKind kind);

// Ends pass two: writes what was still held back (at most kPassTwoSlack).
size_t finish_pass_two(PassTwoState& state, unsigned char* scratch, unsigned char* dst,
                       FileKind kind);
