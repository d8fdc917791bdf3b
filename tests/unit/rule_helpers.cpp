/*
 * Feeds whole strings through the streaming rules and passes and gathers what they emit into a
 * string. Each wrapper starts from a fresh state, runs the rule or chunk function, then appends
 * what the finish call writes for bytes still pending at the end of input. The pass wrappers take
 * their chunks from cut_into_chunks and carry one state across them, so a marker split by a cut is
 * still seen as one text. The remaining helpers make random input, print bytes legibly, choose
 * implementations and convert line ends by hand.
 */
#include "unit/rule_helpers.h"

#include <algorithm>
#include <vector>

#include "rules/passes.h"

namespace {

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// n is the count a rule returned and must not exceed v.size(). Passing it explicitly keeps NUL
// bytes in the result.
std::string to_string(const std::vector<unsigned char>& v, size_t n) {
  return std::string(reinterpret_cast<const char*>(v.data()), n);
}

}  // namespace

std::string strip_text(std::string_view text, FileKind kind) {
  LineCommentState state;
  std::vector<unsigned char> out(text.size() + 8);
  size_t n = strip_line_comment(state, bytes(text), text.size(), out.data(), kind);
  n += finish_line_comment(state, out.data() + n, kind);
  return to_string(out, n);
}

std::string remove_comments_text(std::string_view text) {
  BlockCommentState state;
  std::vector<unsigned char> out(text.size() + 8);
  size_t n = remove_block_comments(state, bytes(text), text.size(), out.data());
  n += finish_block_comments(state, out.data() + n);
  return to_string(out, n);
}

std::string compact_spaces_text(std::string_view text, FileKind kind) {
  CollapseState collapse;
  TightenState tighten;
  std::vector<unsigned char> mid(text.size() + 8);
  std::vector<unsigned char> out(text.size() + 8);
  // m, not mid.size(), bounds the second rule, since the rest of mid is unused room. Only the
  // tightening rule has a finish call here.
  const size_t m = collapse_spaces(collapse, bytes(text), text.size(), mid.data());
  size_t n = tighten_punctuation(tighten, mid.data(), m, out.data(), kind);
  n += finish_tighten_punctuation(tighten, out.data() + n);
  return to_string(out, n);
}

// The views point into `text`, which must outlive them. The limit must be at least 2: with 1, n
// stays 0 and the loop never advances. With limit 3, "ab\ncd" becomes "ab", "\n", "cd".
std::vector<std::string_view> cut_into_chunks(std::string_view text, size_t limit) {
  std::vector<std::string_view> chunks;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t n = 0;
    while (pos + n < text.size() && n < limit - 1) {
      if (text[pos + n++] == '\n') break;
    }
    chunks.push_back(text.substr(pos, n));
    pos += n;
  }
  return chunks;
}

std::string pass_one_text(std::string_view text, FileKind kind, size_t limit,
                          const Implementation& impl) {
  PassOneState state;
  std::string result;
  std::vector<unsigned char> out(limit + kPassOneSlack);
  for (std::string_view chunk : cut_into_chunks(text, limit)) {
    // The chunk function runs before to_string's body, so `out` is already filled when it is
    // copied. The next chunk overwrites it.
    result += to_string(
        out, impl.pass_one_chunk(state, bytes(chunk), chunk.size(), out.data(), kind, false));
  }
  result += to_string(out, finish_pass_one(state, out.data(), kind));
  return result;
}

std::string pass_two_text(std::string_view text, FileKind kind, size_t limit,
                          const Implementation& impl) {
  PassTwoState state;
  std::string result;
  std::vector<unsigned char> a(limit + kPassTwoSlack);
  std::vector<unsigned char> b(limit + kPassTwoSlack);
  for (std::string_view chunk : cut_into_chunks(text, limit)) {
    // The pass works on `a` as both input and output, with `b` as the second buffer, so the
    // read-only chunk has to be copied in first.
    std::copy(chunk.begin(), chunk.end(), a.begin());
    result +=
        to_string(a, impl.pass_two_chunk(state, a.data(), chunk.size(), b.data(), a.data(), kind));
  }
  result += to_string(a, finish_pass_two(state, b.data(), a.data(), kind));
  return result;
}

std::string random_text(std::mt19937& rng, size_t len, const std::vector<std::string>& pieces,
                        const std::vector<ByteRun>& runs, unsigned piece_weight) {
  // The total must not be 0, because the roll is taken modulo it.
  unsigned total = piece_weight;
  for (const ByteRun& run : runs)
    total += run.weight;
  std::string text;
  while (text.size() < len) {
    unsigned roll = static_cast<unsigned>(rng() % total);
    const ByteRun* pick = nullptr;
    // Each run takes a slice of the roll as wide as its weight, and what is left over means a
    // piece. With run weights 2 and 3 and piece_weight 1, rolls 0-1 pick the first run, 2-4 the
    // second and 5 a piece.
    for (const ByteRun& run : runs) {
      if (roll < run.weight) {
        pick = &run;
        break;
      }
      roll -= run.weight;
    }
    if (pick == nullptr) {
      // The piece goes in whole, so the text may end up longer than `len`.
      text += pieces[rng() % pieces.size()];
      continue;
    }
    // The letter is drawn once per run, so the whole run repeats it. A NUL can only come from
    // `pieces`.
    const char byte = pick->byte != 0 ? pick->byte : static_cast<char>('a' + rng() % 26);
    text.append(1 + rng() % pick->max_len, byte);
  }
  return text;
}

std::string escaped(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Taking each byte as unsigned keeps both hex digits in range: 0x80 gives indexes 8 and 0, shown
  // as \x80.
  for (unsigned char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 32 || c >= 127) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::vector<const Implementation*> implementations(bool fast_only) {
  std::vector<const Implementation*> list;
  for (const Implementation* impl : supported_implementations()) {
    // Speed is judged by takes_plain_text, and the order of the supported list is kept. With no
    // fast implementation the result is empty, and a loop over it checks nothing.
    if (!(fast_only && !impl->takes_plain_text)) list.push_back(impl);
  }
  return list;
}

std::string read_as_text(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1a') break;
    // Only the CR directly before a LF is dropped: "\r\r\n" becomes "\r\n", and a CR at the very
    // end stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

std::string write_as_text(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    // A CR already before the LF is not taken into account, so "\r\n" goes out as "\r\r\n", which
    // read_as_text turns back into "\r\n".
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}
