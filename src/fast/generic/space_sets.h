#pragma once

// The space rules' byte sets (rules/byte_classes.h) a vector at a time, as
// masks: by one compare per member, or, where the vector type looks up
// tables, by two look-ups a vector. Both are built from the rules' own
// tables at compile time.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "fast/generic/vec_ops.h"
#include "rules/byte_classes.h"

namespace {

using byte_classes::ByteSet;

constexpr ByteSet intersect(const ByteSet& a, const ByteSet& b) {
  ByteSet set{};
  for (size_t c = 0; c < set.size(); ++c)
    set[c] = a[c] && b[c];
  return set;
}

constexpr size_t count_members(const ByteSet& set) {
  size_t n = 0;
  for (bool member : set)
    n += member ? 1 : 0;
  return n;
}

template <size_t N>
struct Members {
  unsigned char byte[N];
};

template <const ByteSet& kSet>
constexpr Members<count_members(kSet)> members_of() {
  Members<count_members(kSet)> m{};
  size_t k = 0;
  for (size_t c = 0; c < kSet.size(); ++c) {
    if (kSet[c]) m.byte[k++] = static_cast<unsigned char>(c);
  }
  return m;
}

// The one member of `set` that `common` lacks.
constexpr unsigned char only_member_beyond(const ByteSet& set, const ByteSet& common) {
  for (size_t c = 0; c < set.size(); ++c) {
    if (set[c] && !common[c]) return static_cast<unsigned char>(c);
  }
  return 0;
}

inline constexpr ByteSet kAfterBoth = intersect(byte_classes::kAfterCss, byte_classes::kAfterJs);
inline constexpr auto kBeforeMembers = members_of<byte_classes::kBefore>();
inline constexpr auto kAfterBothMembers = members_of<kAfterBoth>();
inline constexpr unsigned char kAfterCssOnly =
    only_member_beyond(byte_classes::kAfterCss, kAfterBoth);
inline constexpr unsigned char kAfterJsOnly =
    only_member_beyond(byte_classes::kAfterJs, kAfterBoth);
static_assert(count_members(byte_classes::kAfterCss) == count_members(kAfterBoth) + 1 &&
                  count_members(byte_classes::kAfterJs) == count_members(kAfterBoth) + 1,
              "each kind's after set is the common one and one byte more");

template <class Vec, const auto& kMembers, size_t... I>
typename Vec::M any_member(typename Vec::V v, std::index_sequence<I...>) {
  return any_of<Vec, kMembers.byte[I]...>(v);
}

template <class Vec>
struct CompareSets {
  using V = typename Vec::V;
  V after_by_kind;
  explicit CompareSets(FileKind kind)
      : after_by_kind(Vec::splat(kind == FileKind::js ? kAfterJsOnly : kAfterCssOnly)) {}
  uint64_t before(V v) const {
    return Vec::mask(
        any_member<Vec, kBeforeMembers>(v, std::make_index_sequence<sizeof kBeforeMembers.byte>()));
  }
  uint64_t after(V v) const {
    return Vec::mask(Vec::either(any_member<Vec, kAfterBothMembers>(
                                     v, std::make_index_sequence<sizeof kAfterBothMembers.byte>()),
                                 Vec::eq(v, after_by_kind)));
  }
};

// A byte's class is the AND of an entry for its low nibble and one for its
// high nibble. Each bit stands for the members of one set that share a high
// nibble, so a byte has a bit of a set exactly when it is a member.
struct NibbleTables {
  unsigned char low[16];
  unsigned char high[16];
  unsigned char before_bits;
  unsigned char after_bits;
  bool fits;  // every set and high nibble got a bit of its own
};

constexpr void add_nibble_bits(NibbleTables& t, const ByteSet& set, unsigned& bit,
                               unsigned char& set_bits) {
  for (unsigned h = 0; h < 16; ++h) {
    bool any = false;
    for (unsigned lo = 0; lo < 16; ++lo)
      any = any || set[h << 4 | lo];
    if (!any) continue;
    t.fits = t.fits && bit < 256;
    t.high[h] = static_cast<unsigned char>(t.high[h] | bit);
    set_bits = static_cast<unsigned char>(set_bits | bit);
    for (unsigned lo = 0; lo < 16; ++lo) {
      if (set[h << 4 | lo]) t.low[lo] = static_cast<unsigned char>(t.low[lo] | bit);
    }
    bit <<= 1;
  }
}

constexpr NibbleTables make_nibble_tables(const ByteSet& after) {
  NibbleTables t{};
  t.fits = true;
  unsigned bit = 1;
  add_nibble_bits(t, byte_classes::kBefore, bit, t.before_bits);
  add_nibble_bits(t, after, bit, t.after_bits);
  return t;
}

inline constexpr NibbleTables kNibblesCss = make_nibble_tables(byte_classes::kAfterCss);
inline constexpr NibbleTables kNibblesJs = make_nibble_tables(byte_classes::kAfterJs);
static_assert(kNibblesCss.fits && kNibblesJs.fits, "the sets fit in one byte of classes");
static_assert(kNibblesCss.before_bits == kNibblesJs.before_bits &&
                  kNibblesCss.after_bits == kNibblesJs.after_bits,
              "the kinds' sets differ only in their tables");

template <class Vec>
struct NibbleSets {
  using V = typename Vec::V;
  V low;
  V high;
  explicit NibbleSets(FileKind kind) {
    const NibbleTables& t = kind == FileKind::js ? kNibblesJs : kNibblesCss;
    low = Vec::table(t.low);
    high = Vec::table(t.high);
  }
  uint64_t before(V v) const {
    return Vec::any_bits(Vec::nibble_classes(v, low, high), kNibblesCss.before_bits);
  }
  uint64_t after(V v) const {
    return Vec::any_bits(Vec::nibble_classes(v, low, high), kNibblesCss.after_bits);
  }
};

template <class Vec>
using SpaceSets = std::conditional_t<Vec::kNibbleLookup, NibbleSets<Vec>, CompareSets<Vec>>;

}  // namespace
