// pare-check's verdict on small texts, each line exactly as printed. Every
// verdict here was taken from parsers (esbuild for scripts, lightningcss for
// style sheets) run on the text and on what pare makes of it: a row that
// reports nothing is one whose meaning they found kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "check/check_file.h"
#include "check/script_lexer.h"
#include "check/style_lexer.h"
#include "check/token_builder.h"
#include "support/memory_files.h"

namespace {

struct Case {
  const char* text;
  const char* lines;  // what pare-check prints for the file "x.js" or "x.css"
};

struct CheckerDeleter {
  void operator()(Checker* c) const { free_checker(c); }
};

// What pare-check prints for `text` in a file of this kind.
std::string places(Checker& checker, FileKind kind, const std::string& text) {
  const int in = memory_file("input", text);
  const int out = memory_file("places");
  PlaceSink sink;
  sink.fd = out;
  sink.name = kind == FileKind::js ? "x.js" : "x.css";
  EXPECT_EQ(check_open_file(checker, in, kind, sink), 0);
  flush_places(sink);
  ::lseek(out, 0, SEEK_SET);
  std::string got = file_bytes(out);
  ::close(in);
  ::close(out);
  return got;
}

void run_table(FileKind kind, const Case* cases, size_t count) {
  std::unique_ptr<Checker, CheckerDeleter> checker(make_checker());
  ASSERT_NE(checker, nullptr);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(places(*checker, kind, cases[i].text), cases[i].lines);
  }
}

TEST(Places, Scripts) {
  static const Case cases[] = {
      // Kept: a protected scheme, division, a slash in a class, a real line
      // comment, a colon of a conditional, lines a call or an operator goes
      // on from, a template whose text pare leaves alone, do-while's end.
      {"s = 'http://x';\n", ""},
      {"x = a / b / c;\n", ""},
      {"r = /[/]/;\n", ""},
      {"a = 1; // note\nb = 2;\n", ""},
      {"x = a ? b : c;\n", ""},
      {"x = a\n/b/g;\n", ""},
      {"a = b\n(c);\n", ""},
      {"var g = 1\n[1].map(f);\n", ""},
      {"x = a\n-b;\n", ""},
      {"a = b\n`c`;\n", ""},
      {"s = `a${b}c`;\n", ""},
      {"do {} while (a)\nb();\n", ""},
      {"x = {a: 1}\n/a/g.test(b);\n", ""},
      {"function a() {\n}\nfunction b() {\n}\n", ""},
      {"/* c */\nfunction a() {}\nb();\n", ""},
      {"if (a) {\n}\nfunction b() {}\n", ""},
      // Changed: literals, and line breaks that end statements.
      {"s = \"a  b\";\n", "x.js:1:5: a space inside a string would go: \"a  b\"\n"},
      {"r = /^\\/\\//;\nx = 1;\n",
       "x.js:1:5: `//` inside a regular expression would cut the rest of the line: /^\\/\\//\n"},
      {"s = 'a//b';\nx = 1;\n",
       "x.js:1:5: `//` inside a string would cut the rest of the line: 'a//b'\n"},
      {"s = 'a, */*';\nx = 1; /* c */\ny = 2;\n",
       "x.js:1:5: `/*` inside a string would open a comment: 'a, */*'\n"},
      {"t = `a\nb`;\n", "x.js:1:5: a line break inside a template literal would go: `a\\nb`\n"},
      {"s = `a${ `b  c` }d`;\n", "x.js:1:10: a space inside a template literal would go: `b  c`\n"},
      {"if (a) /x  y/.test(b);\n",
       "x.js:1:8: a space inside a regular expression would go: /x  y/\n"},
      {"if (a) {}\n/a  b/g.test(c);\n",
       "x.js:2:1: a space inside a regular expression would go: /a  b/g\n"},
      {"function f() {\n  return\n  1;\n}\n",
       "x.js:3:3: a line break that ends a statement would go: `return` then `1`\n"},
      {"for (;;) {\n  break\n  lbl;\n}\n",
       "x.js:3:3: a line break that ends a statement would go: `break` then `lbl`\n"},
      {"var f = function(){}\nwindow.L = 1;\n",
       "x.js:2:1: a line break that ends a statement would go: `}` then `window`\n"},
      {"a\n++b\n", "x.js:2:1: a line break that ends a statement would go: `a` then `++`\n"},
      {"var a = function () {\n}\nfunction b() {\n}\n",
       "x.js:3:1: a line break that ends a statement would go: `}` then `function`\n"},
  };
  run_table(FileKind::js, cases, std::size(cases));
}

