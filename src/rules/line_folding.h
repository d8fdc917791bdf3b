#pragma once

#include <cstddef>

// Pass one's second rule: tabs become spaces, and line breaks too, except
// inside preserved comments (those that open with "/*!"), which keep their
// lines. Whether a chunk lies in one is a flag carried through the whole
// file: the first marker of each chunk, "/*!" or "*/", decides it.

// What starts at chunk[i] for the flag.
enum class PreservedMarker { none, opens, closes };

// Internal to each file that includes it (see io/text_mode.h).
namespace {

constexpr PreservedMarker preserved_marker_at(const unsigned char* chunk, size_t i, size_t len) {
  if (i + 1 >= len) return PreservedMarker::none;
  if (chunk[i] == '/' && chunk[i + 1] == '*' && i + 2 < len && chunk[i + 2] == '!') {
    return PreservedMarker::opens;
  }
  if (chunk[i] == '*' && chunk[i + 1] == '/') return PreservedMarker::closes;
  return PreservedMarker::none;
}

}  // namespace

// Updates `in_preserved_comment` from the first "/*!" (sets it) or "*/"
// (clears it) in the chunk, whichever comes first, and returns the new value.
// A chunk with neither leaves it as it was.
bool scan_preserved_comment(bool& in_preserved_comment, const unsigned char* chunk, size_t len);

namespace {

// Whether folding turns `c` into a space: a tab always, CR and LF unless
// the line breaks are kept.
constexpr bool folds_to_space(unsigned char c, bool in_preserved_comment) {
  return c == '\t' || (!in_preserved_comment && (c == '\r' || c == '\n'));
}

}  // namespace

// Rewrites p[0, n) in place, each byte that folds becoming a space.
void turn_to_spaces(unsigned char* p, size_t n, bool in_preserved_comment);

// Scans the chunk for the preserved-comment flag, then turns its bytes to
// spaces in place as the flag says.
void fold_whitespace(bool& in_preserved_comment, unsigned char* chunk, size_t len);
