#include "rules/line_comments.h"

#include <cstring>

namespace {

enum class Verdict { undecided, comment, not_comment };

// Whether the bytes before the held "//" end with `before`.
bool behind_ends_with(const LineCommentState& s, std::string_view before) {
  return std::memcmp(s.behind + s.behind_len - before.size(), before.data(), before.size()) == 0;
}

// Decides what the held "/" at line position i is. `behind` holds the
// kSchemeReach bytes before i (fewer only when i is nearer the line's
// start); `held` holds the bytes from i on.
// `line_ended` says no byte follows the held ones in this line.
[[gnu::always_inline]] inline Verdict judge(const LineCommentState& s, FileKind kind,
                                            bool line_ended) {
  const unsigned char* h = s.held;
  const size_t n = s.held_len;
  if (n < 2) return line_ended ? Verdict::not_comment : Verdict::undecided;
  if (h[1] != '/') return Verdict::not_comment;
  if (s.behind_len < kSchemeReach) return Verdict::comment;
  for (const ProtectedScheme& scheme : kProtectedSchemes) {
    if ((scheme.js_only && kind != FileKind::js) || !behind_ends_with(s, scheme.before)) continue;
    // No two schemes end alike, so this one decides.
    for (size_t k = 0; k < scheme.after.size(); ++k) {
      if (2 + k >= n) return line_ended ? Verdict::comment : Verdict::undecided;
      if (h[2 + k] != static_cast<unsigned char>(scheme.after[k])) return Verdict::comment;
    }
    return Verdict::not_comment;
  }
  return Verdict::comment;
}

void start_line(LineCommentState& s) {
  s.cutting = false;
  s.behind_len = 0;
}

// Records bytes passed on, keeping the last kSchemeReach of the current
// line. Only that many last bytes of `p` can matter: a line feed before them
// starts a line that they fill on their own.
void remember(LineCommentState& s, const unsigned char* p, size_t n) {
  constexpr size_t kKeep = kSchemeReach;
  const size_t tail = n < kKeep ? n : kKeep;
  const unsigned char* q = p + n - tail;
  size_t keep_old = n < kKeep ? s.behind_len : 0;
  for (const unsigned char* r = p + n; r > q; --r) {
    if (r[-1] == '\n') {
      q = r;
      keep_old = 0;
      break;
    }
  }
  const size_t fresh = static_cast<size_t>(p + n - q);
  if (keep_old + fresh > kKeep) keep_old = kKeep - fresh;
  std::memmove(s.behind, s.behind + s.behind_len - keep_old, keep_old);
  std::memcpy(s.behind + keep_old, q, fresh);
  s.behind_len = static_cast<unsigned char>(keep_old + fresh);
}

// The rule for one byte `c` outside a judgement: drops it in a cut line,
// holds a "/", or passes it on, writing at dst[out]. Returns whether it
// joined bytes held back, which then want judging.
bool take(LineCommentState& s, unsigned char c, unsigned char* dst, size_t& out) {
  if (s.cutting) {
    if (c == '\n') start_line(s);
    return false;
  }
  if (s.held_len == 0) {
    if (c == '/') {
      s.held[s.held_len++] = c;
    } else {
      dst[out++] = c;
      remember(s, &c, 1);
    }
    return false;
  }
  s.held[s.held_len++] = c;
  return true;
}

// Settles the held bytes as far as what has been seen allows (all of them
// where `line_ended`), and returns the number of bytes written at `dst`. A
// held "/" found to be text is passed on and the bytes held after it are
// taken again, before any later byte, since a second "/" may start a "//"
// of its own ("http:///x").
[[gnu::noinline]] size_t settle(LineCommentState& s, unsigned char* dst, FileKind kind,
                                bool line_ended) {
  // The commonest case, first: a "/" followed by another byte than "/" is
  // text, and so is that byte.
  if (s.held_len == 2 && s.held[1] != '/') {
    dst[0] = '/';
    dst[1] = s.held[1];
    remember(s, s.held, 2);
    s.held_len = 0;
    return 2;
  }
  // At most the held bytes less the "/" passed on; twice that, so that the
  // copies below are of fixed sizes.
  unsigned char again[2 * sizeof s.held] = {};
  size_t again_at = 0;
  size_t again_len = 0;
  size_t out = 0;
  for (;;) {
    const bool held_lf = s.held[s.held_len - 1] == '\n';
    switch (judge(s, kind, (line_ended && again_at == again_len) || held_lf)) {
      case Verdict::undecided:
        break;
      case Verdict::comment:
        s.held_len = 0;
        if (held_lf) {
          start_line(s);
        } else {
          s.cutting = true;
        }
        break;
      case Verdict::not_comment: {
        dst[out++] = '/';
        remember(s, s.held, 1);
        unsigned char next[sizeof again];
        const size_t rest = s.held_len - 1u;
        std::memcpy(next, s.held + 1, sizeof s.held - 1);
        std::memcpy(next + rest, again + again_at, sizeof s.held);
        again_len = rest + again_len - again_at;
        again_at = 0;
        std::memcpy(again, next, sizeof again);
        s.held_len = 0;
        break;
      }
    }
    bool judge_again = false;
    while (!judge_again && again_at < again_len)
      judge_again = take(s, again[again_at++], dst, out);
    if (!judge_again && !(line_ended && s.held_len > 0)) return out;
  }
}

}  // namespace

size_t strip_line_comment(LineCommentState& state, const unsigned char* src, size_t len,
                          unsigned char* dst, FileKind kind) {
  size_t out = 0;
  for (size_t in = 0; in < len; ++in) {
    if (take(state, src[in], dst, out)) out += settle(state, dst + out, kind, false);
  }
  return out;
}

void remember_passed_text(LineCommentState& state, const unsigned char* src, size_t len) {
  remember(state, src, len);
}

void begin_cut_line(LineCommentState& state) {
  state.cutting = true;
}

void end_cut_line(LineCommentState& state) {
  start_line(state);
}

size_t finish_line_comment(LineCommentState& state, unsigned char* dst, FileKind kind) {
  size_t out = 0;
  if (!state.cutting && state.held_len > 0) out = settle(state, dst, kind, true);
  state = LineCommentState{};
  return out;
}
