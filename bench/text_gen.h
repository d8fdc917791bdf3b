#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/file_kind.h"

// Realistic style-sheet or script text for the benchmarks: hand-written
// looking code with tab and space indentation, CR LF and LF line ends,
// comments of every kind the rules care about ("//", "/* */", "/*! */",
// multi-line blocks, URLs whose "//" is kept), and long minified lines as
// bundlers write them, some longer than one chunk.
struct TextGenerator {
  FileKind kind = FileKind::css;
  uint64_t state = 0;  // random state: the same seed gives the same text
};

TextGenerator make_text_generator(FileKind kind, uint64_t seed);

// Appends one piece of text (a rule, a function, a comment or a long line;
// from a few bytes to about 100 KB) to `out`.
void append_piece(TextGenerator& gen, std::string& out);

// Text of exactly `size` bytes.
std::string generate_text(FileKind kind, size_t size, uint64_t seed);
