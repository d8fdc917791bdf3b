#include "unit/rule_helpers.h"

#include <vector>

#include "rules/passes.h"

namespace {

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string to_string(const std::vector<unsigned char>& v, size_t n) {
  return std::string(reinterpret_cast<const char*>(v.data()), n);
}

// Splits like read_chunk: at most limit - 1 bytes, ending early after a LF.
template <typename Fn>
void for_each_chunk(std::string_view text, size_t limit, Fn fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t n = 0;
    while (pos + n < text.size() && n < limit - 1) {
      if (text[pos + n++] == '\n') break;
    }
    fn(text.substr(pos, n));
    pos += n;
  }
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
  const size_t m = collapse_spaces(collapse, bytes(text), text.size(), mid.data());
  size_t n = tighten_punctuation(tighten, mid.data(), m, out.data(), kind);
  n += finish_tighten_punctuation(tighten, out.data() + n);
  return to_string(out, n);
}

std::string pass_one_text(std::string_view text, FileKind kind, size_t limit, ScanPath path) {
  PassOneState state;
  state.path = path;
  std::string result;
  std::vector<unsigned char> out(limit + kPassOneSlack);
  for_each_chunk(text, limit, [&](std::string_view chunk) {
    result += to_string(out, pass_one_chunk(state, bytes(chunk), chunk.size(), out.data(), kind));
  });
  result += to_string(out, finish_pass_one(state, out.data(), kind));
  return result;
}

std::string pass_two_text(std::string_view text, FileKind kind, size_t limit, ScanPath path) {
  PassTwoState state;
  state.path = path;
  std::string result;
  std::vector<unsigned char> a(limit + kPassTwoSlack);
  std::vector<unsigned char> b(limit + kPassTwoSlack);
  for_each_chunk(text, limit, [&](std::string_view chunk) {
    std::copy(chunk.begin(), chunk.end(), a.begin());
    result += to_string(a, pass_two_chunk(state, a.data(), chunk.size(), b.data(), a.data(), kind));
  });
  result += to_string(a, finish_pass_two(state, b.data(), a.data(), kind));
  return result;
}

std::string escaped(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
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

std::vector<ScanPath> supported_scan_paths(bool wide_only) {
  std::vector<ScanPath> paths;
  for (ScanPath path : kScanPaths) {
    if (scan_path_supported(path) && !(wide_only && path == ScanPath::scalar)) {
      paths.push_back(path);
    }
  }
  return paths;
}

std::string read_as_text(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1a') break;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

std::string write_as_text(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}
