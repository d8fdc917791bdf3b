/*
 * Builds pseudo-random style sheets or scripts by appending whole pieces of code until the wanted
 * size is reached. For each piece a layout is drawn first, then a roll from 0 to 99 selects its
 * form, and small helpers fill that in from fixed lists of words, values and notes. All randomness
 * comes from the one state in the generator, which each draw advances. Adding, dropping or
 * reordering a draw therefore changes the text that follows it, and with it the input being
 * measured.
 */
#include "bench/text_gen.h"

#include <initializer_list>
#include <string_view>

namespace {

// splitmix64: small, fast and the same everywhere.
uint64_t next(TextGenerator& g) {
  // The step is odd, so the state runs through all 2^64 values before repeating, and a seed of 0
  // works as well as another.
  uint64_t z = (g.state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Gives 0 to n - 1; n must not be 0, as the remainder would then be undefined.
size_t below(TextGenerator& g, size_t n) {
  return static_cast<size_t>(next(g) % n);
}

bool chance(TextGenerator& g, unsigned percent) {
  return below(g, 100) < percent;
}

// The list must not be empty. The returned view outlives the list because its characters are
// string literals here; a temporary string among the items would leave it dangling.
std::string_view pick(TextGenerator& g, std::initializer_list<std::string_view> items) {
  return items.begin()[below(g, items.size())];
}

// How one piece is laid out: its indentation and line end.
struct Style {
  std::string_view indent;
  std::string_view eol;
};

Style pick_style(TextGenerator& g) {
  // Braces evaluate left to right, so the indentation is drawn before the line end. As the choice
  // is made per piece, one text mixes CR LF and LF lines.
  return {pick(g, {"\t", "  ", "    "}), chance(g, 60) ? "\r\n" : "\n"};
}

void line(std::string& out, const Style& s, int depth, std::string_view text) {
  for (int i = 0; i < depth; ++i)
    out += s.indent;
  out += text;
  out += s.eol;
}

std::string_view word(TextGenerator& g) {
  return pick(g, {"nav", "item", "header", "btn", "card", "grid", "cell", "active", "title",
                  "footer", "modal", "list", "icon", "form", "input", "menu", "link", "panel"});
}

// Notes also go inside block comments, so none may contain a comment end or a line break.
std::string_view note(TextGenerator& g) {
  return pick(g, {"keep in sync with the theme", "TODO: remove after the redesign",
                  "see http://example.com/docs/layout", "fallback for old browsers",
                  "1px = 1/16 rem", "do not change: used by the print sheet", "* important *"});
}

// A comment at the end of a line: a line comment, or a block comment.
void append_comment(TextGenerator& g, std::string& text) {
  const bool block = chance(g, 30);
  // The opening of a line comment costs a draw, that of a block comment none.
  text += block ? " /* " : pick(g, {" // ", "\t// "});
  text += note(g);
  if (block) text += " */";
}

// ---- style sheets ----

std::string css_selector(TextGenerator& g) {
  std::string s;
  const size_t parts = 1 + below(g, 3);
  for (size_t i = 0; i < parts; ++i) {
    if (i > 0) s += pick(g, {" ", " > ", " + ", " ~ "});
    // An item listed twice is twice as likely: half the names get a dot, a quarter a hash and a
    // quarter no prefix.
    s += pick(g, {".", "#", ".", ""});
    s += word(g);
    if (chance(g, 30)) s += pick(g, {":hover", ":focus", "::before", ":nth-child(2n+1)"});
  }
  return s;
}

std::string css_declaration(TextGenerator& g, bool comments) {
  std::string d(pick(g, {"color", "margin", "padding", "background", "font", "width", "border",
                         "display", "transition", "box-shadow"}));
  d += pick(g, {": ", " : ", ":", ":\t"});
  // Several values hold "//" inside url(), which must not be mistaken for the start of a line
  // comment.
  d += pick(g, {"#c00", "0 auto", "1em 2em", "url(http://cdn.example.com/a.png) no-repeat",
                "url(https://example.com/img/b.svg)", "calc(100% - 2em)", "block",
                "12px/1.5 \"Helvetica Neue\", Arial, sans-serif", "rgba(0, 0, 0, .5)",
                "opacity .2s ease-in-out", "1px solid #ddd", "url(//cdn.example.com/x.png)"});
  d += pick(g, {";", " ;", ";", ";"});
  // Without comments the chance is not drawn at all. One-line text needs this, since a line
  // comment would swallow all the code after it.
  if (comments && chance(g, 12)) append_comment(g, d);
  return d;
}

void css_rule(TextGenerator& g, std::string& out, const Style& s, int depth) {
  std::string head = css_selector(g);
  if (chance(g, 40)) {
    head += pick(g, {", ", " , ", ",\t"});
    head += css_selector(g);
  }
  head += pick(g, {" {", "{", "  {"});
  line(out, s, depth, head);
  const size_t n = 1 + below(g, 7);
  for (size_t i = 0; i < n; ++i)
    line(out, s, depth + 1, css_declaration(g, true));
  line(out, s, depth, "}");
  if (chance(g, 50)) out += s.eol;
}

// Size is tested between rules, so the result ends with a complete rule and usually runs somewhat
// over. It has no line breaks, but keeps the spaces and tabs that declarations draw.
std::string minified_css(TextGenerator& g, size_t size) {
  std::string text;
  while (text.size() < size) {
    text += css_selector(g);
    text += '{';
    const size_t n = 1 + below(g, 4);
    for (size_t i = 0; i < n; ++i) {
      text += css_declaration(g, false);
    }
    text += '}';
  }
  return text;
}

void css_piece(TextGenerator& g, std::string& out) {
  const Style s = pick_style(g);
  const size_t roll = below(g, 100);
  if (roll < 55) {
    css_rule(g, out, s, 0);
  } else if (roll < 65) {
    line(out, s, 0, "@media (max-width: 600px) {");
    // Counting down draws the number of rules once; a draw in the loop condition would be repeated
    // on each turn.
    for (size_t i = 1 + below(g, 3); i > 0; --i)
      css_rule(g, out, s, 1);
    line(out, s, 0, "}");
  } else if (roll < 75) {
    line(out, s, 0, std::string("/* ---- ") + std::string(word(g)) + " ---- */");
  } else if (roll < 82) {
    line(out, s, 0, "/*");
    line(out, s, 0, std::string(" * ") + std::string(note(g)));
    line(out, s, 0, " * layout, spacing and colours of the " + std::string(word(g)));
    line(out, s, 0, " */");
  } else if (roll < 90) {
    line(out, s, 0, std::string("// ") + std::string(note(g)));
  } else if (roll < 92) {
    line(out, s, 0, "/*! theme 1.2 | MIT licence | https://example.com/licence */");
  } else if (roll < 93) {
    line(out, s, 0, "/*!");
    line(out, s, 0, " * theme 1.2, (c) the authors");
    line(out, s, 0, " */");
  } else if (roll < 97 || !chance(g, 4)) {
    // The second chance is drawn just for rolls of 97 and up, so a very long line comes from 3% of
    // 4%, about one piece in 830.
    line(out, s, 0, minified_css(g, 500 + below(g, 4000)));
  } else {
    // A bundler's output: one line, sometimes longer than a chunk.
    line(out, s, 0, minified_css(g, 8000 + below(g, 100000)));
  }
}

// ---- scripts ----

std::string js_expression(TextGenerator& g) {
  std::string e(word(g));
  e += pick(g, {" + ", " - ", " * ", " < ", " > ", " === ", " && ", "+"});
  // Some operands are strings holding "//" or two spaces in a row, so comment and space
  // look-alikes turn up inside quotes.
  e += pick(g, {"1", "n", "this.count", "'http://example.com/api/v1'", "\"a  b\"", "opts.limit",
                "(a, b)", "[0]", "Math.max(x, y)"});
  return e;
}

std::string js_statement(TextGenerator& g) {
  std::string st;
  switch (below(g, 6)) {
    case 0:
      st = std::string("var ") + std::string(word(g)) + " = " + js_expression(g) + ";";
      break;
    case 1:
      st = std::string(word(g)) + "." + std::string(word(g)) + "(" + js_expression(g) + ", " +
           std::string(word(g)) + ");";
      break;
    case 2:
      st = "return " + js_expression(g) + ";";
      break;
    case 3:
      st = std::string(word(g)) + " += " + std::string(word(g)) + ".length;";
      break;
    case 4:
      st = "fetch('https://example.com/" + std::string(word(g)) + "').then(render);";
      break;
    default:
      st = "el.innerHTML = '<a href=\"http://example.com\">' + " + std::string(word(g)) +
           " + '</a>';";
  }
  if (chance(g, 15)) append_comment(g, st);
  return st;
}

// Nest limits the recursion while depth only sets the indentation. With nest 0 a block has at most
// 6 lines, with 1 at most 6 * (3 + 2 * 6) = 90, and with 2, as functions use it, at most 6 * (3 +
// 2 * 90) = 1098.
void js_block(TextGenerator& g, std::string& out, const Style& s, int depth, int nest) {
  const size_t n = 1 + below(g, 6);
  for (size_t i = 0; i < n; ++i) {
    if (nest > 0 && chance(g, 20)) {
      line(out, s, depth, "if (" + js_expression(g) + ") {");
      js_block(g, out, s, depth + 1, nest - 1);
      line(out, s, depth, "} else {");
      js_block(g, out, s, depth + 1, nest - 1);
      line(out, s, depth, "}");
    } else {
      line(out, s, depth, js_statement(g));
    }
  }
}

void js_function(TextGenerator& g, std::string& out, const Style& s) {
  if (chance(g, 50)) {
    line(out, s, 0, "/**");
    line(out, s, 0, std::string(" * ") + std::string(note(g)) + ".");
    line(out, s, 0, " * @param {number} a");
    line(out, s, 0, " * @returns {string}");
    line(out, s, 0, " */");
  }
  line(out, s, 0,
       "function " + std::string(word(g)) + "_" + std::string(word(g)) + "(a, b, opts) {");
  js_block(g, out, s, 1, 2);
  line(out, s, 0, "}");
  if (chance(g, 50)) out += s.eol;
}

std::string minified_js(TextGenerator& g, size_t size) {
  // The wrapper opened here is closed after the loop, and each item is balanced in itself, so the
  // line stays well formed wherever the size test stops it.
  std::string text = "!function(e,t){\"use strict\";";
  while (text.size() < size) {
    text += pick(g, {"var n=e.length,r=0;", "for(;r<n;r++)t[r]=e[r]*2;",
                     "function o(e){return e&&e.__esModule?e:{default:e}}",
                     "if(n>0&&t<n)return\"http://example.com/\"+e;",
                     "e.exports={a:1,b:[1,2,3],c:\"x  y\"};", "t=e?n:r;", "/*#__PURE__*/x=a/b/c;"});
  }
  text += "}(this,[]);";
  return text;
}

void js_piece(TextGenerator& g, std::string& out) {
  const Style s = pick_style(g);
  const size_t roll = below(g, 100);
  if (roll < 55) {
    js_function(g, out, s);
  } else if (roll < 65) {
    line(out, s, 0, "var config = {");
    for (size_t i = 1 + below(g, 6); i > 0; --i) {
      line(out, s, 1, std::string(word(g)) + " : " + js_expression(g) + ",");
    }
    line(out, s, 0, "};");
  } else if (roll < 78) {
    line(out, s, 0, std::string("// ") + std::string(note(g)));
  } else if (roll < 82) {
    line(out, s, 0, std::string("/* ") + std::string(note(g)) + " */");
  } else if (roll < 84) {
    // Scripts get their kept comment in one-line form; the multi-line form occurs in style sheets.
    line(out, s, 0, "/*! bundle 3.1.4 | MIT licence */");
  } else if (roll < 95 || !chance(g, 5)) {
    // Here a very long line needs a roll of 95 or more and then a 5% chance, about one piece in
    // 400.
    line(out, s, 0, minified_js(g, 500 + below(g, 4000)));
  } else {
    line(out, s, 0, minified_js(g, 8000 + below(g, 100000)));
  }
}

}  // namespace

TextGenerator make_text_generator(FileKind kind, uint64_t seed) {
  return {kind, seed};
}

void append_piece(TextGenerator& gen, std::string& out) {
  if (gen.kind == FileKind::js) {
    js_piece(gen, out);
  } else {
    css_piece(gen, out);
  }
}

std::string generate_text(FileKind kind, size_t size, uint64_t seed) {
  TextGenerator gen = make_text_generator(kind, seed);
  std::string text;
  while (text.size() < size)
    append_piece(gen, text);
  // The last piece may overshoot by a whole long line, so the cut can fall inside a comment or
  // string, or between CR and LF. A size of 0 gives empty text without drawing a piece.
  text.resize(size);
  return text;
}
