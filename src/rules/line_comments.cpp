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
Verdict judge(const LineCommentState& s, FileKind kind, bool line_ended) {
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

size_t feed(LineCommentState& s, unsigned char c, unsigned char* dst, FileKind kind);

// Settles the held bytes as far as what has been seen allows.
size_t resolve(LineCommentState& s, unsigned char* dst, FileKind kind, bool line_ended) {
  const bool held_lf = s.held[s.held_len - 1] == '\n';
  switch (judge(s, kind, line_ended || held_lf)) {
    case Verdict::undecided:
      return 0;
    case Verdict::comment:
      s.held_len = 0;
      if (held_lf) {
        start_line(s);
      } else {
        s.cutting = true;
      }
      return 0;
    case Verdict::not_comment:
      break;
  }
  // The held "/" is text; what followed it is looked at afresh, since a
  // second "/" may start a "//" of its own ("http:///x").
  size_t out = 0;
  dst[out++] = '/';
  remember(s, s.held, 1);
  unsigned char rest[sizeof s.held];
  const size_t rest_len = s.held_len - 1u;
  std::memcpy(rest, s.held + 1, rest_len);
  s.held_len = 0;
  for (size_t k = 0; k < rest_len; ++k)
    out += feed(s, rest[k], dst + out, kind);
  if (line_ended && s.held_len > 0) out += resolve(s, dst + out, kind, true);
  return out;
}

// The rule for one byte `c`: returns the number of bytes written at `dst`.
size_t feed(LineCommentState& s, unsigned char c, unsigned char* dst, FileKind kind) {
  if (s.cutting) {
    if (c == '\n') start_line(s);
    return 0;
  }
  if (s.held_len == 0) {
    if (c == '/') {
      s.held[s.held_len++] = c;
      return 0;
    }
    dst[0] = c;
    remember(s, &c, 1);
    return 1;
  }
  s.held[s.held_len++] = c;
  return resolve(s, dst, kind, false);
}

}  // namespace

size_t strip_line_comment(LineCommentState& state, const unsigned char* src, size_t len,
                          unsigned char* dst, FileKind kind) {
  size_t out = 0;
  for (size_t in = 0; in < len; ++in)
    out += feed(state, src[in], dst + out, kind);
  return out;
}

void note_plain_text(LineCommentState& state, const unsigned char* src, size_t len) {
  if (len > 0) remember(state, src, len);
}

void begin_cut_line(LineCommentState& state) {
  state.cutting = true;
}

void end_cut_line(LineCommentState& state) {
  start_line(state);
}

size_t finish_line_comment(LineCommentState& state, unsigned char* dst, FileKind kind) {
  size_t out = 0;
  if (!state.cutting && state.held_len > 0) out = resolve(state, dst, kind, true);
  state = LineCommentState{};
  return out;
}
