#pragma once

// What pass one's plain path knows of the protected schemes, all of it
// derived from kProtectedSchemes at compile time: no scheme is named here.
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "rules/file_kind.h"
#include "rules/line_comments.h"

namespace {

// A scheme the plain path takes the "//" of as text: protected in both
// kinds, asking nothing of the bytes after its "//", and as long as the
// reach, so that the bytes it compares are the whole line the reference
// needs before the "//" (a shorter one would also need no LF before it).
constexpr bool is_plain_scheme(const ProtectedScheme& s) {
  return !s.js_only && s.after.empty() && s.before.size() == kSchemeReach;
}

inline constexpr size_t kPlainSchemeCount = [] {
  size_t n = 0;
  for (const ProtectedScheme& s : kProtectedSchemes)
    n += is_plain_scheme(s) ? 1 : 0;
  return n;
}();

// The plain schemes' bytes, with each byte value splat once, and the
// positions before a "//" where every plain scheme has the same byte, which
// are compared once for all of them. Slot -1: nothing to compare there.
struct PlainSchemeLayout {
  unsigned char bytes[kSchemeReach * (kPlainSchemeCount + 1)] = {};
  size_t byte_count = 0;
  int common[kSchemeReach] = {};
  int own[kPlainSchemeCount + 1][kSchemeReach] = {};
};

inline constexpr PlainSchemeLayout kPlainLayout = [] {
  PlainSchemeLayout l;
  const auto slot_of = [&l](char c) {
    const auto b = static_cast<unsigned char>(c);
    for (size_t k = 0; k < l.byte_count; ++k) {
      if (l.bytes[k] == b) return static_cast<int>(k);
    }
    l.bytes[l.byte_count] = b;
    return static_cast<int>(l.byte_count++);
  };
  std::string_view plain[kPlainSchemeCount + 1] = {};
  size_t n = 0;
  for (const ProtectedScheme& s : kProtectedSchemes) {
    if (is_plain_scheme(s)) plain[n++] = s.before;
  }
  for (size_t k = 0; k < kSchemeReach; ++k) {
    bool same = n > 0;
    for (size_t j = 1; j < n; ++j)
      same = same && plain[j][k] == plain[0][k];
    l.common[k] = same ? slot_of(plain[0][k]) : -1;
    for (size_t j = 0; j < kPlainSchemeCount + 1; ++j) {
      l.own[j][k] = j < n && !same ? slot_of(plain[j][k]) : -1;
    }
  }
  return l;
}();

// Whether the `kSchemeReach` bytes at `b` are one of the plain schemes.
inline bool ends_plain_scheme(const unsigned char* b) {
  for (const ProtectedScheme& s : kProtectedSchemes) {
    if (is_plain_scheme(s) && std::memcmp(b, s.before.data(), kSchemeReach) == 0) return true;
  }
  return false;
}

// For each kind, the last bytes of the schemes that protect a "//" in it
// and that the plain path leaves to the chunk rules: a "//" after one of
// them may not be a comment.
struct SchemeEnds {
  bool css[256] = {};
  bool js[256] = {};
};
inline constexpr SchemeEnds kOtherSchemeEnds = [] {
  SchemeEnds e;
  for (const ProtectedScheme& s : kProtectedSchemes) {
    if (is_plain_scheme(s)) continue;
    const auto last = static_cast<unsigned char>(s.before.back());
    e.js[last] = true;
    if (!s.js_only) e.css[last] = true;
  }
  return e;
}();

// The plain schemes' byte values, splat once for a whole run.
template <class Vec>
struct SchemeMarks {
  typename Vec::V bytes[kPlainLayout.byte_count > 0 ? kPlainLayout.byte_count : 1];
  SchemeMarks() {
    for (size_t k = 0; k < kPlainLayout.byte_count; ++k) {
      bytes[k] = Vec::splat(kPlainLayout.bytes[k]);
      // Opaque to the compiler: see PlainMarks.
      Vec::keep_in_register(bytes[k]);
    }
  }
};

// ORs into `acc` how the bytes at b + k differ from slot `kSlot`'s byte.
template <class Vec, int kSlot, size_t k>
[[gnu::always_inline]] inline void add_difference(typename Vec::V& acc, const SchemeMarks<Vec>& m,
                                                  const unsigned char* b) {
  if constexpr (kSlot >= 0)
    acc = Vec::bits_or(acc, Vec::bits_xor(Vec::load(b + k), m.bytes[kSlot]));
}

template <class Vec, size_t... k>
[[gnu::always_inline]] inline typename Vec::V common_differences(const SchemeMarks<Vec>& m,
                                                                 const unsigned char* b,
                                                                 std::index_sequence<k...>) {
  typename Vec::V acc = Vec::splat(0);
  (add_difference<Vec, kPlainLayout.common[k], k>(acc, m, b), ...);
  return acc;
}

template <class Vec, size_t j, size_t... k>
[[gnu::always_inline]] inline typename Vec::V own_differences(const SchemeMarks<Vec>& m,
                                                              const unsigned char* b,
                                                              std::index_sequence<k...>) {
  typename Vec::V acc = Vec::splat(0);
  (add_difference<Vec, kPlainLayout.own[j][k], k>(acc, m, b), ...);
  return acc;
}

template <class Vec, size_t... j>
[[gnu::always_inline]] inline typename Vec::V fewest_differences(const SchemeMarks<Vec>& m,
                                                                 const unsigned char* b,
                                                                 std::index_sequence<j...>) {
  using Reach = std::make_index_sequence<kSchemeReach>;
  typename Vec::V acc = own_differences<Vec, 0>(m, b, Reach{});
  ((acc = j == 0 ? acc : Vec::min_u8(acc, own_differences<Vec, j>(m, b, Reach{}))), ...);
  return acc;
}

// For each lane, zero exactly where the kSchemeReach bytes from b + lane
// are one of the plain schemes: the bytes every scheme shares compared once,
// and each scheme's own bytes, the least of those.
template <class Vec>
[[gnu::always_inline]] inline typename Vec::V plain_scheme_misses(const SchemeMarks<Vec>& m,
                                                                  const unsigned char* b) {
  static_assert(kPlainSchemeCount > 0);
  return Vec::bits_or(common_differences<Vec>(m, b, std::make_index_sequence<kSchemeReach>{}),
                      fewest_differences<Vec>(m, b, std::make_index_sequence<kPlainSchemeCount>{}));
}

}  // namespace
