/*
 * Drives the chunked rules over whole strings so that a test can compare plain results. Each text
 * helper starts from a fresh state, hands over the text in one piece or in the reader's chunks,
 * then calls the matching finish function and puts its bytes behind the rest. Without that last
 * call, whatever the state still holds at the end of the input would be lost.
 */
#include "support/rule_helpers.h"

#include <algorithm>
#include <vector>

#include "rules/passes.h"
#include "support/chunks.h"

namespace {

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string to_string(const std::vector<unsigned char>& v, size_t n) {
  return std::string(reinterpret_cast<const char*>(v.data()), n);
}

}  // namespace

std::string strip_line_comment_text(std::string_view text, FileKind kind) {
  LineCommentState state;
  std::vector<unsigned char> out(text.size() + 8);
  size_t n = strip_line_comment(state, bytes(text), text.size(), out.data(), kind);
  // Written from out + n on, since the rule's own output fills the first n bytes.
  n += finish_line_comment(state, out.data() + n, kind);
  return to_string(out, n);
}

std::string remove_block_comments_text(std::string_view text) {
  BlockCommentState state;
  std::vector<unsigned char> out(text.size() + 8);
  size_t n = remove_block_comments(state, bytes(text), text.size(), out.data());
  n += finish_block_comments(state, out.data() + n);
  return to_string(out, n);
}

std::string apply_space_rules_text(std::string_view text, FileKind kind) {
  CollapseState collapse;
  TightenState tighten;
  std::vector<unsigned char> mid(text.size() + 8);
  std::vector<unsigned char> out(text.size() + 8);
  const size_t m = collapse_spaces(collapse, bytes(text), text.size(), mid.data());
  // Collapsing may have shortened the text, so only the first m bytes of `mid` count.
  size_t n = tighten_punctuation(tighten, mid.data(), m, out.data(), kind);
  n += finish_tighten_punctuation(tighten, out.data() + n);
  return to_string(out, n);
}

std::string pass_one_text(std::string_view text, FileKind kind, size_t limit,
                          const Implementation& impl) {
  PassOneState state;
  std::string result;
  std::vector<unsigned char> out(limit + kPassOneSlack);
  for (std::string_view chunk : cut_like_reader(text, limit)) {
    // to_string takes `out` by reference and so reads it after the chunk call has filled it. The
    // next chunk overwrites the buffer, hence the copy into `result` each time.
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
  for (std::string_view chunk : cut_like_reader(text, limit)) {
    // The pass gets `a` both as its input and as the buffer its result is read from, so the chunk
    // is copied in first. No chunk may outgrow `a`, which is sized from `limit`.
    std::copy(chunk.begin(), chunk.end(), a.begin());
    result +=
        to_string(a, impl.pass_two_chunk(state, a.data(), chunk.size(), b.data(), a.data(), kind));
  }
  result += to_string(a, finish_pass_two(state, b.data(), a.data(), kind));
  return result;
}

std::string escaped(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that a byte from 0x80 up gives a table index of 8 to 15 below, not a negative
  // one: 0xe9 splits into 14 and 9 and shows as \xe9.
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
    // `fast_only` drops whatever does not take plain text; the order of the list is kept.
    if (!(fast_only && !impl->takes_plain_text)) list.push_back(impl);
  }
  return list;
}
