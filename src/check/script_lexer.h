#pragma once

#include <cstddef>
#include <cstdint>

#include "check/token_builder.h"
#include "check/token_queue.h"

// A lexer for scripts, after the ECMAScript lexical grammar. Whether a "/"
// starts a regular expression or divides is told by what came before, with
// a small stack of the braces, parentheses and functions open (the way
// acorn's tokenizer tells it); templates nest through `${ }`. Line
// terminators are noted on the token after them, and so is whether one
// decides the parse there (automatic semicolon insertion, or a place where
// the grammar forbids one).
inline constexpr size_t kScriptNesting = 1024;

struct ScriptLexer {
  TokenBuilder b;
  // What the lexer is in the middle of, when a window ended there.
  unsigned char mode = 0;
  unsigned char quote = 0;  // of the string being read
  bool escaped = false;     // a backslash came last in a literal
  bool in_class = false;    // inside [ ] of a regular expression
  bool star = false;        // a "*" came last in a block comment
  // The stack of what is open, and the parse state before the next token.
  unsigned char context[kScriptNesting];
  size_t depth = 1;
  size_t lost = 0;  // levels beyond the stack's room
  bool expr_allowed = true;
  unsigned char prev = 0;  // the previous token's type
  unsigned char prev_word = 0;
  unsigned char pending = 0;  // flags for the next token
  bool line_start = true;     // only white space and comments since the last line break
  bool module = false;        // import or export seen at the top level
  bool started = false;       // any token seen
};

void start_script_lexer(ScriptLexer& lx);

// Lexes `text[0, n)` as far as the bytes decide, appending tokens to `q`
// while it has room, and returns the number of bytes taken; the rest must
// come again, with more after it. With `final`, the text ends at n: all of
// it is taken (given room) and, once it is, the queue is marked ended.
size_t lex_script(ScriptLexer& lx, const unsigned char* text, size_t n, bool final, TokenQueue& q);
