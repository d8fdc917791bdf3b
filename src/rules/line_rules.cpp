#include "rules/line_rules.h"

#include <cstring>

#include "rules/byte_pair.h"
#include "rules/fold_bytes.h"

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

// Records bytes passed on, keeping the last five of the current line. Only
// the last five bytes of `p` can matter: a line feed before them starts a
// line that they fill on their own.
void remember(LineCommentState& s, const unsigned char* p, size_t n) {
  const size_t tail = n < 5 ? n : 5;
  const unsigned char* q = p + n - tail;
  size_t keep_old = n < 5 ? s.behind_len : 0;
  for (const unsigned char* r = p + n; r > q; --r) {
    if (r[-1] == '\n') {
      q = r;
      keep_old = 0;
      break;
    }
  }
  const size_t fresh = static_cast<size_t>(p + n - q);
  if (keep_old + fresh > 5) keep_old = 5 - fresh;
  std::memmove(s.behind, s.behind + s.behind_len - keep_old, keep_old);
  std::memcpy(s.behind + keep_old, q, fresh);
  s.behind_len = static_cast<unsigned char>(keep_old + fresh);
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

// Judges a "//" at src[i] from the chunk alone, as `judge` would, when the
// five bytes before it are in the chunk and in its line, and the bytes after
// it that a scheme needs are in the chunk too; otherwise undecided.
Verdict judge_in_chunk(const unsigned char* src, size_t i, size_t len, FileKind kind) {
  if (i < 5) return Verdict::undecided;
  const unsigned char* b = src + i - 5;
  for (size_t k = 0; k < 5; ++k) {
    if (b[k] == '\n') return Verdict::undecided;
  }
  if (b[4] != ':') return Verdict::comment;
  if (std::memcmp(b, "ttps", 4) == 0 || std::memcmp(b, "http", 4) == 0) {
    return Verdict::not_comment;
  }
  if (kind != FileKind::js) return Verdict::comment;
  const char* after = nullptr;
  if (std::memcmp(b, "sapp", 4) == 0) {
    after = "s";
  } else if (b[2] == 't' && b[3] == 'g') {
    after = "ms";
  } else if (std::memcmp(b, "iber", 4) == 0) {
    after = "fo";
  } else {
    return Verdict::comment;
  }
  for (size_t k = 0; after[k] != '\0'; ++k) {
    if (i + 2 + k >= len) return Verdict::undecided;
    if (src[i + 2 + k] != static_cast<unsigned char>(after[k])) return Verdict::comment;
  }
  return Verdict::not_comment;
}

}  // namespace

size_t strip_line_comment(LineCommentState& state, const unsigned char* src, size_t len,
                          unsigned char* dst, FileKind kind, ScanPath path) {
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
    // Plain text up to the next "//" passes through as one block: a "/"
    // followed by any other byte is text, and so is a "//" that the chunk
    // alone shows to be protected.
    size_t stop = in;
    Verdict verdict = Verdict::undecided;
    for (;;) {
      stop += find_byte_pair(path, src + stop, len - stop, '/', '/');
      if (stop == len) break;
      verdict = stop + 1 < len ? judge_in_chunk(src, stop, len, kind) : Verdict::undecided;
      if (verdict != Verdict::not_comment) break;
      ++stop;  // the second "/" may start a "//" of its own
    }
    if (stop > in) {
      std::memcpy(dst + out, src + in, stop - in);
      remember(state, src + in, stop - in);
      out += stop - in;
      in = stop;
    }
    if (verdict == Verdict::comment) {
      state.cutting = true;
      in += 2;
    } else if (in < len) {
      out += feed(state, src[in++], dst + out, kind, false);
    }
  }
  return out;
}

void note_plain_text(LineCommentState& state, const unsigned char* src, size_t len) {
  if (len > 0) remember(state, src, len);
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
