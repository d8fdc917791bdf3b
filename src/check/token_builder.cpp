#include "check/token_builder.h"

#include <cstring>

#include "check/byte_runs.h"

namespace {

// What a byte is to the hazards of a literal, a table lookup each: the
// punctuation the space rules take a space from before and after (for a
// script, for a style sheet), and the bytes the rules look for.
enum : unsigned char {
  h_space = 1,
  h_tab = 2,
  h_before = 4,
  h_after_script = 8,
  h_after_style = 16,
  h_slash = 32,
  h_star = 64,
  h_break = 128,
};
struct HazardBytes {
  unsigned char of[256];
};
constexpr HazardBytes make_hazard_bytes() {
  HazardBytes t{};
  for (const char* c = "{}:;)=><"; *c != 0; ++c)
    t.of[static_cast<unsigned char>(*c)] |= h_before;
  for (const char* c = "{};:(=<>"; *c != 0; ++c)
    t.of[static_cast<unsigned char>(*c)] |= h_after_script | h_after_style;
  t.of[static_cast<unsigned char>(')')] |= h_after_script;
  t.of[static_cast<unsigned char>(',')] |= h_after_style;
  t.of[static_cast<unsigned char>(' ')] |= h_space;
  t.of[static_cast<unsigned char>('\t')] |= h_tab;
  t.of[static_cast<unsigned char>('/')] |= h_slash;
  t.of[static_cast<unsigned char>('*')] |= h_star;
  t.of[static_cast<unsigned char>('\n')] |= h_break;
  t.of[static_cast<unsigned char>('\r')] |= h_break;
  return t;
}
constexpr HazardBytes kHazardBytes = make_hazard_bytes();

// Whether the "//" whose second slash was just taken follows a scheme the
// line-comment rule protects: the bytes before it, newest lowest.
bool after_protected_scheme(uint64_t recent, bool script) {
  if (((recent >> 16) & 0xff) != ':') return false;
  const uint64_t four = (recent >> 24) & 0xffffffffull;
  auto word = [](const char* s) {
    return (uint64_t{static_cast<unsigned char>(s[3])}) |
           (uint64_t{static_cast<unsigned char>(s[2])} << 8) |
           (uint64_t{static_cast<unsigned char>(s[1])} << 16) |
           (uint64_t{static_cast<unsigned char>(s[0])} << 24);
  };
  if (four == word("http") || four == word("ttps")) return true;
  if (!script) return false;
  return four == word("sapp") || four == word("iber") ||
         (four & 0xffff) == ((uint64_t{'t'} << 8) | 'g');
}

// Keeps the literal's last eight bytes, through p[0, n), newest lowest.
void keep_recent(TokenBuilder& b, const unsigned char* p, size_t n) {
  if (n >= 8) {
    b.recent = __builtin_bswap64(load_word(p + n - 8));
  } else {
    for (size_t k = 0; k < n; ++k)
      b.recent = (b.recent << 8) | p[k];
  }
}

// The bytes the space rules take a space from before and after, as the
// table has them, sixteen at a time.
Lanes before_lanes(Lanes v) {
  return lanes(v == '{') | lanes(v == '}') | lanes(v == ':') | lanes(v == ';') | lanes(v == ')') |
         lanes(v == '=') | lanes(v == '>') | lanes(v == '<');
}
Lanes after_lanes(Lanes v, bool script) {
  const Lanes both = lanes(v == '{') | lanes(v == '}') | lanes(v == ';') | lanes(v == ':') |
                     lanes(v == '(') | lanes(v == '=') | lanes(v == '<') | lanes(v == '>');
  return both | (script ? lanes(v == ')') : lanes(v == ','));
}

bool any_lane(Lanes m) {
  uint64_t half[2];
  std::memcpy(half, &m, sizeof half);
  return (half[0] | half[1]) != 0;
}

// What the table's loop below finds, for the first whole steps of sixteen
// bytes of p[0, n), each byte beside the one before it (the first beside
// `before`'s newest); returns the bytes looked at.
size_t sixteen_at_a_time(const unsigned char* p, size_t n, uint64_t before, bool script,
                         bool& spaces, bool& opener, bool& broken, bool& slashes) {
  Lanes spaced = {};
  Lanes opened = {};
  Lanes breaks = {};
  Lanes slashed = {};
  unsigned char first[16];
  first[0] = static_cast<unsigned char>(before & 0xff);
  std::memcpy(first + 1, p, 15);
  size_t k = 0;
  for (; n - k >= 16; k += 16) {
    Lanes v;
    Lanes prev;
    std::memcpy(&v, p + k, sizeof v);
    std::memcpy(&prev, k == 0 ? first : p + k - 1, sizeof prev);
    const Lanes space = lanes(v == ' ');
    const Lanes prev_space = lanes(prev == ' ');
    spaced |= lanes(v == '\t') | (space & (prev_space | after_lanes(prev, script))) |
              (prev_space & before_lanes(v));
    const Lanes prev_slash = lanes(prev == '/');
    opened |= lanes(v == '*') & prev_slash;
    breaks |= lanes(v == '\n') | lanes(v == '\r');
    slashed |= lanes(v == '/') & prev_slash;
  }
  spaces = any_lane(spaced);
  opener = any_lane(opened);
  broken = any_lane(breaks);
  slashes = any_lane(slashed);
  return k;
}

// The hazards of p[0, n) within a literal whose bytes before it are
// `before` (newest lowest): sixteen bytes at a time where there are more,
// then a byte at a time by the table, without a branch (the bytes of a
// literal follow no pattern that guesses well); a "//" among them, rare,
// is then looked at for the schemes the line-comment rule protects.
unsigned char span_hazards(const unsigned char* p, size_t n, uint64_t before, bool script) {
  const unsigned after = script ? h_after_script : h_after_style;
  bool spaces = false;
  bool opener = false;
  bool broken = false;
  bool slashes = false;
  const size_t k0 =
      n > 16 ? sixteen_at_a_time(p, n, before, script, spaces, opener, broken, slashes) : 0;
  unsigned was = kHazardBytes.of[k0 > 0 ? p[k0 - 1] : before & 0xff];
  for (size_t k = k0; k < n; ++k) {
    const unsigned is = kHazardBytes.of[p[k]];
    spaces |= ((is & h_tab) != 0) | (((is & h_space) != 0) & ((was & (h_space | after)) != 0)) |
              (((was & h_space) != 0) & ((is & h_before) != 0));
    opener |= ((is & h_star) != 0) & ((was & h_slash) != 0);
    broken |= (is & h_break) != 0;
    slashes |= (is & was & h_slash) != 0;
    was = is;
  }
  unsigned char hazards = static_cast<unsigned char>(
      (spaces ? kHasSpaces : 0) | (opener ? kHasOpener : 0) | (broken ? kHasBreak : 0));
  if (!slashes) return hazards;
  uint64_t recent = before;
  for (size_t k = 0; k < n; ++k) {
    const unsigned char prev = static_cast<unsigned char>(recent & 0xff);
    recent = (recent << 8) | p[k];
    if (p[k] == '/' && prev == '/' && !after_protected_scheme(recent, script)) {
      return static_cast<unsigned char>(hazards | kHasCut);
    }
  }
  return hazards;
}

}  // namespace

