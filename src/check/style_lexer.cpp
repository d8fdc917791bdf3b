#include "check/style_lexer.h"

#include <cstring>

#include "check/byte_runs.h"

namespace {

enum Mode : unsigned char { m_none, m_comment, m_string, m_name, m_url };

// Bytes a token's start may look at ahead: "<!--", a number's form, the
// white space between "url(" and a quote.
constexpr size_t kLook = 64;
// The longest number read whole across windows.
constexpr size_t kLongNumber = 4096;

// At-rules: those whose blocks hold rules, and the others.
enum AtRule : unsigned char { a_none, a_group, a_other };

// What a byte may be, a table lookup each.
enum : unsigned char { c_space = 1, c_digit = 2, c_name_start = 4, c_name = 8, c_plain_punct = 16 };

struct ByteClasses {
  unsigned char of[256];
};
constexpr ByteClasses make_classes() {
  ByteClasses t{};
  for (unsigned c = 0; c < 256; ++c) {
    unsigned char k = 0;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') k |= c_space;
    if (c >= '0' && c <= '9') k |= c_digit | c_name;
    // A NUL reads as U+FFFD, a name code point like any beyond ASCII.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80 || c == 0) {
      k |= c_name_start | c_name;
    }
    if (c == '-') k |= c_name;
    t.of[c] = k;
  }
  // Punctuation that starts nothing else: no comment, number, name or "<!--".
  for (const char* s = "{}()[];:,>~*=!%&|^$?"; *s != 0; ++s)
    t.of[static_cast<unsigned char>(*s)] |= c_plain_punct;
  return t;
}
constexpr ByteClasses kClasses = make_classes();

bool is_space(unsigned char c) {
  return (kClasses.of[c] & c_space) != 0;
}
bool is_digit(unsigned char c) {
  return (kClasses.of[c] & c_digit) != 0;
}
bool is_name_start(unsigned char c) {
  return (kClasses.of[c] & c_name_start) != 0;
}
bool is_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
bool is_name_byte(unsigned char c) {
  return (kClasses.of[c] & c_name) != 0;
}
bool is_plain_punct(unsigned char c) {
  return (kClasses.of[c] & c_plain_punct) != 0;
}

// Where the run of plain name bytes from text[k] ends.
size_t name_run(const unsigned char* text, size_t k, size_t n) {
  const auto names = [](Lanes v) {
    const Lanes lower = v | 0x20;
    return lanes((lower >= 'a') & (lower <= 'z')) | lanes((v >= '0') & (v <= '9')) |
           lanes(v == '_') | lanes(v == '-') | lanes(v >= 0x80) | lanes(v == 0);
  };
  return class_run(text, k, n, names, is_name_byte);
}

// The byte at text[k], 0 past the end.
unsigned char at(const unsigned char* text, size_t n, size_t k) {
  return k < n ? text[k] : 0;
}
bool valid_escape(unsigned char c, unsigned char d) {
  return c == '\\' && d != '\n' && d != '\r' && d != '\f';
}
bool starts_ident(const unsigned char* s, size_t n, size_t k) {
  const unsigned char c = at(s, n, k), d = at(s, n, k + 1);
  if (c == '-') return is_name_start(d) || d == '-' || valid_escape(d, at(s, n, k + 2));
  return is_name_start(c) || valid_escape(c, d);
}
bool starts_number(const unsigned char* s, size_t n, size_t k) {
  const unsigned char c = at(s, n, k), d = at(s, n, k + 1);
  if (c == '+' || c == '-') return is_digit(d) || (d == '.' && is_digit(at(s, n, k + 2)));
  if (c == '.') return is_digit(d);
  return is_digit(c);
}

