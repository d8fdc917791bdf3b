#include "check/script_lexer.h"

#include <cstring>

#include "check/byte_runs.h"

namespace {

// Token types, as far as what comes next depends on them.
enum Type : unsigned char {
  t_start,
  t_name,
  t_num,
  t_string,
  t_regex,
  t_template,
  t_private,
  t_bracket_l,
  t_bracket_r,
  t_brace_l,
  t_brace_r,
  t_paren_l,
  t_paren_r,
  t_comma,
  t_semi,
  t_colon,
  t_dot,
  t_question,
  t_arrow,
  t_ellipsis,
  t_assign,
  t_inc_dec,
  t_prefix,
  t_binop,
  t_star,
  t_dollar_brace_l,
  t_bad,
  // Keywords.
  k_break,
  k_case,
  k_catch,
  k_continue,
  k_debugger,
  k_default,
  k_do,
  k_else,
  k_finally,
  k_for,
  k_function,
  k_if,
  k_return,
  k_switch,
  k_throw,
  k_try,
  k_var,
  k_const,
  k_while,
  k_with,
  k_new,
  k_this,
  k_super,
  k_class,
  k_extends,
  k_export,
  k_import,
  k_null,
  k_true,
  k_false,
  k_in,
  k_instanceof,
  k_typeof,
  k_void,
  k_delete,
};

// Names that are keywords only in some places.
enum Word : unsigned char {
  w_none,
  w_of,
  w_yield,
  w_let,
  w_async,
  w_await,
  w_get,
  w_set,
  w_static
};

// What is open: braces of a block, of an expression or of a template's
// `${`, parentheses of a statement's head or of an expression, a function.
enum Context : unsigned char {
  b_stat,
  b_expr,
  b_tmpl,
  p_stat,
  p_expr,
  f_stat,
  f_expr,
  f_expr_gen,
  f_gen
};

bool is_expr(unsigned char c) {
  return c == b_expr || c == b_tmpl || c == p_expr || c == f_expr || c == f_expr_gen;
}
bool is_function(unsigned char c) {
  return c == f_stat || c == f_expr || c == f_expr_gen || c == f_gen;
}

// Whether an expression may start after a token of this type.
constexpr bool before_expr(unsigned char t) {
  switch (t) {
    case t_start:
    case t_bracket_l:
    case t_brace_l:
    case t_paren_l:
    case t_comma:
    case t_semi:
    case t_colon:
    case t_question:
    case t_arrow:
    case t_ellipsis:
    case t_assign:
    case t_prefix:
    case t_binop:
    case t_star:
    case t_dollar_brace_l:
    case k_case:
    case k_default:
    case k_do:
    case k_else:
    case k_return:
    case k_throw:
    case k_new:
    case k_extends:
    case k_in:
    case k_instanceof:
    case k_typeof:
    case k_void:
    case k_delete:
      return true;
    default:
      return false;
  }
}

enum Mode : unsigned char {
  m_none,
  m_line_comment,
  m_block_comment,
  m_string,
  m_template,
  m_regex,
  m_regex_flags,
  m_name
};

// Bytes a token's start may look at ahead: "-->", ">>>=", a number's form.
constexpr size_t kLook = 64;
// The longest number read whole across windows.
constexpr size_t kLongNumber = 4096;

// What a byte may be, a table lookup each.
enum : unsigned char {
  c_digit = 1,
  c_name = 2,
  c_name_start = 4,
  c_plain_punct = 8,
  c_blank = 16,
  c_break = 32,
};

struct ByteClasses {
  unsigned char of[256];
};
constexpr ByteClasses make_classes() {
  ByteClasses t{};
  for (unsigned c = 0; c < 256; ++c) {
    unsigned char k = 0;
    if (c >= '0' && c <= '9') k |= c_digit | c_name;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c == '\\' ||
        c >= 0x80) {
      k |= c_name | c_name_start;
    }
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f') k |= c_blank;
    if (c == '\n' || c == '\r') k |= c_break;
    t.of[c] = k;
  }
  for (const char* s = "()[]{;,:~?=!+*%&|^>@"; *s != 0; ++s)
    t.of[static_cast<unsigned char>(*s)] |= c_plain_punct;
  return t;
}
constexpr ByteClasses kClasses = make_classes();

bool is_name_byte(unsigned char c) {
  return (kClasses.of[c] & c_name) != 0;
}
bool is_name_start(unsigned char c) {
  return (kClasses.of[c] & c_name_start) != 0;
}
bool is_digit(unsigned char c) {
  return (kClasses.of[c] & c_digit) != 0;
}
// White space but line terminators.
bool is_blank(unsigned char c) {
  return (kClasses.of[c] & c_blank) != 0;
}

