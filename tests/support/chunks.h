#pragma once

// Cutting a text into chunks, for the tests, the fuzz targets and the
// benchmarks alike. Header only, with nothing but the standard library, so
// that each of them can use it as it is.
#include <cstddef>
#include <string_view>
#include <vector>

// Length of the first chunk the reader delivers of text[0, len) with the
// given read limit: up to and including the first LF, at most limit - 1
// bytes (limit >= 2).
inline size_t reader_chunk_length(const unsigned char* text, size_t len, size_t limit) {
  size_t n = 0;
  while (n < len && n < limit - 1) {
    if (text[n++] == '\n') break;
  }
  return n;
}

inline size_t reader_chunk_length(std::string_view text, size_t limit) {
  return reader_chunk_length(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                             limit);
}

// Cuts `text` into pieces from the front: `next(rest)` gives the length of
// the next piece of what is left (more than is left takes it all; 0 gives an
// empty piece, and must not come forever). The cut positions may come from anywhere: the reader's
// rule, a list, random numbers, a fuzzer's bytes.
template <class Next>
std::vector<std::string_view> cut_text(std::string_view text, Next next) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const size_t n = next(text);
    pieces.push_back(text.substr(0, n));
    text.remove_prefix(n < text.size() ? n : text.size());
  }
  return pieces;
}

// The text cut the way the reader cuts it with the given read limit.
inline std::vector<std::string_view> cut_like_reader(std::string_view text, size_t limit) {
  return cut_text(text,
                  [limit](std::string_view rest) { return reader_chunk_length(rest, limit); });
}
