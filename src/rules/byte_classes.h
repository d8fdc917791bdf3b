#pragma once

#include <array>
#include <string_view>

#include "rules/file_kind.h"

// Byte sets used by the space rules, as 256-entry tables built at compile
// time so that a test is one load, never a walk over a list of members.
namespace byte_classes {

using ByteSet = std::array<bool, 256>;

constexpr ByteSet make_set(std::string_view members) {
  ByteSet set{};
  for (char c : members)
    set[static_cast<unsigned char>(c)] = true;
  return set;
}

// A space before one of these goes, in both kinds. "(" and "," are absent:
// "f (x)" and "a , b" keep their spaces.
inline constexpr ByteSet kBefore = make_set("{}:;)=><");
// A space after one of these goes. Style sheets list ",", scripts ")":
// "url(a) no-repeat" must keep its space, "a, b" in a script keeps its own.
inline constexpr ByteSet kAfterCss = make_set("{};:(=<>,");
inline constexpr ByteSet kAfterJs = make_set("{};:(=<>)");

}  // namespace byte_classes

inline bool is_before_set(unsigned char c) {
  return byte_classes::kBefore[c];
}

inline bool is_after_set(FileKind kind, unsigned char c) {
  return kind == FileKind::js ? byte_classes::kAfterJs[c] : byte_classes::kAfterCss[c];
}