// White space or a line terminator.
bool is_space(unsigned char c) {
  return (kClasses.of[c] & (c_blank | c_break)) != 0;
}

// Punctuation that starts nothing else: no comment, literal, number or
// template's end.
bool is_plain_punct(unsigned char c) {
  return (kClasses.of[c] & c_plain_punct) != 0;
}

// Where the run of name bytes from text[k] ends.
size_t name_run(const unsigned char* text, size_t k, size_t n) {
  const auto names = [](Lanes v) {
    const Lanes lower = v | 0x20;
    return lanes((lower >= 'a') & (lower <= 'z')) | lanes((v >= '0') & (v <= '9')) |
           lanes(v == '_') | lanes(v == '$') | lanes(v == '\\') | lanes(v >= 0x80);
  };
  return class_run(text, k, n, names, is_name_byte);
}

// Where the run of bytes from text[k] ends that holds no line break (a
// line comment's).
size_t line_run(const unsigned char* text, size_t k, size_t n) {
  const auto in_line = [](Lanes v) { return ~(lanes(v == '\n') | lanes(v == '\r')); };
  return class_run(text, k, n, in_line, [](unsigned char c) { return c != '\n' && c != '\r'; });
}

unsigned char top(const ScriptLexer& lx) {
  return lx.lost > 0 ? static_cast<unsigned char>(b_stat) : lx.context[lx.depth - 1];
}
void push(ScriptLexer& lx, unsigned char c) {
  if (lx.depth < kScriptNesting && lx.lost == 0) {
    lx.context[lx.depth++] = c;
  } else {
    ++lx.lost;
  }
}
unsigned char pop(ScriptLexer& lx) {
  if (lx.lost > 0) {
    --lx.lost;
    return b_stat;
  }
  if (lx.depth <= 1) return b_stat;
  return lx.context[--lx.depth];
}

bool in_generator(const ScriptLexer& lx) {
  for (size_t i = lx.depth; i-- > 1;) {
    const unsigned char c = lx.context[i];
    if (is_function(c)) return c == f_gen || c == f_expr_gen;
  }
  return false;
}

bool brace_is_block(const ScriptLexer& lx, unsigned char prev) {
  const unsigned char parent = top(lx);
  if (parent == f_expr || parent == f_stat) return true;
  if (prev == t_colon && (parent == b_stat || parent == b_expr)) return !is_expr(parent);
  if (prev == k_return || (prev == t_name && lx.expr_allowed)) {
    return (lx.pending & kBreakBefore) != 0;
  }
  if (prev == k_else || prev == t_semi || prev == t_start || prev == t_paren_r || prev == t_arrow) {
    return true;
  }
  if (prev == t_brace_l) return parent == b_stat;
  // After a block, a statement starts: its "{" is another block.
  if (prev == t_brace_r && lx.expr_allowed) return true;
  if (prev == k_var || prev == k_const || prev == t_name) return false;
  return !lx.expr_allowed;
}

struct Keyword {
  const char* text;
  unsigned char type;
};
// The keywords, and the names that are keywords only in some places.
constexpr Keyword kKeywords[] = {
    {"break", k_break},
    {"case", k_case},
    {"catch", k_catch},
    {"continue", k_continue},
    {"debugger", k_debugger},
    {"default", k_default},
    {"do", k_do},
    {"else", k_else},
    {"finally", k_finally},
    {"for", k_for},
    {"function", k_function},
    {"if", k_if},
    {"return", k_return},
    {"switch", k_switch},
    {"throw", k_throw},
    {"try", k_try},
    {"var", k_var},
    {"const", k_const},
    {"while", k_while},
    {"with", k_with},
    {"new", k_new},
    {"this", k_this},
    {"super", k_super},
    {"class", k_class},
    {"extends", k_extends},
    {"export", k_export},
    {"import", k_import},
    {"null", k_null},
    {"true", k_true},
    {"false", k_false},
    {"in", k_in},
    {"instanceof", k_instanceof},
    {"typeof", k_typeof},
    {"void", k_void},
    {"delete", k_delete},
};
constexpr Keyword kWords[] = {
    {"of", w_of},       {"yield", w_yield}, {"let", w_let}, {"async", w_async},
    {"await", w_await}, {"get", w_get},     {"set", w_set}, {"static", w_static},
};
constexpr size_t kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

