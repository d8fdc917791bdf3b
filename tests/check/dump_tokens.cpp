// Prints the tokens pare-check's lexer reads in a file, one line each:
// "LINE COLUMN LENGTH" (the column and length in bytes), for holding the
// lexers to public corpora (tests/lexer_corpora.sh).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "check/script_lexer.h"
#include "check/style_lexer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: dump_tokens FILE.css|FILE.js\n", stderr);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
    text.append(buffer, n);
  std::fclose(f);
  const size_t len = std::strlen(argv[1]);
  // The length test keeps the pointer inside the name. Any other ending, and a file called just
  // ".js", goes to the style lexer.
  const bool script = len > 3 && std::strcmp(argv[1] + len - 3, ".js") == 0;
  auto q = std::make_unique<TokenQueue>();
  auto js = std::make_unique<ScriptLexer>();
  auto css = std::make_unique<StyleLexer>();
  start_script_lexer(*js);
  start_style_lexer(*css);
  // Points into text's own buffer, so text must not change while the lexers run.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t taken = 0;
  // The lexer may need several calls to get through the text. Each call starts at the first byte
  // not yet taken, with true to say that no more text will follow, and the queue is emptied before
  // the next one. The loop stops only when the queue is marked ended.
  while (!q->ended) {
    taken += script ? lex_script(*js, p + taken, text.size() - taken, true, *q)
                    : lex_style(*css, p + taken, text.size() - taken, true, *q);
    for (size_t i = 0; i < q->count; ++i) {
      const Token& t = queue_at(*q, i);
      std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(t.line),
                  static_cast<unsigned long long>(t.column),
                  static_cast<unsigned long long>(t.length));
    }
    queue_pop(*q, q->count);
  }
  return 0;
}
