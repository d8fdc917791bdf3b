#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "check/byte_runs.h"
#include "check/check_token.h"

// The token a lexer is reading, built as its text comes (a token may run
// over any number of windows), and where the lexer stands in its text: the
// line and column of each token's first byte.
struct TokenBuilder {
  Token token;
  uint64_t offset = 0;      // bytes of the text taken so far
  uint64_t line = 1;        // of the next byte
  uint64_t line_start = 0;  // offset of the next byte's line's first byte
  uint64_t recent = 0;      // the token's last eight bytes, the newest lowest
  uint64_t word = 0;        // the token's bytes not yet digested, the first lowest
  unsigned word_len = 0;    // how many of them
  bool script = false;      // which kind's punctuation the space rules use
};

// The digest takes a token's text eight bytes at a time, the first byte
// lowest on every CPU (the digests must not depend on the byte order); a
// last, shorter word is padded with zeros (the length tells it from one
// that holds zeros).

inline uint64_t digest_word(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0x9e3779b97f4a7c15ull;
  return h ^ (h >> 31);
}

inline uint64_t load_word(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The digest of text[0, n) in one go; `end` is how far bytes may be read.
inline uint64_t digest_text(const unsigned char* p, size_t n, const unsigned char* end) {
  uint64_t h = kDigestStart;
  for (; n >= 8; p += 8, n -= 8)
    h = digest_word(h, load_word(p));
  if (n == 0) return h;
  uint64_t w = 0;
  if (end - p >= 8) {
    w = load_word(p) & (~uint64_t{0} >> (64 - 8 * n));
  } else {
    for (size_t k = n; k-- > 0;)
      w = (w << 8) | p[k];
  }
  return digest_word(h, w);
}

inline void begin_token(TokenBuilder& b, TokenKind kind, unsigned char flags) {
  Token& t = b.token;
  t.kind = kind;
  t.flags = flags;
  t.hazards = 0;
  t.digest = kDigestStart;
  t.loose = kDigestStart;
  t.length = 0;
  t.line = b.line;
  t.column = b.offset - b.line_start + 1;
  t.excerpt_len = 0;
  b.recent = 0;
  b.word = 0;
  b.word_len = 0;
}

// Digests what is left of the token being read; its digest is then whole.
inline void seal_token(TokenBuilder& b) {
  if (b.word_len > 0) b.token.digest = digest_word(b.token.digest, b.word);
  b.word = 0;
  b.word_len = 0;
}

// Counts a byte of the text that belongs to no token.
inline void skip_byte(TokenBuilder& b, unsigned char c) {
  ++b.offset;
  if (c == '\n') {
    ++b.line;
    b.line_start = b.offset;
  }
}

// Adds a byte to the token being read.
inline void take_byte(TokenBuilder& b, unsigned char c) {
  Token& t = b.token;
  b.word |= uint64_t{c} << (8 * b.word_len);
  if (++b.word_len == 8) {
    t.digest = digest_word(t.digest, b.word);
    b.word = 0;
    b.word_len = 0;
  }
  ++t.length;
  if (t.excerpt_len < kExcerptMax) t.excerpt[t.excerpt_len++] = static_cast<char>(c);
  skip_byte(b, c);
}

// Makes a whole token of text[0, n), which holds no line break, into `t`
// (most often the queue's next slot): the lexer's fast way for a token
// whose text is all in its window. `end` is how far bytes may be read.
inline void whole_token(TokenBuilder& b, Token& t, TokenKind kind, unsigned char flags,
                        const unsigned char* p, size_t n, const unsigned char* end) {
  t.kind = kind;
  t.flags = flags;
  t.hazards = 0;
  t.digest = digest_text(p, n, end);
  t.loose = kDigestStart;
  t.length = n;
  t.line = b.line;
  t.column = b.offset - b.line_start + 1;
  const size_t keep = n < kExcerptMax ? n : kExcerptMax;
  if (static_cast<size_t>(end - p) >= kExcerptMax) {
    std::memcpy(t.excerpt, p, kExcerptMax);  // a fixed copy is cheaper; the rest is not read
  } else {
    std::memcpy(t.excerpt, p, keep);
  }
  t.excerpt_len = static_cast<unsigned char>(keep);
  b.offset += n;
}

// Bytes of a literal that no rule of pare's touches wherever they stand
// (no white space, "/", "*", nor punctuation the space rules take a space
// from), and that no lexer looks at inside a literal (quotes, "\\", "$",
// brackets, parentheses, control bytes): a run of them is taken at once.
struct QuietBytes {
  bool of[256];
};
constexpr QuietBytes make_quiet_bytes() {
  QuietBytes t{};
  for (unsigned c = 0x20; c < 256; ++c)
    t.of[c] = c != 0x7f;
  for (const char* s = " /*\\\"'`${}[]():;=<>,"; *s != 0; ++s)
    t.of[static_cast<unsigned char>(*s)] = false;
  return t;
}
inline constexpr QuietBytes kQuietBytes = make_quiet_bytes();

// Where the run of quiet bytes from p[0] ends, at most n bytes on.
inline size_t quiet_run(const unsigned char* p, size_t n) {
  const auto quiet = [](Lanes v) {
    const Lanes loud = lanes(v < 0x20) | lanes(v == 0x7f) | lanes(v == ' ') | lanes(v == '/') |
                       lanes(v == '*') | lanes(v == '\\') | lanes(v == '"') | lanes(v == '\'') |
                       lanes(v == '`') | lanes(v == '$') | lanes(v == '{') | lanes(v == '}') |
                       lanes(v == '[') | lanes(v == ']') | lanes(v == '(') | lanes(v == ')') |
                       lanes(v == ':') | lanes(v == ';') | lanes(v == '=') | lanes(v == '<') |
                       lanes(v == '>') | lanes(v == ',');
    return ~loud;
  };
  return class_run(p, 0, n, quiet, [](unsigned char c) { return kQuietBytes.of[c]; });
}

// The digest without white space `h`, taken on over p[0, n).
inline uint64_t loose_digest(uint64_t h, const unsigned char* p, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const unsigned char c = p[k];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') h = digest_byte(h, c);
  }
  return h;
}