constexpr size_t text_length(const char* s) {
  size_t n = 0;
  while (s[n] != 0)
    ++n;
  return n;
}

// Both lists in a hash table keyed on a name's length and its first and
// last letters, chosen so that no two words share a slot: a name costs one
// look, and no branch on how it ends. A slot holds 1 + the index into
// kKeywords, then kWords; 0 is empty.
constexpr size_t kKeySlots = 128;
constexpr size_t key_slot(size_t len, unsigned char first, unsigned char last) {
  return (len * 24 + first * 7 + last) % kKeySlots;
}
struct KeywordSlots {
  unsigned char slot[kKeySlots];
  unsigned char length[kKeySlots];  // of the word in the slot
  // Its bytes, the first lowest, as two words padded with zeros: a name is
  // told from it by two comparisons.
  uint64_t head[kKeySlots];
  uint64_t tail[kKeySlots];
  bool shared = false;  // two words in one slot
};
// The bytes of s[from, to) as a word, the first lowest.
constexpr uint64_t word_of(const char* s, size_t from, size_t to) {
  uint64_t w = 0;
  for (size_t i = from; i < to; ++i)
    w |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * (i - from));
  return w;
}
constexpr KeywordSlots make_keyword_slots() {
  KeywordSlots t{};
  for (size_t k = 0; k < kKeywordCount + kWordCount; ++k) {
    const char* s = k < kKeywordCount ? kKeywords[k].text : kWords[k - kKeywordCount].text;
    const size_t len = text_length(s);
    size_t h =
        key_slot(len, static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[len - 1]));
    if (t.slot[h] != 0) t.shared = true;
    t.slot[h] = static_cast<unsigned char>(k + 1);
    t.length[h] = static_cast<unsigned char>(len);
    t.head[h] = word_of(s, 0, len < 8 ? len : 8);
    t.tail[h] = len > 8 ? word_of(s, 8, len) : 0;
  }
  return t;
}
constexpr KeywordSlots kKeywordSlots = make_keyword_slots();
static_assert(!kKeywordSlots.shared, "each keyword has a slot of its own");

// The first `n` bytes of a word (at most 8).
constexpr uint64_t first_bytes(size_t n) {
  return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
}

// The index of the keyword or word `s[0, len)` is (into kKeywords, then
// kWords), or -1. `len` is 2 to 10, and s[0, 16) may be read.
int find_keyword(const char* s, size_t len) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  const uint64_t head = load_word(p) & first_bytes(len);
  const uint64_t tail = len > 8 ? load_word(p + 8) & first_bytes(len - 8) : 0;
  const size_t h =
      key_slot(len, static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[len - 1]));
  // (An empty slot's length is 0.)
  const bool same = (kKeywordSlots.length[h] == len) & (kKeywordSlots.head[h] == head) &
                    (kKeywordSlots.tail[h] == tail);
  return same ? kKeywordSlots.slot[h] - 1 : -1;
}

// Whether a token of this type ends an expression, so that a name after it
// cannot continue the statement.
bool ends_expression(unsigned char t, unsigned char word) {
  switch (t) {
    case t_name:
      return word == w_none || word == w_yield || word == w_await;
    case t_num:
    case t_string:
    case t_regex:
    case t_template:
    case t_private:
    case t_bracket_r:
    case t_brace_r:
    case t_paren_r:
    case t_inc_dec:
    case k_this:
    case k_super:
    case k_null:
    case k_true:
    case k_false:
    case k_debugger:
      return true;
    default:
      return false;
  }
}

// Whether a token of this type cannot go on from an expression before it.
bool cannot_continue(unsigned char t) {
  if (t >= k_break) return t != k_in && t != k_instanceof;
  return t == t_name || t == t_num || t == t_string || t == t_private || t == t_prefix ||
         t == t_inc_dec;
}

// Whether the line break before a token of type `t` decides the parse:
// a restricted production, or a statement it ends.
bool break_matters(const ScriptLexer& lx, unsigned char t) {
  const unsigned char p = lx.prev;
  const bool closes = t == t_semi || t == t_brace_r || t == t_paren_r || t == t_bracket_r ||
                      t == t_comma || t == t_colon;
  if (p == k_return || p == k_throw) return t != t_semi && t != t_brace_r;
  if (p == k_break || p == k_continue) return t == t_name;
  if (p == t_name && lx.prev_word == w_yield && in_generator(lx)) return !closes;
  if (p == t_name && lx.prev_word == w_async) return t == k_function;
  if (t == t_arrow) return true;
  return !lx.expr_allowed && ends_expression(p, lx.prev_word) && cannot_continue(t);
}

