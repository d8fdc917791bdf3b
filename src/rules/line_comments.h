#pragma once

#include <cstddef>
#include <iterator>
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
// The commonest first: the rule and the plain path try them in this order.
// A build may name a header with another table in PARE_SCHEME_TABLE: the
// tests build the rules and every implementation over a made-up one, to
// show that everything follows the table.
#ifdef PARE_SCHEME_TABLE
#include PARE_SCHEME_TABLE
#else
inline constexpr ProtectedScheme kProtectedSchemes[] = {
    {"http:", "", false}, {"ttps:", "", false},  {"sapp:", "s", true},
    {"tg:", "ms", true},  {"iber:", "fo", true},
};
#endif
// A "//" nearer the start of its line than this is a comment whatever
// stands before it ("tg://ms" at the start of a line is cut): the longest
// `before` of the table.
inline constexpr size_t kSchemeReach = [] {
  size_t reach = 0;
  for (const ProtectedScheme& s : kProtectedSchemes)
    reach = s.before.size() > reach ? s.before.size() : reach;
  return reach;
}();
// The most bytes a scheme asks for after its "//".
inline constexpr size_t kSchemeAfterMax = [] {
  size_t most = 0;
  for (const ProtectedScheme& s : kProtectedSchemes)
    most = s.after.size() > most ? s.after.size() : most;
  return most;
}();

// What the rule takes for granted of the table. The first scheme whose
// `before` ends the line decides, so no two end alike (neither `before` is
// the end of the other: both apply to scripts). A scheme lies within one
// line, and its bytes are not the "/" whose fate they decide.
inline constexpr bool schemes_are_sound(const ProtectedScheme* table, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const ProtectedScheme& a = table[i];
    if (a.before.empty()) return false;
    for (const std::string_view part : {a.before, a.after}) {
      if (part.find('\n') != std::string_view::npos || part.find('/') != std::string_view::npos) {
        return false;
      }
    }
    for (size_t j = 0; j < count; ++j) {
      if (j != i && a.before.ends_with(table[j].before)) return false;
    }
  }
  return true;
}
static_assert(schemes_are_sound(kProtectedSchemes, std::size(kProtectedSchemes)));

// What the rule carries from one chunk to the next.
struct LineCommentState {
  bool cutting = false;                     // a comment started earlier in this line
  unsigned char behind[kSchemeReach] = {};  // the last bytes of this line passed on
  unsigned char behind_len = 0;             // how many of them (all once the line is that long)
  // A "/" and the bytes after it, undecided: "//" and what a scheme asks.
  unsigned char held[2 + kSchemeAfterMax] = {};
  unsigned char held_len = 0;
};

// The most bytes the rule holds back from one chunk for the next: a "/"
// and what a scheme asks for after its "//", less the byte that decides.
inline constexpr size_t kLineCommentHeldMax = sizeof LineCommentState::held - 1;

// Copies `src[0, len)` to `dst` without its line comments and returns the
// number of bytes written, at most len + kLineCommentHeldMax: the bytes
// held back from an earlier chunk come out first.
size_t strip_line_comment(LineCommentState& state, const unsigned char* src, size_t len,
                          unsigned char* dst, FileKind kind);

// Records `src[0, len)`, text without a "/" that was passed on without this
// rule (outside a comment, nothing held), as strip_line_comment would have.
void remember_passed_text(LineCommentState& state, const unsigned char* src, size_t len);

// The same, inline for the commonest text passed on, a whole line: it
// leaves a new line with nothing behind it.
inline void note_passed_text(LineCommentState& state, const unsigned char* src, size_t len) {
  if (len == 0) return;
  if (src[len - 1] == '\n') {
    state.behind_len = 0;
    return;
  }
  remember_passed_text(state, src, len);
}

// Records that a comment the caller found itself cuts the rest of the line.
void begin_cut_line(LineCommentState& state);

// Records that the line being cut has ended with a line feed that the caller
// dropped itself.
void end_cut_line(LineCommentState& state);

// Ends the input: settles the bytes still held back as if the line ended
// there, writes those that survive to `dst` (at most kLineCommentHeldMax)
// and returns their count.
size_t finish_line_comment(LineCommentState& state, unsigned char* dst, FileKind kind);
