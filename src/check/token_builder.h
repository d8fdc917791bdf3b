#pragma once

#include <cstddef>
#include <cstdint>

#include "check/check_token.h"

// The token a lexer is reading, built a byte at a time as its text comes
// (a token may run over any number of windows), and where the lexer
// stands in its text: the line and column of each token's first byte.
struct TokenBuilder {
  Token token;
  uint64_t offset = 0;      // bytes of the text taken so far
  uint64_t line = 1;        // of the next byte
  uint64_t line_start = 0;  // offset of the next byte's line's first byte
  uint64_t recent = 0;      // the token's last eight bytes, the newest lowest
  bool script = false;      // which kind's punctuation the space rules use
};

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
  t.digest = digest_byte(t.digest, c);
  ++t.length;
  if (t.excerpt_len < kExcerptMax) t.excerpt[t.excerpt_len++] = static_cast<char>(c);
  skip_byte(b, c);
}

// Counts `n` bytes of the text that belong to no token (white space,
// comments).
void skip_span(TokenBuilder& b, const unsigned char* p, size_t n);

// Adds `n` bytes to the token being read, as take_byte does each.
void take_span(TokenBuilder& b, const unsigned char* p, size_t n);

// Adds a byte of a literal (a string, template, regular expression or URL),
// noting what pare's rules would do to it there.
void take_literal_byte(TokenBuilder& b, unsigned char c);