bool excerpt_is(const Token& t, const char* s) {
  const size_t len = std::strlen(s);
  if (t.length != len) return false;
  for (size_t k = 0; k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(t.excerpt[k]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    if (c != static_cast<unsigned char>(s[k])) return false;
  }
  return true;
}

bool holds_rules(const StyleLexer& lx) {
  return lx.lost == 0 && lx.holds_rules[lx.depth - 1];
}

// Whether the statement being read is a selector, where a space may be a
// combinator: a rule's prelude, or a nested rule's among declarations.
bool in_selector(const StyleLexer& lx) {
  if (lx.statement_at) return false;
  if (holds_rules(lx)) return true;
  return !lx.value && !(lx.statement_ident && lx.statement_tokens == 1);
}

// Whether a space before a ":" after this token is a descendant combinator.
bool ends_compound(const StyleLexer& lx) {
  switch (lx.prev) {
    case TokenKind::name:
    case TokenKind::hash:
      return true;
    case TokenKind::punct:
      return lx.prev_byte == ']' || lx.prev_byte == ')' || lx.prev_byte == '*' ||
             lx.prev_byte == '&';
    default:
      return false;
  }
}

void begin(StyleLexer& lx, TokenKind kind) {
  begin_token(lx.b, kind, lx.pending);
  lx.hex = 0;
  lx.after_cr = false;
}

// Queues the token in the queue's next slot, and follows the blocks and
// statements.
[[gnu::always_inline]] inline void push_token(StyleLexer& lx, TokenQueue& q, Token& tok) {
  const unsigned char byte =
      tok.kind == TokenKind::punct ? static_cast<unsigned char>(tok.excerpt[0]) : 0;
  if ((tok.flags & kSpaceBefore) != 0 && byte == ':' && tok.length == 1 && in_selector(lx) &&
      ends_compound(lx)) {
    tok.flags |= kSpaceMatters;
  }
  if (tok.kind == TokenKind::string && lx.grid) tok.flags |= kLayoutString;
  if (lx.statement_tokens == 0) {
    lx.statement_at = tok.kind == TokenKind::at_keyword;
    lx.statement_ident = tok.kind == TokenKind::name;
    lx.grid = false;
    lx.value = false;
    lx.at_rule = a_none;
    if (lx.statement_at) {
      static constexpr const char* kGroups[] = {
          "@media",     "@supports",          "@container",     "@layer",
          "@document",  "@-moz-document",     "@scope",         "@starting-style",
          "@keyframes", "@-webkit-keyframes", "@-moz-keyframes"};
      lx.at_rule = a_other;
      for (const char* g : kGroups) {
        if (excerpt_is(tok, g)) lx.at_rule = a_group;
      }
    }
  }
  if (byte == ':' && !lx.value && lx.statement_ident && lx.statement_tokens == 1 &&
      !holds_rules(lx)) {
    lx.value = true;
    // The property is the token before; its excerpt is still in the queue.
    const Token& prop = queue_at(q, q.count - 1);
    lx.grid = excerpt_is(prop, "grid-template-areas") || excerpt_is(prop, "grid-template") ||
              excerpt_is(prop, "grid");
  }
  ++lx.statement_tokens;
  if (byte == '{') {
    const bool rules = lx.statement_at ? lx.at_rule == a_group : false;
    if (lx.depth < kStyleNesting && lx.lost == 0) {
      lx.holds_rules[lx.depth++] = rules;
    } else {
      ++lx.lost;
    }
  } else if (byte == '}') {
    if (lx.lost > 0) {
      --lx.lost;
    } else if (lx.depth > 1) {
      --lx.depth;
    }
  }
  if (byte == '{' || byte == '}' || byte == ';') lx.statement_tokens = 0;
  ++q.count;
  lx.prev = tok.kind;
  lx.prev_byte = byte;
  lx.pending = 0;
}

// Queues the token built.
void finish(StyleLexer& lx, TokenQueue& q) {
  seal_token(lx.b);
  Token& slot = queue_next(q);
  slot = lx.b.token;
  push_token(lx, q, slot);
}

// Queues text[0, len), a whole token with no line break, built in place.
[[gnu::always_inline]] inline void push_whole(StyleLexer& lx, TokenQueue& q, TokenKind kind,
                                              const unsigned char* p, size_t len,
                                              const unsigned char* end) {
  Token& slot = queue_next(q);
  whole_token(lx.b, slot, kind, lx.pending, p, len, end);
  push_token(lx, q, slot);
}

// What a name becomes at its end: a function before "(", a URL token for
// an unquoted url(...), otherwise the kind it began as.
void finish_name(StyleLexer& lx, const unsigned char* text, size_t& i, size_t n, TokenQueue& q) {
  TokenBuilder& b = lx.b;
  if (b.token.kind == TokenKind::name && at(text, n, i) == '(') {
    const bool url = excerpt_is(b.token, "url");
    take_byte(b, '(');
    ++i;
    if (url) {
      size_t k = i;
      while (k < n && is_space(text[k]))
        ++k;
      if (at(text, n, k) != '"' && at(text, n, k) != '\'') {
        b.token.kind = TokenKind::url;
        lx.bad_url = false;
        lx.escaped = false;
        lx.mode = m_url;
        return;
      }
    }
    b.token.kind = TokenKind::function;
  }
  finish(lx, q);
}

// Queues the name, at-keyword or hash at text[i] whose own bytes start at
// text[from], where its end is here and it holds no escape (one token at
// once; and a function token with its "(", but for url(, whose text goes on
// past it), and moves i past it; false, with nothing done, otherwise.
[[gnu::always_inline]] inline bool whole_name(StyleLexer& lx, const unsigned char* text, size_t& i,
                                              size_t n, TokenQueue& q, TokenKind kind,
                                              size_t from) {
  const size_t end = name_run(text, from, n);
  if (end == n || text[end] == '\\') return false;
  const size_t len = end - i;
  if (kind != TokenKind::name || text[end] != '(') {
    push_whole(lx, q, kind, text + i, len, text + n);
    i = end;
    return true;
  }
  const bool url = len == 3 && (text[i] | 0x20) == 'u' && (text[i + 1] | 0x20) == 'r' &&
                   (text[i + 2] | 0x20) == 'l';
  if (url) return false;
  push_whole(lx, q, TokenKind::function, text + i, len + 1, text + n);
  i = end + 1;
  return true;
}

// Goes on with what a window ended in the middle of.
size_t go_on(StyleLexer& lx, const unsigned char* text, size_t i, size_t n, bool final,
             TokenQueue& q) {
  TokenBuilder& b = lx.b;
  switch (lx.mode) {
    case m_comment:
      while (i < n) {
        if (lx.star && text[i] == '/') {
          skip_byte(b, text[i++]);
          lx.mode = m_none;
          return i;
        }
        // On to the next "*", which may end the comment.
        const void* star = std::memchr(text + i, '*', n - i);
        const size_t k =
            star != nullptr
                ? static_cast<size_t>(static_cast<const unsigned char*>(star) - text) + 1
                : n;
        skip_span(b, text + i, k - i);
        i = k;
        lx.star = star != nullptr;
      }
      if (final) lx.mode = m_none;
      return i;
    case m_string:
      while (i < n) {
        if (!lx.escaped && lx.hex == 0 && !lx.after_cr) {
          i = take_quiet_run(b, text, i, n);
          if (i == n) break;
        }
        const unsigned char c = text[i];
        if (lx.after_cr) {
          // An escaped CR LF, or one after a hex escape, is one line break.
          lx.after_cr = false;
          if (c == '\n') {
            take_literal_byte(b, c);
            ++i;
            continue;
          }
        }
        if (lx.escaped || (lx.hex > 0 && lx.hex < 6 && is_hex(c)) || (lx.hex > 0 && is_space(c))) {
          lx.hex = lx.escaped ? (is_hex(c) ? 1 : 0) : is_hex(c) ? lx.hex + 1 : 0;
          lx.after_cr = c == '\r';
          lx.escaped = false;
          take_literal_byte(b, c);
          ++i;
          continue;
        }
        lx.hex = 0;
        if (c == '\n' || c == '\r' || c == '\f') {
          b.token.kind = TokenKind::bad;
          lx.mode = m_none;
          finish(lx, q);
          return i;
        }
        take_literal_byte(b, c);
        ++i;
        if (c == '\\') {
          lx.escaped = true;
        } else if (c == lx.quote) {
          lx.mode = m_none;
          finish(lx, q);
          return i;
        }
      }
      if (final) {
        lx.mode = m_none;
        finish(lx, q);
      }
      return i;
    case m_name:
      while (i < n) {
        if (!lx.escaped && lx.hex == 0 && !lx.after_cr) {
          // A run of plain name bytes, at once.
          size_t k = i;
          while (k < n && is_name_byte(text[k]))
            ++k;
          if (k > i) {
            take_span(b, text + i, k - i);
            i = k;
            continue;
          }
        }
        const unsigned char c = text[i];
        if (lx.after_cr) {
          // A CR LF after a hex escape is one white space, taken whole.
          lx.after_cr = false;
          if (c == '\n') {
            take_byte(b, c);
            ++i;
            continue;
          }
        }
        if (lx.escaped) {
          lx.escaped = false;
          lx.hex = is_hex(c) ? 1 : 0;
        } else if (lx.hex > 0 && lx.hex < 6 && is_hex(c)) {
          ++lx.hex;
        } else if (lx.hex > 0 && is_space(c)) {
          // One white space ends a hex escape, and belongs to it.
          lx.hex = 0;
          lx.after_cr = c == '\r';
        } else if (c == '\\') {
          lx.hex = 0;
          if (i + 1 >= n && !final) return i;
          if (!valid_escape(c, at(text, n, i + 1))) break;
          lx.escaped = true;
        } else if (!is_name_byte(c)) {
          break;
        } else {
          lx.hex = 0;
        }
        take_byte(b, c);
        ++i;
      }
      if (i < n || final) {
        if (i < n && !final && n - i < 2) return i;
        lx.mode = m_none;
        if (b.token.kind == TokenKind::number) {
          finish(lx, q);
        } else {
          finish_name(lx, text, i, n, q);
          if (lx.mode == m_url) return go_on(lx, text, i, n, final, q);
        }
      }
      return i;
    case m_url:
      while (i < n) {
        if (!lx.escaped) {
          i = take_quiet_run(b, text, i, n);
          if (i == n) break;
        }
        const unsigned char c = text[i];
        take_literal_byte(b, c);
        ++i;
        if (lx.escaped) {
          lx.escaped = false;
        } else if (c == '\\') {
          lx.escaped = true;
        } else if (c == ')') {
          if (lx.bad_url) b.token.kind = TokenKind::bad;
          lx.mode = m_none;
          finish(lx, q);
          return i;
        } else if (c == '"' || c == '\'' || c == '(' || c < 0x20 || c == 0x7f) {
          if (!is_space(c)) lx.bad_url = true;
        }
      }
      if (final) {
        if (lx.bad_url) b.token.kind = TokenKind::bad;
        lx.mode = m_none;
        finish(lx, q);
      }
      return i;
    default:
      lx.mode = m_none;
      return i;
  }
}

}  // namespace

