#pragma once

#include <cstddef>

#include "rules/scan_path.h"

// Pass-two rule: block comments, "/*" to "*/", are deleted; preserved ones,
// opening with "/*!", pass through whole. The rule reads the text left to
// right and decides at each byte from that byte and the two after it:
//  - "/*" not followed by "!" opens a comment, even inside a preserved one;
//  - inside a comment "*/" closes it, and the byte after the "*/" is copied
//    without being looked at, so "/*a*//*b*/c" gives "/*b*/c";
//  - outside a comment a "*/" is plain text.
// The text arrives in chunks cut wherever the read limit falls; the state
// below carries what the rule needs across a cut, so the result is the same
// as for the whole text in one piece.
struct BlockCommentState {
  bool in_block_comment = false;
  // Outside a comment: 1 = a "/" is held back, 2 = "/*" is held back, each
  // waiting for the byte that says whether a comment opens. Inside: 1 = the
  // byte before was a "*" that a "/" would close.
  unsigned char pending = 0;
  bool copy_next_unexamined = false;  // a "*/" just closed a comment
};

// Copies `src[0, len)` to `dst` without block comments; returns the number of
// bytes written, at most len + 2 (held-back "/*" coming out as "/*!").
size_t remove_block_comments(BlockCommentState& state, const unsigned char* src, size_t len,
                             unsigned char* dst, ScanPath path = best_scan_path());

// Ends the text: writes a held "/" that no "*" followed (at most 1 byte) and
// returns the count. A held "/*" at the very end opens a comment and goes.
size_t finish_block_comments(BlockCommentState& state, unsigned char* dst);