// Which token types move the parse state only by what may follow them,
// and what does.
struct ContextSteps {
  bool plain[256];
  bool before_expr[256];
};
constexpr ContextSteps make_context_steps() {
  ContextSteps t{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto type = static_cast<unsigned char>(c);
    t.before_expr[c] = before_expr(type);
    t.plain[c] = type != t_paren_r && type != t_brace_r && type != t_brace_l &&
                 type != t_dollar_brace_l && type != t_paren_l && type != t_inc_dec &&
                 type != k_function && type != k_class && type != t_colon && type != t_template &&
                 type != t_star && type != t_name;
  }
  return t;
}
constexpr ContextSteps kSteps = make_context_steps();

// How the parse state moves on past a token of type `t` that opens or
// closes what is nested, or makes the next brace or parenthesis mean
// something else.
void update_nesting(ScriptLexer& lx, unsigned char t, unsigned char prev) {
  switch (t) {
    case t_paren_r:
    case t_brace_r: {
      if (lx.depth == 1 && lx.lost == 0) {
        lx.expr_allowed = true;
        break;
      }
      unsigned char out = pop(lx);
      if (out == b_stat && is_function(top(lx))) out = pop(lx);
      lx.expr_allowed = !is_expr(out);
      break;
    }
    case t_brace_l:
      push(lx, brace_is_block(lx, prev) ? b_stat : b_expr);
      lx.expr_allowed = true;
      break;
    case t_dollar_brace_l:
      push(lx, b_tmpl);
      lx.expr_allowed = true;
      break;
    case t_paren_l: {
      const bool statement = prev == k_if || prev == k_for || prev == k_with || prev == k_while;
      push(lx, statement ? p_stat : p_expr);
      lx.expr_allowed = true;
      break;
    }
    case t_inc_dec:
      break;
    case k_function:
    case k_class: {
      const unsigned char cur = top(lx);
      // The script's first token starts a statement, as the one after a
      // block does: a declaration, not an expression.
      const bool expr = prev != t_start && before_expr(prev) && prev != k_else &&
                        !(prev == t_semi && cur != p_stat) &&
                        !(prev == k_return && (lx.pending & kBreakBefore) != 0) &&
                        !((prev == t_colon || prev == t_brace_l) && cur == b_stat);
      push(lx, expr ? f_expr : f_stat);
      lx.expr_allowed = false;
      break;
    }
    case t_colon:
      if (is_function(top(lx))) pop(lx);
      lx.expr_allowed = true;
      break;
    case t_template:
      lx.expr_allowed = false;
      break;
    case t_star:
      if (prev == k_function && lx.lost == 0 && lx.depth > 1) {
        unsigned char& c = lx.context[lx.depth - 1];
        c = c == f_expr ? f_expr_gen : f_gen;
      }
      lx.expr_allowed = true;
      break;
    default:
      lx.expr_allowed = before_expr(t);
      break;
  }
}

// How the parse state moves on past a token of type `t`.
void update_context(ScriptLexer& lx, unsigned char t, unsigned char word) {
  const unsigned char prev = lx.prev;
  // Most tokens move nothing but whether an expression may follow: told
  // by a table, not by a jump among update_nesting's cases.
  if (kSteps.plain[t]) {
    lx.expr_allowed = kSteps.before_expr[t];
  } else if (t == t_name) {
    lx.expr_allowed = prev != t_dot &&
                      ((word == w_of && !lx.expr_allowed) || (word == w_yield && in_generator(lx)));
  } else {
    update_nesting(lx, t, prev);
  }
  lx.prev = t;
  lx.prev_word = word;
}

// Queues the token in the queue's next slot as type `t`.
[[gnu::always_inline]] inline void push_token(ScriptLexer& lx, TokenQueue& q, Token& tok,
                                              unsigned char t, unsigned char word = w_none) {
  if ((tok.flags & kBreakBefore) != 0 && lx.started && break_matters(lx, t)) {
    tok.flags |= kBreakMatters;
  }
  if (t == t_bad) tok.kind = TokenKind::bad;
  ++q.count;
  update_context(lx, t, word);
  lx.pending = 0;
  lx.line_start = false;
  lx.started = true;
}