void start_style_lexer(StyleLexer& lx) {
  lx = StyleLexer{};
  lx.holds_rules[0] = true;
}

size_t lex_style(StyleLexer& lx, const unsigned char* text, size_t n, bool final, TokenQueue& q) {
  TokenBuilder& b = lx.b;
  size_t i = 0;
  for (;;) {
    if (queue_full(q)) return i;
    if (lx.mode != m_none) {
      i = go_on(lx, text, i, n, final, q);
      if (lx.mode != m_none) return i;
      continue;
    }
    if (i == n) {
      if (final) q.ended = true;
      return i;
    }
    if (!final && n - i < kLook) return i;
    const unsigned char c = text[i];
    const unsigned char d = at(text, n, i + 1);
    // Names and most punctuation first: the bytes that start anything else
    // are none of theirs.
    if (is_name_start(c) && whole_name(lx, text, i, n, q, TokenKind::name, i)) continue;
    if (is_plain_punct(c)) {
      push_whole(lx, q, TokenKind::punct, text + i, 1, text + n);
      ++i;
      continue;
    }
    if (is_space(c)) {
      lx.pending |= kSpaceBefore;
      size_t k = i;
      do {
        if (text[k] == '\n') {
          ++b.line;
          b.line_start = b.offset + (k - i) + 1;
        }
        ++k;
      } while (k < n && is_space(text[k]));
      b.offset += k - i;
      i = k;
      continue;
    }
    if (c == '/' && d == '*') {
      skip_byte(b, text[i++]);
      skip_byte(b, text[i++]);
      lx.star = false;
      lx.mode = m_comment;
      continue;
    }
    if (c == '"' || c == '\'') {
      // A string all here with no escape nor line break in it: one token at
      // once (where its bytes are all quiet, nothing in it for the rules to
      // touch, and no white space).
      size_t end = i + 1 + quiet_run(text + i + 1, n - i - 1);
      const bool quiet = end < n && text[end] == c;
      if (!quiet) end = string_run(text, end, n, c, '\f');
      if (end < n && text[end] == c) {
        Token& slot = queue_next(q);
        whole_token(b, slot, TokenKind::string, lx.pending, text + i, end + 1 - i, text + n);
        slot.loose = loose_digest(kDigestStart, text + i, end + 1 - i);
        if (!quiet) slot.hazards = literal_hazards(text + i, end + 1 - i, false);
        push_token(lx, q, slot);
        i = end + 1;
        continue;
      }
      begin(lx, TokenKind::string);
      take_literal_byte(b, c);
      ++i;
      lx.quote = c;
      lx.escaped = false;
      lx.mode = m_string;
      continue;
    }
    if (starts_number(text, n, i)) {
      size_t k = i;
      if (text[k] == '+' || text[k] == '-') ++k;
      while (k < n && is_digit(text[k]))
        ++k;
      if (at(text, n, k) == '.' && is_digit(at(text, n, k + 1))) {
        k += 2;
        while (k < n && is_digit(text[k]))
          ++k;
      }
      if ((at(text, n, k) | 0x20) == 'e') {
        size_t e = k + 1;
        if (at(text, n, e) == '+' || at(text, n, e) == '-') ++e;
        if (is_digit(at(text, n, e))) {
          k = e;
          while (k < n && is_digit(text[k]))
            ++k;
        }
      }
      // A number that ends near the window's end (its "." or exponent may
      // follow) comes again whole, unless longer than any need be held.
      if (!final && k + 3 > n && k - i < kLongNumber) return i;
      // Most often the number and its unit or "%" are all here: one token
      // at once.
      size_t end = k;
      if (at(text, n, k) == '%') {
        end = k + 1;
      } else if (starts_ident(text, n, k)) {
        end = name_run(text, k, n);
        if (end == n || text[end] == '\\') end = 0;
      }
      if (end != 0) {
        push_whole(lx, q, TokenKind::number, text + i, end - i, text + n);
        i = end;
        continue;
      }
      begin(lx, TokenKind::number);
      take_span(b, text + i, k - i);
      i = k;
      if (at(text, n, i) == '%') {
        take_byte(b, text[i++]);
      } else if (starts_ident(text, n, i)) {
        lx.escaped = false;
        lx.mode = m_name;  // the unit
        continue;
      }
      finish(lx, q);
      continue;
    }
    if (c == '<' && d == '!' && at(text, n, i + 2) == '-' && at(text, n, i + 3) == '-') {
      push_whole(lx, q, TokenKind::punct, text + i, 4, text + n);
      i += 4;
      continue;
    }
    if (c == '-' && d == '-' && at(text, n, i + 2) == '>') {
      push_whole(lx, q, TokenKind::punct, text + i, 3, text + n);
      i += 3;
      continue;
    }
    const bool at_keyword = c == '@' && starts_ident(text, n, i + 1);
    const bool hash = c == '#' && (is_name_byte(d) || valid_escape(d, at(text, n, i + 2)));
    if (at_keyword || hash || starts_ident(text, n, i)) {
      const TokenKind kind = at_keyword ? TokenKind::at_keyword
                             : hash     ? TokenKind::hash
                                        : TokenKind::name;
      if (whole_name(lx, text, i, n, q, kind, at_keyword || hash ? i + 1 : i)) continue;
      begin(lx, kind);
      if (at_keyword || hash) take_byte(b, text[i++]);
      lx.escaped = false;
      lx.mode = m_name;
      continue;
    }
    push_whole(lx, q, TokenKind::punct, text + i, 1, text + n);
    ++i;
  }
}
