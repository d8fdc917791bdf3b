/*
 * Folds a chunk in two passes: its first marker settles the carried flag, which then governs the
 * whole chunk.
 */
#include "rules/line_folding.h"

bool scan_preserved_comment(bool& in_preserved_comment, const unsigned char* chunk, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    const PreservedMarker marker = preserved_marker_at(chunk, i, len);
    if (marker != PreservedMarker::none) {
      in_preserved_comment = marker == PreservedMarker::opens;
      break;
    }
  }
  return in_preserved_comment;
}

void turn_to_spaces(unsigned char* p, size_t n, bool in_preserved_comment) {
  for (size_t i = 0; i < n; ++i) {
    if (folds_to_space(p[i], in_preserved_comment)) p[i] = ' ';
  }
}

void fold_whitespace(bool& in_preserved_comment, unsigned char* chunk, size_t len) {
  turn_to_spaces(chunk, len, scan_preserved_comment(in_preserved_comment, chunk, len));
}
