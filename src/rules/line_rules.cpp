#include "rules/line_rules.h"

#include <cstring>

#include "simd/fold_bytes.h"

namespace {

enum class Verdict { undecided, comment, not_comment };

bool behind_is(const LineCommentState& s, const char* four) {
  return std::memcmp(s.behind, four, 4) == 0;
}

// Decides what the held "/" at line position i is. `behind` holds the bytes
// at i-5..i-1 (fewer only when i < 5); `held` holds the bytes from i on.
// `line_ended` says no byte follows the held ones in this line.
Verdict judge(const LineCommentState& s, FileKind kind, bool line_ended) {
  const unsigned char* h = s.held;
  const size_t n = s.held_len;
  if (n < 2) return line_ended ? Verdict::not_comment : Verdict::undecided;
  if (h[1] != '/') return Verdict::not_comment;
  if (s.behind_len < 5 || s.behind[4] != ':') return Verdict::comment;
  if (behind_is(s, "ttps") || behind_is(s, "http")) return Verdict::not_comment;
  if (kind != FileKind::js) return Verdict::comment;

  // The script-only schemes also look at the bytes after the "//".
  const char* after = nullptr;
  if (behind_is(s, "sapp")) {
    after = "s";
  } else if (s.behind[2] == 't' && s.behind[3] == 'g') {
    after = "ms";
  } else if (behind_is(s, "iber")) {
    after = "fo";
  } else {
    return Verdict::comment;
  }
  for (size_t k = 0; after[k] != '\0'; ++k) {
    if (2 + k >= n) return line_ended ? Verdict::comment : Verdict::undecided;
    if (h[2 + k] != static_cast<unsigned char>(after[k])) return Verdict::comment;
  }
  return Verdict::not_comment;
}

void start_line(LineCommentState& s) {
  s.cutting = false;
  s.behind_len = 0;
}

// Records bytes passed on, keeping the last five of the current line.
void remember(LineCommentState& s, const unsigned char* p, size_t n) {
  if (const void* lf = std::memchr(p, '\n', n)) {
    const unsigned char* after_lf = static_cast<const unsigned char*>(lf) + 1;
    n -= static_cast<size_t>(after_lf - p);
    p = after_lf;
    s.behind_len = 0;
    // Several line feeds in one run: only bytes after the last one count.
    while (const void* next = std::memchr(p, '\n', n)) {
      const unsigned char* q = static_cast<const unsigned char*>(next) + 1;
      n -= static_cast<size_t>(q - p);
      p = q;
    }
  }
  if (n >= 5) {
    std::memcpy(s.behind, p + n - 5, 5);
    s.behind_len = 5;
    return;
  }
  size_t keep = s.behind_len + n > 5 ? 5 - n : s.behind_len;
  std::memmove(s.behind, s.behind + s.behind_len - keep, keep);
  std::memcpy(s.behind + keep, p, n);
  s.behind_len = static_cast<unsigned char>(keep + n);
}

size_t feed(LineCommentState& s, unsigned char c, unsigned char* dst, FileKind kind,
            bool line_ended);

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
    out += feed(s, rest[k], dst + out, kind, false);
  if (line_ended && s.held_len > 0) out += resolve(s, dst + out, kind, true);
  return out;
}

size_t feed(LineCommentState& s, unsigned char c, unsigned char* dst, FileKind kind,
            bool line_ended) {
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
  return resolve(s, dst, kind, line_ended);
}

}  // namespace

size_t strip_line_comment(LineCommentState& state, const unsigned char* src, size_t len,
                          unsigned char* dst, FileKind kind) {
  size_t in = 0;
  size_t out = 0;
  while (in < len) {
    if (state.cutting) {
      const void* lf = std::memchr(src + in, '\n', len - in);
      if (lf == nullptr) return out;
      in = static_cast<size_t>(static_cast<const unsigned char*>(lf) - src) + 1;
      start_line(state);
      continue;
    }
    if (state.held_len > 0) {
      out += feed(state, src[in++], dst + out, kind, false);
      continue;
    }
    // Plain text up to the next "/" passes through as one block.
    const void* slash = std::memchr(src + in, '/', len - in);
    const size_t stop =
        slash ? static_cast<size_t>(static_cast<const unsigned char*>(slash) - src) : len;
    if (stop > in) {
      std::memcpy(dst + out, src + in, stop - in);
      remember(state, src + in, stop - in);
      out += stop - in;
      in = stop;
    }
    if (in < len) out += feed(state, src[in++], dst + out, kind, false);
  }
  return out;
}

size_t finish_line_comment(LineCommentState& state, unsigned char* dst, FileKind kind) {
  size_t out = 0;
  if (!state.cutting && state.held_len > 0) out = resolve(state, dst, kind, true);
  state = LineCommentState{};
  return out;
}

bool scan_preserved_comment(bool& in_preserved_comment, const unsigned char* chunk, size_t len) {
  if (len == 0) return in_preserved_comment;
  // Both markers contain "*": "/*!" just after a "/", "*/" at its start.
  const unsigned char* p = chunk;
  const unsigned char* end = chunk + len;
  while (const void* found = std::memchr(p, '*', static_cast<size_t>(end - p))) {
    const unsigned char* star = static_cast<const unsigned char*>(found);
    const bool has_next = star + 1 < end;
    if (star > chunk && star[-1] == '/' && has_next && star[1] == '!') {
      in_preserved_comment = true;
      break;
    }
    if (has_next && star[1] == '/') {
      in_preserved_comment = false;
      break;
    }
    p = star + 1;
  }
  return in_preserved_comment;
}

void fold_whitespace(bool& in_preserved_comment, unsigned char* chunk, size_t len, ScanPath path) {
  const bool keep_breaks = scan_preserved_comment(in_preserved_comment, chunk, len);
  fold_bytes(path, chunk, len, keep_breaks);
}