// Where the run of a string's bytes from text[k] ends that holds no
// `quote`, backslash nor line break, nor `form_feed`: a style sheet's
// form feed, which breaks its line there (a script passes its quote
// again, a form feed being white space to it).
inline size_t string_run(const unsigned char* text, size_t k, size_t n, unsigned char quote,
                         unsigned char form_feed) {
  const auto plain = [quote, form_feed](Lanes v) {
    return ~(lanes(v == quote) | lanes(v == '\\') | lanes(v == '\n') | lanes(v == '\r') |
             lanes(v == form_feed));
  };
  const auto plain_byte = [quote, form_feed](unsigned char c) {
    return c != quote && c != '\\' && c != '\n' && c != '\r' && c != form_feed;
  };
  return class_run(text, k, n, plain, plain_byte);
}

// Adds a run of quiet bytes to the literal being read, as take_literal_byte
// does each.
void take_quiet_span(TokenBuilder& b, const unsigned char* p, size_t n);

// Takes the run of quiet bytes at text[i] (of n) into the literal being
// read; returns where the run ends.
inline size_t take_quiet_run(TokenBuilder& b, const unsigned char* text, size_t i, size_t n) {
  const size_t run = quiet_run(text + i, n - i);
  take_quiet_span(b, text + i, run);
  return i + run;
}

// Counts `n` bytes of the text that belong to no token (white space,
// comments).
void skip_span(TokenBuilder& b, const unsigned char* p, size_t n);

// Adds `n` bytes to the token being read, as take_byte does each.
void take_span(TokenBuilder& b, const unsigned char* p, size_t n);

// Adds a byte of a literal (a string, template, regular expression or URL),
// noting what pare's rules would do to it there.
void take_literal_byte(TokenBuilder& b, unsigned char c);

// Adds p[0, n) to the literal being read, as take_literal_byte does each
// byte (but for the digest without white space, which a script's literals
// never need).
void take_literal_span(TokenBuilder& b, const unsigned char* p, size_t n);

// What pare's rules would do to a literal whose whole text is p[0, n), as
// take_literal_byte notes it byte by byte.
unsigned char literal_hazards(const unsigned char* p, size_t n, bool script);
