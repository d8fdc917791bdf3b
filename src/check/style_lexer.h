#pragma once

#include <cstddef>

#include "check/token_builder.h"
#include "check/token_queue.h"

// A lexer for style sheets, after the CSS Syntax Module's tokenizer. It also
// follows the blocks, so as to know where white space is a combinator of a
// selector, and which strings lay out a grid (their spaces mean nothing).
inline constexpr size_t kStyleNesting = 256;

struct StyleLexer {
  TokenBuilder b;
  unsigned char mode = 0;
  unsigned char quote = 0;
  bool escaped = false;
  unsigned char hex = 0;  // hex digits of an escape read so far
  bool after_cr = false;  // a CR came last, which with a LF is one line break
  bool star = false;
  bool bad_url = false;
  unsigned char pending = 0;
  // The blocks open: whether each holds rules (the top level, @media) or
  // declarations.
  bool holds_rules[kStyleNesting];
  size_t depth = 1;
  size_t lost = 0;
  // The statement being read: since the last "{", "}" or ";".
  size_t statement_tokens = 0;
  bool statement_at = false;     // opens with an at-keyword
  bool statement_ident = false;  // opens with an ident
  bool grid = false;             // a declaration that lays out a grid, past its ":"
  bool value = false;            // past the ":" of a declaration
  TokenKind prev = TokenKind::punct;
  unsigned char prev_byte = 0;  // of a punct token
  unsigned char at_rule = 0;    // which at-rule the statement opens
};

void start_style_lexer(StyleLexer& lx);

// As lex_script (script_lexer.h), for a style sheet.
size_t lex_style(StyleLexer& lx, const unsigned char* text, size_t n, bool final, TokenQueue& q);
