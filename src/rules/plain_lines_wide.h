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

// As unprotected_pairs, a vector at a time, for `at` of 5 or more.
template <class Vec>
uint64_t unprotected_pairs_wide(const unsigned char* src, size_t at, uint64_t pairs) {
  const unsigned char* b = src + at - 5;
  const auto is = [b](size_t k, unsigned char c) {
    return Vec::eq(Vec::load(b + k), Vec::splat(c));
  };
  const auto http = Vec::both(Vec::both(is(0, 'h'), is(2, 't')), is(3, 'p'));
  const auto ttps = Vec::both(Vec::both(is(0, 't'), is(2, 'p')), is(3, 's'));
  const auto scheme = Vec::both(Vec::both(is(1, 't'), is(4, ':')), Vec::either(http, ttps));
  return pairs & ~Vec::mask(scheme);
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
  constexpr uint64_t kLastLane = uint64_t{1} << (kWidth - 1);
  // The run's fields live in locals: stores through `dst` could alias them.
  size_t written = 0;
  bool has_lf = false;
  size_t line_len = 0;
  bool has_close = false;
  size_t close_pos = 0;
  const auto result = [&](size_t taken, bool cut_open) {
    return PlainRun{taken, written, has_lf, line_len, has_close, close_pos, cut_open};
  };
  size_t i = 0;
  while (i + kWidth + 2 <= n) {
    const V v = Vec::load(src + i);
    const V next = Vec::load(src + i + 1);
    const uint64_t crs = Vec::mask(Vec::eq(v, cr));
    const uint64_t slashes = Vec::mask(Vec::eq(v, slash));
    const uint64_t stars = Vec::mask(Vec::eq(v, star));
    const uint64_t ctrl_zs = Vec::mask(Vec::eq(v, ctrl_z));
    const V folded = Vec::select(v, space, any_of<Vec, '\t', '\r', '\n'>(v));
    if ((crs | slashes | stars | ctrl_zs) == 0) {
      // Most vectors: no marker starts here, and only tabs and LFs fold.
      Vec::store(dst + written, folded);
      written += kWidth;
      if (const uint64_t lfs = Vec::mask(Vec::eq(v, lf)); lfs != 0) {
        has_lf = true;
        line_len = kWidth - 1 - static_cast<size_t>(63 - __builtin_clzll(lfs));
        has_close = false;
      } else {
        line_len += kWidth;
      }
      i += kWidth;
      continue;
    }
    const uint64_t lf_next = Vec::mask(Vec::eq(next, lf));
    const uint64_t slash_next = Vec::mask(Vec::eq(next, slash));
    const uint64_t star_next = Vec::mask(Vec::eq(next, star));
    const uint64_t opens = slashes & star_next;
    const uint64_t closes = stars & slash_next;
    // A "/*" may pass unless it is a "/*!"; a "*/" may pass, as it only
    // keeps line breaks folded, and is reported for the chunk rules.
    const uint64_t bangs_after = Vec::mask(Vec::eq(Vec::load(src + i + 2), bang));
    uint64_t comments = 0;
    if (const uint64_t pairs = slashes & slash_next; pairs != 0) {
      comments =
          i >= 5 ? unprotected_pairs_wide<Vec>(src, i, pairs) : unprotected_pairs(src, i, pairs);
    }
    const uint64_t stops = comments | (opens & bangs_after) | ctrl_zs | (crs & ~lf_next);
    if (stops != 0) {
      // Only a line comment comes first that is one whatever its
      // surroundings: pass on the text before it and drop the rest of its
      // line, line feed included, as the line-comment rule does; the next
      // line starts afresh. Anything else is left to the chunk rules.
      const size_t m = static_cast<size_t>(__builtin_ctzll(stops));
      if ((comments >> m & 1) == 0 || !certain_comment(src, i + m, js)) break;
      const size_t end = find_line_end<Vec>(src, i + m + 2, n);
      if (end < n && src[end] != '\n') break;  // Ctrl-Z: the input ends
      // The CRs before it each start a CR LF pair, as below.
      unsigned char block[2 * kWidth];
      Vec::store(block, folded);
      const uint64_t before = (uint64_t{1} << m) - 1;
      const uint64_t lanes = kLastLane | (kLastLane - 1);
      written += Vec::compress(dst + written, block, (crs & before) | (lanes & ~before));
      has_lf = true;
      line_len = 0;
      has_close = false;
      close_pos = 0;
      if (end == n) return result(n, true);
      i = end + 1;
      continue;
    }
    const uint64_t lfs = Vec::mask(Vec::eq(v, lf));
    // Each CR here starts a CR LF pair, which the reader delivers as one LF.
    if (crs == 0) {
      Vec::store(dst + written, folded);
      written += kWidth;
    } else {
      unsigned char block[2 * kWidth];
      Vec::store(block, folded);
      written += Vec::compress(dst + written, block, crs);
    }
    const size_t delivered = kWidth - static_cast<size_t>(__builtin_popcountll(crs));
    if (lfs != 0) {
      const int last = 63 - __builtin_clzll(lfs);
      // No CR lies between the last LF and a closer after it (each CR here
      // is followed by a LF), so the closer's place in its line is its lane
      // less the LF's, less one.
      const uint64_t later = closes & ~((uint64_t{2} << last) - 1);
      has_close = later != 0;
      if (later != 0) close_pos = static_cast<size_t>(63 - __builtin_clzll(later) - last - 1);
      has_lf = true;
      line_len = kWidth - 1 - static_cast<size_t>(last) -
                 static_cast<size_t>(__builtin_popcountll((crs >> last) >> 1));
    } else {
      // With no LF in the vector a CR can only be in its last lane, after
      // every closer.
      if (closes != 0) {
        has_close = true;
        close_pos = line_len + static_cast<size_t>(63 - __builtin_clzll(closes));
      }
      line_len += delivered;
    }
    i += kWidth;
  }
  return result(i, false);
}

}  // namespace