unsigned char literal_hazards(const unsigned char* p, size_t n, bool script) {
  return span_hazards(p, n, 0, script);
}

void take_literal_span(TokenBuilder& b, const unsigned char* p, size_t n) {
  if (n == 0) return;
  b.token.hazards |= span_hazards(p, n, b.recent, b.script);
  if (!b.script) b.token.loose = loose_digest(b.token.loose, p, n);
  keep_recent(b, p, n);
  take_span(b, p, n);
}

void take_literal_byte(TokenBuilder& b, unsigned char c) {
  Token& t = b.token;
  t.hazards |= span_hazards(&c, 1, b.recent, b.script);
  b.recent = (b.recent << 8) | c;
  t.loose = loose_digest(t.loose, &c, 1);
  take_byte(b, c);
}

void skip_span(TokenBuilder& b, const unsigned char* p, size_t n) {
  const unsigned char* end = p + n;
  for (const unsigned char* lf = p; (lf = static_cast<const unsigned char*>(std::memchr(
                                         lf, '\n', static_cast<size_t>(end - lf)))) != nullptr;) {
    ++lf;
    ++b.line;
    b.line_start = b.offset + static_cast<uint64_t>(lf - p);
  }
  b.offset += n;
}

namespace {

// The token's digest, length and excerpt, for `n` more bytes of its text.
void add_text(TokenBuilder& b, const unsigned char* p, size_t n) {
  Token& t = b.token;
  const unsigned char* q = p;
  const unsigned char* end = p + n;
  while (b.word_len != 0 && q < end) {
    b.word |= uint64_t{*q++} << (8 * b.word_len);
    if (++b.word_len == 8) {
      t.digest = digest_word(t.digest, b.word);
      b.word = 0;
      b.word_len = 0;
    }
  }
  uint64_t h = t.digest;
  for (; end - q >= 8; q += 8)
    h = digest_word(h, load_word(q));
  t.digest = h;
  for (; q < end; ++q)
    b.word |= uint64_t{*q} << (8 * b.word_len++);
  t.length += n;
  const size_t room = kExcerptMax - t.excerpt_len;
  const size_t keep = n < room ? n : room;
  if (keep > 0) {
    std::memcpy(t.excerpt + t.excerpt_len, p, keep);
    t.excerpt_len = static_cast<unsigned char>(t.excerpt_len + keep);
  }
}

}  // namespace

void take_span(TokenBuilder& b, const unsigned char* p, size_t n) {
  add_text(b, p, n);
  skip_span(b, p, n);
}

void take_quiet_span(TokenBuilder& b, const unsigned char* p, size_t n) {
  if (n == 0) return;
  // Only a style sheet's strings are ever compared without their white
  // space, of which a quiet byte is none.
  if (!b.script) b.token.loose = loose_digest(b.token.loose, p, n);
  keep_recent(b, p, n);
  add_text(b, p, n);
  b.offset += n;  // no line break among them
}
