#pragma once

#include <cstddef>
#include <string_view>

#include "rules/file_kind.h"

// Pass one's first rule: line comments are cut. A "//" is a comment unless
// the bytes before it end one of the protected schemes below, at line
// position kSchemeReach or later, followed by the bytes the scheme asks
// for; a comment takes the rest of its line with it, line feed included.
//
// A line reaches the rule in chunks as the reader delivers them (a line
// longer than the read limit comes in several). The rule finds a "//" as if
// the whole line were one chunk: what it needs to see before and after a
// "//" is carried in LineCommentState, and a "/" at the end of a chunk is
// held back until the bytes that decide its fate have arrived.

// A "//" that follows `before` (which ends in ":") and is followed by
// `after` is not a comment. Only these bytes are compared, so "xhttp://"
// is protected as well as "http://".
struct ProtectedScheme {
  std::string_view before;
  std::string_view after;
  bool js_only;
};
inline constexpr ProtectedScheme kProtectedSchemes[] = {
    {"ttps:", "", false}, {"http:", "", false},  {"sapp:", "s", true},
    {"tg:", "ms", true},  {"iber:", "fo", true},
};
// A "//" nearer the start of its line than this is a comment whatever
// stands before it ("tg://ms" at the start of a line is cut).
inline constexpr size_t kSchemeReach = 5;

// What the rule carries from one chunk to the next.
struct LineCommentState {
  bool cutting = false;          // a comment started earlier in this line
  unsigned char behind[5] = {};  // the last bytes of this line passed on
  unsigned char behind_len = 0;  // how many of them (5 once the line has 5)
  unsigned char held[4] = {};    // a "/" and the bytes after it, undecided
  unsigned char held_len = 0;
};

// Copies `src[0, len)` to `dst` without its line comments and returns the
// number of bytes written, at most len + 3: the bytes held back from an
// earlier chunk come out first.
size_t strip_line_comment(LineCommentState& state, const unsigned char* src, size_t len,
                          unsigned char* dst, FileKind kind);

// Records `src[0, len)`, text without a "/" that was passed on without this
// rule (outside a comment, nothing held), as strip_line_comment would have.
void note_plain_text(LineCommentState& state, const unsigned char* src, size_t len);

// Records that a comment the caller found itself cuts the rest of the line.
void begin_cut_line(LineCommentState& state);

// Records that the line being cut has ended with a line feed that the caller
// dropped itself.
void end_cut_line(LineCommentState& state);

// Ends the input: settles the bytes still held back as if the line ended
// there, writes those that survive to `dst` (at most 3) and returns their count.
size_t finish_line_comment(LineCommentState& state, unsigned char* dst, FileKind kind);