TEST(Places, StyleSheets) {
  static const Case cases[] = {
      // Kept: spaces that separate nothing, a child combinator, a scheme,
      // calc's operators, a media query's feature, a layout string.
      {"a{margin: 0 auto}\n", ""},
      {"a{width:calc(100% - 2em)}\n", ""},
      {"@media screen and (max-width : 10px){a{b:c}}\n", ""},
      {"a , b{c:d}\n", ""},
      {"a{background:url(http://h/x.png)}\n", ""},
      {".a/**/.b{}\n", ""},
      {".a > :hover{color:red}\n", ""},
      {".g{grid-template-areas:\"a  b\"}\n", ""},
      // Changed.
      {".a :hover{color:red}\n",
       "x.css:1:4: the space before `:` in a selector would go: `.a :hover` becomes `.a:hover`\n"},
      {"a{b:c}\n.d :is(.e :f){g:h}\n",
       "x.css:2:4: the space before `:` in a selector would go: `.d :is(` becomes `.d:is(`\n"
       "x.css:2:11: the space before `:` in a selector would go: `.e :f` becomes `.e:f`\n"},
      {"a{background:url(//h/x.png)}\nb{c:d}\n",
       "x.css:1:14: `//` inside `url()` would cut the rest of the line: url(//h/x.png)\n"},
      {"a{content:\"x  y\"}\n", "x.css:1:11: a space inside a string would go: \"x  y\"\n"},
      {"a{margin:1px/**/2px}\n",
       "x.css:1:10: the code would change here: `1px` becomes `1px2px`\n"},
      {"@media screen and/**/(max-width:10px){a{b:c}}\n",
       "x.css:1:15: the code would change here: `and` becomes `and(`\n"},
  };
  run_table(FileKind::css, cases, std::size(cases));
}

// Many places of one cause: five lines, the rest counted; text that does not
// lex (NUL bytes, an unclosed string) gets a verdict, never silence.
TEST(Places, ManyAndUnsure) {
  std::unique_ptr<Checker, CheckerDeleter> checker(make_checker());
  ASSERT_NE(checker, nullptr);
  std::string text;
  for (int i = 0; i < 7; ++i)
    text += "s = 'a  b';\n";
  PlaceSink sink;
  const int in = memory_file("input", text);
  const int out = memory_file("places");
  sink.fd = out;
  sink.name = "x.js";
  ASSERT_EQ(check_open_file(*checker, in, FileKind::js, sink), 0);
  EXPECT_EQ(sink.places, 7u);
  EXPECT_EQ(sink.more, 2u);
  ::close(in);
  ::close(out);
  EXPECT_EQ(places(*checker, FileKind::js, "s = 'abc\n"),
            "x.js:1:5: cannot tell whether `'abc` is complete or valid here: check by hand\n");
  EXPECT_EQ(places(*checker, FileKind::js, std::string(3, '\0')),
            "x.js:1:1: cannot tell whether `\\000` is complete or valid here: check by hand\n"
            "x.js:1:2: cannot tell whether `\\000` is complete or valid here: check by hand\n"
            "x.js:1:3: cannot tell whether `\\000` is complete or valid here: check by hand\n");
  EXPECT_EQ(places(*checker, FileKind::css, std::string(3, '\0')), "");
}

// A file long enough for each side's lexer to run on its own thread, with
// places, runs in step and stretches where the two streams part (a cut line
// turns the rest of a script's line into a comment), reports exactly what
// one thread reports, on two, three and four.
TEST(Places, SameOnEveryThreadCount) {
  struct Row {
    FileKind kind;
    const char* unit;
  };
  static const Row rows[] = {
      {FileKind::js,
       "function f(a, b) {\n  s = 'a  b';\n  r = /\\/\\//;\n  x = a / b / c;\n"
       "  return a\n  + b;\n}\nlet t = `x\n  y ${f(1, 2)} z`;\n"},
      {FileKind::css,
       ".a :hover {\n  margin: 0 auto;\n  content: \"x  y\";\n}\n"
       "@media screen and (max-width: 10px) {\n  .b > .c { width: calc(1px + 2px); }\n}\n"},
  };
  for (const Row& row : rows) {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
      text += row.unit;
      if (i % 997 == 0) text += "}}{{ \" unclosed\n";
    }
    std::unique_ptr<Checker, CheckerDeleter> one(make_checker(1));
    ASSERT_NE(one, nullptr);
    const std::string by_one = places(*one, row.kind, text);
    EXPECT_NE(by_one.find("would go"), std::string::npos) << by_one;
    for (unsigned threads = 2; threads <= kMostThreads; ++threads) {
      std::unique_ptr<Checker, CheckerDeleter> more(make_checker(threads));
      ASSERT_NE(more, nullptr);
      EXPECT_EQ(places(*more, row.kind, text), by_one);
      // A checker goes on to its next file as it was.
      EXPECT_EQ(places(*more, row.kind, text), by_one);
    }
  }
}

}  // namespace

