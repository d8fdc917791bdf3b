#pragma once

// Pass one's plain path (see Implementation::pass_one_plain): text that no
// pass-one rule but folding changes, taken a vector at a time. Held to
// pass_one_chunk over the chunks read_chunk cuts, as write_text writes them.
#include <cstring>

#include "fast/generic/plain_schemes.h"
#include "fast/generic/vec_ops.h"
#include "fast/implementation.h"
#include "fast/plain_run.h"
#include "io/text_mode.h"
#include "rules/line_comments.h"

namespace {

// Drops from `pairs` (bit k: a "//" at src[at + k]) each "//" that follows
// a plain scheme within src: the kSchemeReach bytes before it are then in
// its line, so the line-comment rule takes it for text in both kinds. Any
// other "//" stays, for the chunk rules to judge.
inline uint64_t unprotected_pairs(const unsigned char* src, size_t at, uint64_t pairs) {
  uint64_t left = 0;
  for (uint64_t rest = pairs; rest != 0; rest &= rest - 1) {
    const size_t k = first_lane(rest);
    const size_t p = at + k;
    if (p < kSchemeReach || !ends_plain_scheme(src + p - kSchemeReach)) left |= uint64_t{1} << k;
  }
  return left;
}

// The bytes the plain path looks for, splat once for a whole run.
template <class Vec>
struct PlainMarks {
  using V = typename Vec::V;
  V space = Vec::splat(' ');
  V cr = Vec::splat(kCr);
  V lf = Vec::splat(kLf);
  V slash = Vec::splat('/');
  V star = Vec::splat('*');
  V ctrl_z = Vec::splat(kCtrlZ);
  V bang = Vec::splat('!');
  SchemeMarks<Vec> schemes;
  PlainMarks() {
    // Opaque to the compiler, so that it keeps them in registers (or reads
    // them from the stack) instead of building them again in the loop.
    for (V* v : {&space, &cr, &lf, &slash, &star, &ctrl_z, &bang})
      Vec::keep_in_register(*v);
  }
};

// As unprotected_pairs, a vector at a time, for `at` of kSchemeReach or
// more: the bytes before each lane are compared by difference, in vector
// registers.
template <class Vec>
[[gnu::always_inline]] inline uint64_t unprotected_pairs_vector(const PlainMarks<Vec>& m,
                                                                const unsigned char* src, size_t at,
                                                                uint64_t pairs) {
  return pairs & ~Vec::zero_mask(plain_scheme_misses<Vec>(m.schemes, src + at - kSchemeReach));
}

// Whether the "//" at src[p], which follows no plain scheme, is a comment
// whatever comes before `src` or after it: the bytes before it that a
// scheme needs are in `src`, and they do not end as any other scheme of the
// kind ends.
inline bool certain_comment(const unsigned char* src, size_t p, FileKind kind) {
  const bool* ends = kind == FileKind::js ? kOtherSchemeEnds.js : kOtherSchemeEnds.css;
  return p >= kSchemeReach && !ends[src[p - 1]];
}

// Offset of the first LF or Ctrl-Z in src[from, n), or n. Not the tail's
// vector: with it this loop, inlined in the plain path, cost that path
// more instructions than the few tail bytes it saves (measured).
template <class Vec>
size_t find_line_end(const unsigned char* src, size_t from, size_t n) {
  const typename Vec::V lf = Vec::splat(kLf);
  const typename Vec::V ctrl_z = Vec::splat(kCtrlZ);
  size_t j = from;
  for (; j + Vec::kWidth <= n; j += Vec::kWidth) {
    const typename Vec::V v = Vec::load(src + j);
    const uint64_t hits = Vec::mask(Vec::either(Vec::eq(v, lf), Vec::eq(v, ctrl_z)));
    if (hits != 0) return j + first_lane(hits);
  }
  for (; j < n; ++j) {
    if (src[j] == kLf || src[j] == kCtrlZ) return j;
  }
  return n;
}

// One vector of the source at i, and what it holds, as masks.
template <class Vec>
struct PlainVector {
  typename Vec::V v;
  uint64_t crs;  // each the CR of a CR LF pair, unless a stop says otherwise
  uint64_t lfs;
  uint64_t closes;    // "*/"
  uint64_t comments;  // "//" not after a plain scheme
  uint64_t stops;     // bytes the plain path must not take
};

template <class Vec>
[[gnu::always_inline]] inline PlainVector<Vec> look_at_vector(const PlainMarks<Vec>& m,
                                                              const unsigned char* src, size_t i) {
  const typename Vec::V v = Vec::load(src + i);
  const typename Vec::V next = Vec::load(src + i + 1);
  PlainVector<Vec> pv;
  pv.v = v;
  pv.crs = Vec::mask(Vec::eq(v, m.cr));
  pv.lfs = Vec::mask(Vec::eq(v, m.lf));
  const uint64_t slashes = Vec::mask(Vec::eq(v, m.slash));
  pv.closes = Vec::mask(Vec::eq(v, m.star)) & Vec::mask(Vec::eq(next, m.slash));
  const uint64_t pairs = slashes & Vec::mask(Vec::eq(next, m.slash));
  // A "/*" may pass unless it is a "/*!"; a "*/" may pass, as it only
  // keeps line breaks folded, and is reported for the chunk rules.
  const uint64_t preserved_opens = slashes & Vec::mask(Vec::eq(next, m.star)) &
                                   Vec::mask(Vec::eq(Vec::load(src + i + 2), m.bang));
  pv.comments = i >= kSchemeReach ? unprotected_pairs_vector<Vec>(m, src, i, pairs)
                                  : unprotected_pairs(src, i, pairs);
  // A CR not followed by a LF is read as itself, and Ctrl-Z ends the input.
  const uint64_t lone_crs = pv.crs & ~Vec::mask(Vec::eq(next, m.lf));
  pv.stops = pv.comments | preserved_opens | Vec::mask(Vec::eq(v, m.ctrl_z)) | lone_crs;
  return pv;
}

// Where the run stands, in locals of the loop (stores through `dst` could
// otherwise change them).
template <size_t kWidth>
[[gnu::always_inline]] inline void note_vector_lines(PlainRun& run, uint64_t lfs, uint64_t closes,
                                                     uint64_t crs) {
  constexpr uint64_t kLastLane = uint64_t{1} << (kWidth - 1);
  constexpr uint64_t kLanes = kLastLane | (kLastLane - 1);
  // `after`: the lanes after the vector's last LF, all of them when it has
  // none. No CR lies between that LF and a closer after it (each CR here is
  // followed by a LF), so a closer's place in its line is its lane less the
  // LF's, less one.
  const int last = last_lane(lfs);
  const uint64_t after = last >= 0 ? (kLanes << last) << 1 & kLanes : kLanes;
  const size_t base = last >= 0 ? 0 : run.line_len;
  const uint64_t later = closes & after;
  if (later != 0) run.close_pos = base + static_cast<size_t>(last_lane(later) - last - 1);
  run.has_close = later != 0 || (last < 0 && run.has_close);
  run.has_lf = run.has_lf || last >= 0;
  run.line_len = base + static_cast<size_t>(__builtin_popcountll(after & ~crs));
}

enum class CutLine { not_certain, to_the_end, dropped };

// The vector at i stops at a byte the plain path must not take. Only a line
// comment that is one whatever its surroundings is taken: the text before it
// is passed on and the rest of its line dropped, line feed included, as the
// line-comment rule does; the next line starts afresh, at the new i.
template <class Vec>
[[gnu::always_inline]] inline CutLine cut_comment_line(PlainRun& run, const PlainVector<Vec>& pv,
                                                       const unsigned char* folded,
                                                       const unsigned char* src, size_t& i,
                                                       size_t n, unsigned char* dst,
                                                       FileKind kind) {
  constexpr uint64_t kLastLane = uint64_t{1} << (Vec::kWidth - 1);
  constexpr uint64_t kLanes = kLastLane | (kLastLane - 1);
  const size_t m = first_lane(pv.stops);
  if ((pv.comments >> m & 1) == 0 || !certain_comment(src, i + m, kind)) {
    return CutLine::not_certain;
  }
  const size_t end = find_line_end<Vec>(src, i + m + 2, n);
  if (end < n && src[end] != kLf) return CutLine::not_certain;  // Ctrl-Z: the input ends
  const uint64_t before = (uint64_t{1} << m) - 1;
  run.written += Vec::compress(dst + run.written, folded, (pv.crs & before) | (kLanes & ~before));
  run.has_lf = true;
  run.line_len = 0;
  run.has_close = false;
  run.close_pos = 0;
  if (end == n) return CutLine::to_the_end;
  i = end + 1;
  return CutLine::dropped;
}

// Folds the longest prefix of src[0, n) made of whole vectors of plain text
// (looking two bytes further, for a LF after a CR or a "!" after a "/*") and
// of lines cut by a certain comment into dst, which needs room for n +
// kOverReadRoom bytes. Every vector takes the same steps: branches that
// the text decides cost more here than the work they would save.
template <class Vec>
PlainRun pass_one_plain(const unsigned char* src, size_t n, unsigned char* dst, FileKind kind) {
  constexpr size_t kWidth = Vec::kWidth;
  static_assert(kWidth + 2 < kOverReadRoom && kWidth <= kOverReadRoom);
  const PlainMarks<Vec> m;
  PlainRun run;
  size_t i = 0;
  while (i + kWidth + 2 <= n) {
    const PlainVector<Vec> pv = look_at_vector<Vec>(m, src, i);
    // Each CR here starts a CR LF pair, which the reader delivers as one LF.
    unsigned char folded[2 * kWidth];
    Vec::store(folded, Vec::select(pv.v, m.space, any_of<Vec, '\t', kCr, kLf>(pv.v)));
    if (pv.stops != 0) {
      const CutLine cut = cut_comment_line<Vec>(run, pv, folded, src, i, n, dst, kind);
      if (cut == CutLine::not_certain) break;
      if (cut == CutLine::to_the_end) {
        run.taken = n;
        run.cut_open = true;
        return run;
      }
      continue;
    }
    run.written += Vec::compress(dst + run.written, folded, pv.crs);
    note_vector_lines<kWidth>(run, pv.lfs, pv.closes, pv.crs);
    i += kWidth;
  }
  // The tail is the chunk path's: the bytes after it decide it.
  run.taken = i;
  return run;
}

}  // namespace
