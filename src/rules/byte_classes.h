#pragma once

#include <array>
#include <string_view>

#include "rules/file_kind.h"

// Byte sets used by the space rules, as 256-entry tables built at compile
// time so that a test is one load, never a walk over a list of members.
namespace byte_classes {

using ByteSet = std::array<bool, 256>;

// Internal to each file that includes it (see io/text_mode.h).
namespace {

constexpr ByteSet make_set(std::string_view members) {
  ByteSet set{};
  for (char c : members)
    set[static_cast<unsigned char>(c)] = true;
  return set;
}

}  // namespace

// A space before one of these goes, in both kinds. "(" and "," are absent:
// "f (x)" and "a , b" keep their spaces.
inline constexpr ByteSet kBefore = make_set("{}:;)=><");
// A space after one of these goes. Style sheets list ",", scripts ")":
// "url(a) no-repeat" must keep its space, "a, b" in a script keeps its own.
inline constexpr ByteSet kAfterCss = make_set("{};:(=<>,");
inline constexpr ByteSet kAfterJs = make_set("{};:(=<>)");

namespace {

constexpr const ByteSet& after_set(FileKind kind) {
  return kind == FileKind::js ? kAfterJs : kAfterCss;
}

}  // namespace

}  // namespace byte_classes

namespace {

constexpr bool is_before_set(unsigned char c) {
  return byte_classes::kBefore[c];
}

constexpr bool is_after_set(FileKind kind, unsigned char c) {
  return byte_classes::after_set(kind)[c];
}

}  // namespace
