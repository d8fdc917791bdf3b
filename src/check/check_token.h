#pragma once

#include <cstddef>
#include <cstdint>

// One token of a style sheet or a script as pare-check compares them: its
// kind, a digest of its text, where it starts, and the first bytes of its
// text for the line that reports it. White space and comments are not
// tokens; what they mean is carried by the flags of the token after them.
enum class TokenKind : unsigned char {
  // Both languages.
  name,    // identifier or keyword (a CSS ident)
  number,  // CSS: number, percentage, dimension
  string,  // a quoted string
  punct,   // punctuation or a CSS delim
  bad,     // text the lexer could not make a token of (unterminated)
  // Scripts.
  regex,          // a regular expression literal
  template_part,  // a template literal, or one piece of it between `${ }`
  // Style sheets.
  function,    // an ident followed by "("
  at_keyword,  // "@" and a name
  hash,        // "#" and a name
  url,         // an unquoted url(...)
};

// Flags of a token.
enum : unsigned char {
  kSpaceBefore = 1,    // white space (or a comment, in a script) comes first
  kBreakBefore = 2,    // scripts: a line terminator stands before it
  kBreakMatters = 4,   // scripts: that line terminator decides the parse
  kSpaceMatters = 8,   // style sheets: that white space decides the meaning
  kUnsure = 16,        // the lexer could not tell what this token is
  kLayoutString = 32,  // style sheets: a string whose spaces mean nothing
};

// What pare's rules may do to the text of a literal token, as its bytes show.
enum : unsigned char {
  kHasCut = 1,     // a "//" the line-comment rule cuts
  kHasOpener = 2,  // a "/*" that opens a comment
  kHasBreak = 4,   // a line break
  kHasSpaces = 8,  // spaces the space rules take out or fold
};

inline constexpr size_t kExcerptMax = 48;

// Plain data with no initial values: the rings of them a checker holds
// (megabytes) are then never written before a lexer fills them, and a
// small file touches only the pages its tokens need.
struct Token {
  uint64_t digest;  // of the whole text
  uint64_t loose;   // of the text with its white space dropped (strings)
  uint64_t length;  // of the whole text
  uint64_t line;    // of its first byte, from 1
  uint64_t column;  // in bytes, from 1
  TokenKind kind;
  unsigned char flags;
  unsigned char hazards;
  unsigned char excerpt_len;
  char excerpt[kExcerptMax];
};

// Where the digests start, and the loose digest's steps: FNV-1a, 64 bits
// (the text's own digest takes eight bytes a step: token_builder.h).
inline constexpr uint64_t kDigestStart = 0xcbf29ce484222325ull;
inline uint64_t digest_byte(uint64_t h, unsigned char c) {
  return (h ^ c) * 0x100000001b3ull;
}

// Whether two tokens stand for the same text, flags aside.
inline bool same_text(const Token& a, const Token& b) {
  return a.kind == b.kind && a.length == b.length && a.digest == b.digest;
}
