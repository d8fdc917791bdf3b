#pragma once

// Text pieces made from the protected schemes' table, so that the tests of
// the line-comment rule and of every path held to it follow the table: a
// scheme added there is in every such test without touching them.
#include <string>
#include <vector>

#include "rules/line_comments.h"

// Each scheme's `before`, `after` and both with their "//" between, and
// near misses: a `before` short of its first byte, an `after` short of its
// last, a third slash.
inline std::vector<std::string> scheme_pieces() {
  std::vector<std::string> pieces;
  for (const ProtectedScheme& s : kProtectedSchemes) {
    const std::string before(s.before);
    const std::string after(s.after);
    pieces.push_back(before);
    pieces.push_back(before + "//");
    pieces.push_back(before + "//" + after);
    pieces.push_back(before + "///");
    pieces.push_back(before.substr(1) + "//" + after);
    if (!after.empty()) {
      pieces.push_back(after);
      pieces.push_back(before + "//" + after.substr(0, after.size() - 1));
    }
  }
  return pieces;
}

// `pieces` and the scheme pieces after them.
inline std::vector<std::string> with_scheme_pieces(std::vector<std::string> pieces) {
  for (std::string& piece : scheme_pieces())
    pieces.push_back(std::move(piece));
  return pieces;
}