// Ends the token being built as type `t` and queues it.
void finish(ScriptLexer& lx, TokenQueue& q, unsigned char t, unsigned char word = w_none) {
  seal_token(lx.b);
  Token& slot = queue_next(q);
  slot = lx.b.token;
  push_token(lx, q, slot, t, word);
}

void begin(ScriptLexer& lx, TokenKind kind) {
  begin_token(lx.b, kind, lx.pending);
}

// Queues a name or number in the queue's next slot with its type once all
// of it is read: keywords, except after a dot.
[[gnu::always_inline]] inline void push_name(ScriptLexer& lx, TokenQueue& q, Token& tok) {
  if (tok.kind == TokenKind::number) return push_token(lx, q, tok, t_num);
  if (tok.excerpt[0] == '#') return push_token(lx, q, tok, t_private);
  // Every keyword is 2 to 10 lower-case letters.
  const bool may_be_keyword =
      tok.length >= 2 && tok.length <= 10 && tok.excerpt[0] >= 'a' && tok.excerpt[0] <= 'z';
  const int k = may_be_keyword ? find_keyword(tok.excerpt, tok.length) : -1;
  if (k < 0) return push_token(lx, q, tok, t_name);
  if (static_cast<size_t>(k) >= kKeywordCount) {
    return push_token(lx, q, tok, t_name, kWords[static_cast<size_t>(k) - kKeywordCount].type);
  }
  if (lx.prev == t_dot) return push_token(lx, q, tok, t_name);
  const unsigned char type = kKeywords[k].type;
  if ((type == k_import || type == k_export) && lx.depth == 1 && lx.lost == 0) lx.module = true;
  push_token(lx, q, tok, type);
}

void finish_name(ScriptLexer& lx, TokenQueue& q) {
  seal_token(lx.b);
  Token& slot = queue_next(q);
  slot = lx.b.token;
  push_name(lx, q, slot);
}

// Takes the run at text[i] (of n) of a literal's bytes that its mode reads
// no further than adding them (`plain` tells sixteen at a time which), as
// take_literal_byte would each; returns where the run ends.
template <typename Plain>
size_t take_plain_run(TokenBuilder& b, const unsigned char* text, size_t i, size_t n, Plain plain) {
  const auto plain_byte = [plain](unsigned char c) {
    Lanes v = {};
    v[0] = c;
    return (plain(v)[0]) != 0;
  };
  const size_t end = class_run(text, i, n, plain, plain_byte);
  take_literal_span(b, text + i, end - i);
  return end;
}

