#pragma once

#include <cstring>

#include "rules/plain_lines.h"
#include "rules/vec.h"

namespace {

// Drops from `pairs` (bit k: a "//" at src[at + k]) each "//" that follows
// "http:" or "https:" within src: the five bytes before it are then in its
// line, so the line-comment rule takes it for text in both kinds. Any other
// "//" stays, for the chunk rules to judge.
inline uint64_t unprotected_pairs(const unsigned char* src, size_t at, uint64_t pairs) {
  uint64_t left = 0;
  for (uint64_t rest = pairs; rest != 0; rest &= rest - 1) {
    const size_t k = static_cast<size_t>(__builtin_ctzll(rest));
    const size_t p = at + k;
    const unsigned char* b = p >= 5 ? src + p - 5 : nullptr;
    const bool scheme = b != nullptr && b[4] == ':' &&
                        (std::memcmp(b, "http", 4) == 0 || std::memcmp(b, "ttps", 4) == 0);
    if (!scheme) left |= uint64_t{1} << k;
  }
  return left;
}

// The letters of "http:" and "https:", splat once for a whole run.
template <class Vec>
struct SchemeLetters {
  typename Vec::V h = Vec::splat('h');
  typename Vec::V t = Vec::splat('t');
  typename Vec::V p = Vec::splat('p');
  typename Vec::V s = Vec::splat('s');
  typename Vec::V colon = Vec::splat(':');
};

// As unprotected_pairs, a vector at a time, for `at` of 5 or more: the
// bytes before each lane are compared by difference, in vector registers.
template <class Vec>
uint64_t unprotected_pairs_wide(const SchemeLetters<Vec>& l, const unsigned char* src, size_t at,
                                uint64_t pairs) {
  using V = typename Vec::V;
  const unsigned char* b = src + at - 5;
  const auto differs = [b](size_t k, V c) { return Vec::bits_xor(Vec::load(b + k), c); };
  // Zero exactly where the five bytes before are "http:" or "ttps:".
  const V common = Vec::bits_or(differs(1, l.t), differs(4, l.colon));
  const V http = Vec::bits_or3(differs(0, l.h), differs(2, l.t), differs(3, l.p));
  const V ttps = Vec::bits_or3(differs(0, l.t), differs(2, l.p), differs(3, l.s));
  return pairs & ~Vec::zero_mask(Vec::bits_or(common, Vec::min_u8(http, ttps)));
}

// Whether the "//" at src[p], which follows neither "http:" nor "https:",
// is a comment whatever comes before `src` or after it: its five bytes
// before are in `src`, and they do not end in a ":" that a script's other
// schemes might follow.
inline bool certain_comment(const unsigned char* src, size_t p, bool js) {
  return p >= 5 && (!js || src[p - 1] != ':');
}

// Offset of the first LF or Ctrl-Z in src[from, n), or n.
template <class Vec>
size_t find_line_end(const unsigned char* src, size_t from, size_t n) {
  const typename Vec::V lf = Vec::splat('\n');
  const typename Vec::V ctrl_z = Vec::splat(26);
  size_t j = from;
  for (; j + Vec::kWidth <= n; j += Vec::kWidth) {
    const typename Vec::V v = Vec::load(src + j);
    const uint64_t hits = Vec::mask(Vec::either(Vec::eq(v, lf), Vec::eq(v, ctrl_z)));
    if (hits != 0) return j + static_cast<size_t>(__builtin_ctzll(hits));
  }
  for (; j < n; ++j) {
    if (src[j] == '\n' || src[j] == 26) return j;
  }
  return n;
}

// The lane of the highest bit of `m`, or -1 for none.
inline int last_lane(uint64_t m) {
  return m != 0 ? 63 - __builtin_clzll(m) : -1;
}

template <class Vec>
PlainRun fold_plain_run_wide(const unsigned char* src, size_t n, unsigned char* dst, bool js) {
  using V = typename Vec::V;
  constexpr size_t kWidth = Vec::kWidth;
  const V space = Vec::splat(' ');
  const V cr = Vec::splat('\r');
  const V lf = Vec::splat('\n');
  const V slash = Vec::splat('/');
  const V star = Vec::splat('*');
  const V ctrl_z = Vec::splat(26);
  const V bang = Vec::splat('!');
  const SchemeLetters<Vec> letters;
  constexpr uint64_t kLastLane = uint64_t{1} << (kWidth - 1);
  constexpr uint64_t kLanes = kLastLane | (kLastLane - 1);
  // The run's fields live in locals: stores through `dst` could alias them.
  size_t written = 0;
  bool has_lf = false;
  size_t line_len = 0;
  bool has_close = false;
  size_t close_pos = 0;
  const auto result = [&](size_t taken, bool cut_open) {
    return PlainRun{taken, written, has_lf, line_len, has_close, close_pos, cut_open};
  };
  // Every vector takes the same steps: branches that the text decides cost
  // more here than the work they would save.
  size_t i = 0;
  while (i + kWidth + 2 <= n) {
    const V v = Vec::load(src + i);
    const V next = Vec::load(src + i + 1);
    const uint64_t crs = Vec::mask(Vec::eq(v, cr));
    const uint64_t lfs = Vec::mask(Vec::eq(v, lf));
    const uint64_t slashes = Vec::mask(Vec::eq(v, slash));
    const uint64_t closes = Vec::mask(Vec::eq(v, star)) & Vec::mask(Vec::eq(next, slash));
    const uint64_t pairs = slashes & Vec::mask(Vec::eq(next, slash));
    // A "/*" may pass unless it is a "/*!"; a "*/" may pass, as it only
    // keeps line breaks folded, and is reported for the chunk rules.
    const uint64_t keeps =
        slashes & Vec::mask(Vec::eq(next, star)) & Vec::mask(Vec::eq(Vec::load(src + i + 2), bang));
    const uint64_t comments = i >= 5 ? unprotected_pairs_wide<Vec>(letters, src, i, pairs)
                                     : unprotected_pairs(src, i, pairs);
    const uint64_t stops =
        comments | keeps | Vec::mask(Vec::eq(v, ctrl_z)) | (crs & ~Vec::mask(Vec::eq(next, lf)));
    // Each CR here starts a CR LF pair, which the reader delivers as one LF.
    unsigned char block[2 * kWidth];
    Vec::store(block, Vec::select(v, space, any_of<Vec, '\t', '\r', '\n'>(v)));
    if (stops != 0) {
      // Only a line comment comes first that is one whatever its
      // surroundings: pass on the text before it and drop the rest of its
      // line, line feed included, as the line-comment rule does; the next
      // line starts afresh. Anything else is left to the chunk rules.
      const size_t m = static_cast<size_t>(__builtin_ctzll(stops));
      if ((comments >> m & 1) == 0 || !certain_comment(src, i + m, js)) break;
      const size_t end = find_line_end<Vec>(src, i + m + 2, n);
      if (end < n && src[end] != '\n') break;  // Ctrl-Z: the input ends
      const uint64_t before = (uint64_t{1} << m) - 1;
      written += Vec::compress(dst + written, block, (crs & before) | (kLanes & ~before));
      has_lf = true;
      line_len = 0;
      has_close = false;
      close_pos = 0;
      if (end == n) return result(n, true);
      i = end + 1;
      continue;
    }
    written += Vec::compress(dst + written, block, crs);
    // `after`: the lanes after the vector's last LF, all of them when it has
    // none. No CR lies between that LF and a closer after it (each CR here is
    // followed by a LF), so a closer's place in its line is its lane less the
    // LF's, less one.
    const int last = last_lane(lfs);
    const uint64_t after = last >= 0 ? (kLanes << last) << 1 & kLanes : kLanes;
    const size_t base = last >= 0 ? 0 : line_len;
    const uint64_t later = closes & after;
    if (later != 0) close_pos = base + static_cast<size_t>(last_lane(later) - last - 1);
    has_close = later != 0 || (last < 0 && has_close);
    has_lf = has_lf || last >= 0;
    line_len = base + static_cast<size_t>(__builtin_popcountll(after & ~crs));
    i += kWidth;
  }
  return result(i, false);
}

}  // namespace
