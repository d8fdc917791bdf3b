#pragma once

#include <cstddef>

#include "rules/file_kind.h"
#include "rules/scan_path.h"

// Pass-one rules: line comments are cut, tabs become spaces, and line breaks
// become spaces except inside preserved ("/*!") comments.
//
// A line reaches these rules in chunks as the reader delivers them (a line
// longer than the read limit comes in several). The line-comment rule finds a
// "//" as if the whole line were one chunk: what it needs to see before and
// after a "//" is carried in LineCommentState, and a "/" at the end of a chunk
// is held back until the bytes that decide its fate have arrived.

// What the line-comment rule carries from one chunk to the next.
struct LineCommentState {
  bool cutting = false;          // a comment started earlier in this line
  unsigned char behind[5] = {};  // the last bytes of this line passed on
  unsigned char behind_len = 0;  // how many of them (5 once the line has 5)
  unsigned char held[4] = {};    // a "/" and the bytes after it, undecided
  unsigned char held_len = 0;
};

// Copies `src[0, len)` to `dst` without its line comments and returns the
// number of bytes written. A "//" is a comment unless the bytes before it end
// one of the protected schemes ("http:", "https:" in both kinds; "sapp:s",
// "tg:ms", "iber:fo" in scripts) at line position 5 or later; a comment takes
// the rest of its line with it, line feed included. Writes at most len + 3
// bytes: the bytes held back from an earlier chunk come out first.
size_t strip_line_comment(LineCommentState& state, const unsigned char* src, size_t len,
                          unsigned char* dst, FileKind kind, ScanPath path = best_scan_path());

// Records `src[0, len)`, text without a "/" that was passed on without this
// rule (outside a comment, nothing held), as strip_line_comment would have.
void note_plain_text(LineCommentState& state, const unsigned char* src, size_t len);

// Records that the line being cut has ended with a line feed that the caller
// dropped itself.
void end_cut_line(LineCommentState& state);

// Ends the input: settles the bytes still held back as if the line ended
// there, writes those that survive to `dst` (at most 3) and returns their count.
size_t finish_line_comment(LineCommentState& state, unsigned char* dst, FileKind kind);

// Updates `in_preserved_comment` from the first "/*!" (sets it) or "*/"
// (clears it) in the chunk, whichever comes first, and returns the new value.
// A chunk with neither leaves it as it was.
bool scan_preserved_comment(bool& in_preserved_comment, const unsigned char* chunk, size_t len);

// Scans the chunk for the preserved-comment flag, then rewrites it in place:
// tabs become spaces, and unless the flag is set, CR and LF become spaces.
void fold_whitespace(bool& in_preserved_comment, unsigned char* chunk, size_t len,
                     ScanPath path = best_scan_path());