// Goes on with what a window ended in the middle of, from text[i]; returns
// where it stopped. The mode is m_none once that is done.
size_t go_on(ScriptLexer& lx, const unsigned char* text, size_t i, size_t n, bool final,
             TokenQueue& q) {
  TokenBuilder& b = lx.b;
  switch (lx.mode) {
    case m_line_comment: {
      const size_t k = line_run(text, i, n);
      b.offset += k - i;  // no line break among them
      i = k;
      if (i < n || final) lx.mode = m_none;
      return i;
    }
    case m_block_comment:
      while (i < n) {
        if (lx.star && text[i] == '/') {
          skip_byte(b, text[i++]);
          lx.mode = m_none;
          return i;
        }
        // On to the next "*", which may end the comment; a line break on
        // the way makes the comment one.
        const void* star = std::memchr(text + i, '*', n - i);
        const size_t k =
            star != nullptr
                ? static_cast<size_t>(static_cast<const unsigned char*>(star) - text) + 1
                : n;
        if (std::memchr(text + i, '\n', k - i) != nullptr ||
            std::memchr(text + i, '\r', k - i) != nullptr) {
          lx.pending |= kBreakBefore;
        }
        skip_span(b, text + i, k - i);
        i = k;
        lx.star = star != nullptr;
      }
      if (final) lx.mode = m_none;  // unclosed: it runs to the end
      return i;
    case m_string:
      while (i < n) {
        if (!lx.escaped) {
          // (A form feed is white space to a script: its quote stands for it.)
          const size_t end = string_run(text, i, n, lx.quote, lx.quote);
          take_literal_span(b, text + i, end - i);
          i = end;
          if (i == n) break;
        }
        const unsigned char c = text[i];
        if (!lx.escaped && (c == '\n' || c == '\r')) {
          lx.mode = m_none;
          finish(lx, q, t_bad);
          return i;
        }
        take_literal_byte(b, c);
        ++i;
        if (lx.escaped) {
          lx.escaped = false;
        } else if (c == '\\') {
          lx.escaped = true;
        } else if (c == lx.quote) {
          lx.mode = m_none;
          finish(lx, q, t_string);
          return i;
        }
      }
      if (final) {
        lx.mode = m_none;
        finish(lx, q, t_bad);
      }
      return i;
    case m_template:
      while (i < n) {
        if (!lx.escaped) {
          i = take_plain_run(b, text, i, n, [](Lanes v) {
            return ~(lanes(v == '`') | lanes(v == '\\') | lanes(v == '$'));
          });
          if (i == n) break;
        }
        const unsigned char c = text[i];
        if (!lx.escaped && c == '$' && i + 1 >= n && !final) return i;  // "${" or not: look on
        take_literal_byte(b, c);
        ++i;
        if (lx.escaped) {
          lx.escaped = false;
        } else if (c == '\\') {
          lx.escaped = true;
        } else if (c == '`') {
          lx.mode = m_none;
          finish(lx, q, t_template);
          return i;
        } else if (c == '$' && i < n && text[i] == '{') {
          take_literal_byte(b, '{');
          ++i;
          lx.mode = m_none;
          finish(lx, q, t_dollar_brace_l);
          return i;
        }
      }
      if (final) {
        lx.mode = m_none;
        finish(lx, q, t_bad);
      }
      return i;
    case m_regex:
      while (i < n) {
        if (!lx.escaped) {
          i = take_plain_run(b, text, i, n, [](Lanes v) {
            return ~(lanes(v == '/') | lanes(v == '\\') | lanes(v == '[') | lanes(v == ']') |
                     lanes(v == '\n') | lanes(v == '\r'));
          });
          if (i == n) break;
        }
        const unsigned char c = text[i];
        if (c == '\n' || c == '\r') {
          lx.mode = m_none;
          finish(lx, q, t_bad);
          return i;
        }
        take_literal_byte(b, c);
        ++i;
        if (lx.escaped) {
          lx.escaped = false;
        } else if (c == '\\') {
          lx.escaped = true;
        } else if (c == '[') {
          lx.in_class = true;
        } else if (c == ']') {
          lx.in_class = false;
        } else if (c == '/' && !lx.in_class) {
          lx.mode = m_regex_flags;
          break;
        }
      }
      if (lx.mode == m_regex_flags) return go_on(lx, text, i, n, final, q);
      if (final) {
        lx.mode = m_none;
        finish(lx, q, t_bad);
      }
      return i;
    case m_regex_flags:
      while (i < n && is_name_byte(text[i]))
        take_byte(b, text[i++]);
      if (i < n || final) {
        lx.mode = m_none;
        finish(lx, q, t_regex);
      }
      return i;
    case m_name: {
      size_t k = i;
      while (k < n && is_name_byte(text[k]))
        ++k;
      take_span(b, text + i, k - i);
      i = k;
      if (i < n || final) {
        lx.mode = m_none;
        finish_name(lx, q);
      }
      return i;
    }
    default:
      lx.mode = m_none;
      return i;
  }
}