namespace {

// The tokens of `text`, given to the lexer `piece` bytes more at a time.
std::string lex_in_pieces(bool script, const std::string& text, size_t piece) {
  auto q = std::make_unique<TokenQueue>();
  auto js = std::make_unique<ScriptLexer>();
  auto css = std::make_unique<StyleLexer>();
  start_script_lexer(*js);
  start_style_lexer(*css);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::string got;
  size_t taken = 0;
  size_t given = 0;
  while (!q->ended) {
    given = given + piece < text.size() ? given + piece : text.size();
    const bool final = given == text.size();
    taken += script ? lex_script(*js, p + taken, given - taken, final, *q)
                    : lex_style(*css, p + taken, given - taken, final, *q);
    for (size_t i = 0; i < q->count; ++i) {
      const Token& t = queue_at(*q, i);
      got += std::to_string(t.line) + ":" + std::to_string(t.column) + ":" +
             std::to_string(t.length) + ":" + std::to_string(static_cast<int>(t.kind)) + ":" +
             std::to_string(t.flags) + ":" + std::to_string(t.hazards) + ":" +
             std::to_string(t.digest) + " ";
    }
    queue_pop(*q, q->count);
  }
  return got;
}

// A token may run over any number of windows: the tokens are the same
// whatever pieces the text comes in, down to their digests (made at once
// for a token all in the window, eight bytes at a time as pieces come
// otherwise). The texts are the fuzzer's finds (a number cut at a piece's
// end, its "." just past it), a token of each kind, and names and literals
// longer than a digest's word and an excerpt, whose quiet runs stop at
// what the rules or the lexer look at; names a letter longer than a keyword
// its hash may land on (the fuzzer's find, a read past the keyword).
// The quiet bytes are told by a table a byte at a time and by vectors
// sixteen at a time: both must stop at the same bytes, wherever in a run
// of sixteen the byte stands.
TEST(Lexers, QuietRunsStopWhereTheTableSays) {
  for (unsigned c = 0; c < 256; ++c) {
    for (size_t at : {0u, 9u, 15u, 20u}) {
      unsigned char text[32];
      std::memset(text, 'a', sizeof text);
      text[at] = static_cast<unsigned char>(c);
      const size_t want = kQuietBytes.of[c] ? sizeof text : at;
      EXPECT_EQ(quiet_run(text, sizeof text), want) << "byte " << c << " at " << at;
    }
  }
}

// A literal's hazards are told a byte at a time, and for a longer span
// sixteen bytes at a time, each beside the byte before it: both must find
// the same for any byte beside any byte the rules look at, wherever the
// pair stands (beside the byte before the span, inside a step, across two
// steps, across the last step and the bytes after it).
TEST(Lexers, HazardsSameSixteenAtATime) {
  const std::string looked_at(" \t\n\r\f/*{}():;=<>,'\"`\\a\0\x80", 24);
  for (const bool script : {true, false}) {
    for (unsigned c = 0; c < 256; ++c) {
      for (const char other : looked_at) {
        for (const bool first : {true, false}) {
          for (const size_t at : {0u, 15u, 16u, 32u, 38u}) {
            unsigned char text[40];
            std::memset(text, 'a', sizeof text);
            text[at] = static_cast<unsigned char>(first ? c : static_cast<unsigned char>(other));
            text[at + 1] =
                static_cast<unsigned char>(first ? static_cast<unsigned char>(other) : c);
            TokenBuilder bytes;
            bytes.script = script;
            begin_token(bytes, TokenKind::string, 0);
            for (const unsigned char x : text)
              take_literal_byte(bytes, x);
            TokenBuilder span;
            span.script = script;
            begin_token(span, TokenKind::string, 0);
            take_literal_byte(span, text[0]);
            take_literal_span(span, text + 1, sizeof text - 1);
            ASSERT_EQ(span.token.hazards, bytes.token.hazards)
                << "bytes " << unsigned{text[at]} << ", " << unsigned{text[at + 1]} << " at " << at
                << (script ? " in a script" : " in a style sheet");
          }
        }
      }
    }
  }
}

TEST(Lexers, SameTokensInAnyPieces) {
  const std::string digits(80, '8');
  const std::string name(61, 'n');
  const struct {
    bool script;
    std::string text;
  } cases[] = {
      {false, "\r" + digits + ".8888 a:hover{b:url(x  y)} /* c */ \"s\\\r\nt\" @m \\61 b"},
      {true, "0\xff\x89lll" + digits + " x = " + digits + ".5e+3; y = /[/]/g.test(`a${b}c`)"},
      {true, "a = b\n/c/d; // e\nf /* g\n*/ h <!-- i\n--> j\n'k\\\nl'"},
      {true, "sets = ifs + lets; " + name + " = 'see http://a.b//c  d' + `x ${" + name +
                 "}y{ }`; #" + name + " 0x" + name},
      {false, "." + name + ":hover{" + name + ":url(http://a//b) '" + name + "  x' -" + name + "(" +
                  digits + name + ")}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string whole = lex_in_pieces(c.script, c.text, c.text.size());
    for (size_t piece = 1; piece <= 9; ++piece) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(lex_in_pieces(c.script, c.text, piece), whole);
    }
  }
}

}  // namespace
