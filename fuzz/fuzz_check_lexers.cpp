// pare-check's lexers and comparison on any bytes. The first byte picks the
// kind and the size of the pieces the text comes in. Properties: a lexer
// gives the same tokens whatever pieces its text comes in (a token may run
// over any number of them), and a whole check of the text as a file ends
// with a verdict, never a crash.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "check/check_file.h"
#include "check/script_lexer.h"
#include "check/style_lexer.h"
#include "fuzz_support.h"

namespace {

TokenQueue whole;
TokenQueue pieces;

// Lexes text[0, n), `piece` bytes more at a time, into `q` (its tokens past
// the queue's room are dropped, counted in `seen`).
void lex_all(bool script, const unsigned char* text, size_t n, size_t piece, TokenQueue& q,
             std::vector<Token>& seen) {
  ScriptLexer js;
  StyleLexer css;
  start_script_lexer(js);
  start_style_lexer(css);
  q.head = q.count = 0;
  q.ended = false;
  size_t taken = 0;
  size_t given = 0;
  while (!q.ended) {
    given = given + piece < n ? given + piece : n;
    const bool final = given == n;
    const size_t k = script ? lex_script(js, text + taken, given - taken, final, q)
                            : lex_style(css, text + taken, given - taken, final, q);
    taken += k;
    for (size_t i = 0; i < q.count; ++i)
      seen.push_back(queue_at(q, i));
    queue_pop(q, q.count);
  }
  check(taken == n, "a lexer took all of its text");
}

bool same_tokens(const Token& a, const Token& b) {
  return same_text(a, b) && a.flags == b.flags && a.line == b.line && a.column == b.column &&
         a.hazards == b.hazards;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool script = (data[0] & 1) != 0;
  const size_t piece = 1 + (data[0] >> 1);
  const unsigned char* text = data + 1;
  const size_t n = size - 1;
  std::vector<Token> a;
  std::vector<Token> b;
  lex_all(script, text, n, n + 1, whole, a);
  lex_all(script, text, n, piece, pieces, b);
  check(a.size() == b.size(), "as many tokens in pieces as whole");
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    check(same_tokens(a[i], b[i]), "the same tokens in pieces as whole");
  }

  static Checker* checker = make_checker();
  const int fd = memory_file(text, n);
  PlaceSink sink;
  sink.fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  sink.name = script ? "fuzz.js" : "fuzz.css";
  check(check_open_file(*checker, fd, script ? FileKind::js : FileKind::css, sink) == 0,
        "a file in memory reads");
  flush_places(sink);
  ::close(sink.fd);
  ::close(fd);
  return 0;
}