// The length of the punctuator at text[0, n) and its type.
size_t punctuator(const unsigned char* s, size_t n, unsigned char& type) {
  auto at = [&](size_t k) -> unsigned char { return k < n ? s[k] : 0; };
  const unsigned char c = s[0], d = at(1), e = at(2);
  switch (c) {
    case '{':
      type = t_brace_l;
      return 1;
    case '}':
      type = t_brace_r;
      return 1;
    case '(':
      type = t_paren_l;
      return 1;
    case ')':
      type = t_paren_r;
      return 1;
    case '[':
      type = t_bracket_l;
      return 1;
    case ']':
      type = t_bracket_r;
      return 1;
    case ';':
      type = t_semi;
      return 1;
    case ',':
      type = t_comma;
      return 1;
    case ':':
      type = t_colon;
      return 1;
    case '~':
    case '@':
      type = t_prefix;
      return 1;
    case '.':
      if (d == '.' && e == '.') {
        type = t_ellipsis;
        return 3;
      }
      type = t_dot;
      return 1;
    case '?':
      if (d == '.' && !is_digit(e)) {
        type = t_dot;
        return 2;
      }
      if (d == '?') {
        type = e == '=' ? t_assign : t_binop;
        return e == '=' ? 3 : 2;
      }
      type = t_question;
      return 1;
    case '=':
      if (d == '>') {
        type = t_arrow;
        return 2;
      }
      if (d == '=') {
        type = t_binop;
        return e == '=' ? 3 : 2;
      }
      type = t_assign;
      return 1;
    case '!':
      if (d == '=') {
        type = t_binop;
        return e == '=' ? 3 : 2;
      }
      type = t_prefix;
      return 1;
    case '+':
    case '-':
      if (d == c) {
        type = t_inc_dec;
        return 2;
      }
      if (d == '=') {
        type = t_assign;
        return 2;
      }
      type = t_binop;
      return 1;
    case '*':
      if (d == '*') {
        type = e == '=' ? t_assign : t_binop;
        return e == '=' ? 3 : 2;
      }
      if (d == '=') {
        type = t_assign;
        return 2;
      }
      type = t_star;
      return 1;
    case '%':
    case '^':
    case '/':
      if (d == '=') {
        type = t_assign;
        return 2;
      }
      type = t_binop;
      return 1;
    case '&':
    case '|':
      if (d == c) {
        type = e == '=' ? t_assign : t_binop;
        return e == '=' ? 3 : 2;
      }
      if (d == '=') {
        type = t_assign;
        return 2;
      }
      type = t_binop;
      return 1;
    case '<':
      if (d == '<') {
        type = e == '=' ? t_assign : t_binop;
        return e == '=' ? 3 : 2;
      }
      type = t_binop;
      return d == '=' ? 2 : 1;
    case '>':
      if (d == '>' && e == '>') {
        type = at(3) == '=' ? t_assign : t_binop;
        return at(3) == '=' ? 4 : 3;
      }
      if (d == '>') {
        type = e == '=' ? t_assign : t_binop;
        return e == '=' ? 3 : 2;
      }
      type = t_binop;
      return d == '=' ? 2 : 1;
    default:
      type = t_bad;
      return 1;
  }
}

// The punctuators of one byte that no other byte may follow in a longer
// one, and their types (0 for any other byte).
struct SinglePunct {
  unsigned char type[256];
};
constexpr SinglePunct make_single_punct() {
  SinglePunct t{};
  const struct {
    char c;
    unsigned char type;
  } singles[] = {{'{', t_brace_l},   {'}', t_brace_r},   {'(', t_paren_l}, {')', t_paren_r},
                 {'[', t_bracket_l}, {']', t_bracket_r}, {';', t_semi},    {',', t_comma},
                 {':', t_colon},     {'~', t_prefix},    {'@', t_prefix}};
  for (const auto& s : singles)
    t.type[static_cast<unsigned char>(s.c)] = s.type;
  return t;
}
constexpr SinglePunct kSinglePunct = make_single_punct();
static_assert(t_start == 0, "0 is no punctuator's type");

// Queues the punctuator at text[i], all of it in the window, whole;
// returns where it ends.
[[gnu::always_inline]] inline size_t take_punctuator(ScriptLexer& lx, TokenQueue& q,
                                                     const unsigned char* text, size_t i,
                                                     size_t n) {
  unsigned char type = kSinglePunct.type[text[i]];
  const size_t len = type != 0 ? 1 : punctuator(text + i, n - i, type);
  Token& slot = queue_next(q);
  whole_token(lx.b, slot, TokenKind::punct, lx.pending, text + i, len, text + n);
  push_token(lx, q, slot, type);
  return i + len;
}

// The length of the number at text[0, n).
size_t number_length(const unsigned char* s, size_t n) {
  size_t i = 0;
  if (n >= 2 && s[0] == '0' && (s[1] | 0x20) != 'e' && is_name_byte(s[1]) && !is_digit(s[1]) &&
      s[1] != '_' && s[1] != 'n') {
    i = 2;  // 0x, 0o, 0b
    while (i < n && (is_name_byte(s[i])))
      ++i;
    return i;
  }
  while (i < n && (is_digit(s[i]) || s[i] == '_'))
    ++i;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && (is_digit(s[i]) || s[i] == '_'))
      ++i;
  }
  if (i < n && (s[i] | 0x20) == 'e') {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < n && is_digit(s[j])) {
      i = j;
      while (i < n && (is_digit(s[i]) || s[i] == '_'))
        ++i;
    }
  }
  return i;  // what name bytes follow ("n" of a BigInt) the caller takes
}

}  // namespace

void start_script_lexer(ScriptLexer& lx) {
  lx = ScriptLexer{};
  lx.context[0] = b_stat;
  lx.b.script = true;
}

size_t lex_script(ScriptLexer& lx, const unsigned char* text, size_t n, bool final, TokenQueue& q) {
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
    // White space and line breaks between tokens, all of a run at once (a
    // line break and the indentation after it most often).
    if (is_space(c)) {
      do {
        if (is_blank(text[i])) {
          lx.pending |= kSpaceBefore;
          size_t k = i + 1;
          while (k < n && is_blank(text[k]))
            ++k;
          b.offset += k - i;  // no line break among them
          i = k;
        } else {
          lx.pending |= kSpaceBefore | kBreakBefore;
          lx.line_start = true;
          skip_byte(b, text[i++]);
        }
      } while (i < n && is_space(text[i]));
      continue;
    }
    const unsigned char d = i + 1 < n ? text[i + 1] : 0;
    // Names, numbers and most punctuation first: the bytes that start
    // anything else are none of theirs.
    if (is_name_start(c) || (c == '#' && is_name_start(d))) {
      const size_t end = name_run(text, i + 1, n);
      if (end < n) {
        // All of it is here: one token at once.
        Token& slot = queue_next(q);
        whole_token(b, slot, TokenKind::name, lx.pending, text + i, end - i, text + n);
        i = end;
        push_name(lx, q, slot);
        continue;
      }
      begin(lx, TokenKind::name);
      take_byte(b, c);
      ++i;
      lx.mode = m_name;
      continue;
    }
    if (is_digit(c) || (c == '.' && is_digit(d))) {
      const size_t len = number_length(text + i, n - i);
      // A number that ends near the window's end (its "." or exponent may
      // follow) comes again whole, unless longer than any need be held.
      if (!final && i + len + 3 > n && len < kLongNumber) return i;
      // Most often all of it is here: one token at once.
      size_t end = i + len;
      if (end < n && is_name_byte(text[end]) && text[end] != '\\') end = name_run(text, end, n);
      if (end < n) {
        Token& slot = queue_next(q);
        whole_token(b, slot, TokenKind::number, lx.pending, text + i, end - i, text + n);
        i = end;
        push_token(lx, q, slot, t_num);
        continue;
      }
      begin(lx, TokenKind::number);
      take_span(b, text + i, len);
      i += len;
      if (i < n && is_name_byte(text[i]) && text[i] != '\\') {
        lx.mode = m_name;  // the rest of it, as far as it goes
        continue;
      }
      finish(lx, q, t_num);
      continue;
    }
    if (is_plain_punct(c)) {
      i = take_punctuator(lx, q, text, i, n);
      continue;
    }
    const bool html_open =
        !lx.module && c == '<' && d == '!' && i + 3 < n && text[i + 2] == '-' && text[i + 3] == '-';
    const bool html_close = !lx.module && c == '-' && d == '-' && i + 2 < n && text[i + 2] == '>' &&
                            (lx.line_start || !lx.started) && (lx.pending & kBreakBefore) != 0;
    const bool hashbang = b.offset == 0 && c == '#' && d == '!';
    if ((c == '/' && d == '/') || html_open || html_close || hashbang) {
      lx.pending |= kSpaceBefore;
      lx.mode = m_line_comment;
      continue;
    }
    if (c == '/' && d == '*') {
      lx.pending |= kSpaceBefore;
      skip_byte(b, text[i++]);
      skip_byte(b, text[i++]);
      lx.star = false;
      lx.mode = m_block_comment;
      continue;
    }
    if (c == '"' || c == '\'') {
      // A string all here with no escape nor line break in it: one token at
      // once (where its bytes are all quiet, nothing in it for the rules to
      // touch).
      size_t end = i + 1 + quiet_run(text + i + 1, n - i - 1);
      const bool quiet = end < n && text[end] == c;
      if (!quiet) end = string_run(text, end, n, c, c);
      if (end < n && text[end] == c) {
        Token& slot = queue_next(q);
        whole_token(b, slot, TokenKind::string, lx.pending, text + i, end + 1 - i, text + n);
        if (!quiet) slot.hazards = literal_hazards(text + i, end + 1 - i, true);
        i = end + 1;
        push_token(lx, q, slot, t_string);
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
    if (c == '`' || (c == '}' && top(lx) == b_tmpl)) {
      if (c == '}') {
        pop(lx);
      }
      begin(lx, TokenKind::template_part);
      take_literal_byte(b, c);
      ++i;
      lx.escaped = false;
      lx.mode = m_template;
      continue;
    }
    if (c == '/' && lx.expr_allowed) {
      begin(lx, TokenKind::regex);
      take_literal_byte(b, c);
      ++i;
      lx.escaped = false;
      lx.in_class = false;
      lx.mode = m_regex;
      continue;
    }
    i = take_punctuator(lx, q, text, i, n);
  }
}
