/*
 * Runs the two passes as plain functions that each build a new string. Pass one goes line by line:
 * the line is cut at its comment, the flag is updated from what is left, and the breaks are folded
 * by the updated flag. Pass two sends the whole text through block-comment removal, space
 * collapsing and punctuation tightening, each working on the output of the one before. The
 * text-mode functions stand apart and convert line ends.
 */
#include "support/reference_model.h"

#include "rules/line_comments.h"

namespace model {

namespace {

// The byte at i, or -1 past either end: a lookahead beyond the text matches nothing.
int at(std::string_view s, long i) {
  // The cast keeps byte 0xff at 255, apart from the -1 for no byte.
  return i >= 0 && static_cast<size_t>(i) < s.size() ? static_cast<unsigned char>(s[i]) : -1;
}

bool has(std::string_view s, long i, std::string_view what) {
  for (size_t k = 0; k < what.size(); ++k) {
    if (at(s, i + static_cast<long>(k)) != static_cast<unsigned char>(what[k])) return false;
  }
  return true;
}

bool in(std::string_view set, int c) {
  return c >= 0 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string strip_line_comment(std::string_view line, FileKind kind) {
  for (long i = 0; i + 1 < static_cast<long>(line.size()); ++i) {
    if (!has(line, i, "//")) continue;
    bool kept = false;
    for (const ProtectedScheme& s : kProtectedSchemes) {
      if (i < static_cast<long>(kSchemeReach) || (s.js_only && kind != FileKind::js)) continue;
      if (has(line, i - static_cast<long>(s.before.size()), s.before) &&
          has(line, i + 2, s.after)) {
        kept = true;
      }
    }
    if (!kept) return std::string(line.substr(0, static_cast<size_t>(i)));
  }
  return std::string(line);
}

bool scan_preserved_comment(bool flag, std::string_view text) {
  for (long i = 0; i < static_cast<long>(text.size()); ++i) {
    if (has(text, i, "/*!")) return true;
    if (has(text, i, "*/")) return false;
  }
  return flag;
}

std::string fold_whitespace(std::string_view text, bool in_preserved_comment) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || (!in_preserved_comment && (c == '\r' || c == '\n'))) c = ' ';
  }
  return out;
}

std::string pass_one(std::string_view text, FileKind kind) {
  std::string out;
  bool flag = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string line = strip_line_comment(text.substr(pos, end - pos), kind);
    flag = scan_preserved_comment(flag, line);
    out += fold_whitespace(line, flag);
    pos = end;
  }
  return out;
}

std::string remove_block_comments(std::string_view text) {
  std::string out;
  bool in_block_comment = false;
  long i = 0;
  const long n = static_cast<long>(text.size());
  while (i < n) {
    if (has(text, i, "/*") && at(text, i + 2) != '!') in_block_comment = true;
    if (has(text, i, "*/")) {
      if (!in_block_comment) {
        // Only the star is copied, so the slash is looked at again and may open a comment.
        out += text[i];
        i += 1;
      } else {
        i += 2;
        in_block_comment = false;
        if (i < n) {
          out += text[i];
          i += 1;
        }
      }
    } else if (in_block_comment) {
      i += 1;
    } else {
      out += text[i];
      i += 1;
    }
  }
  return out;
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  for (long i = 0; i < static_cast<long>(text.size()); ++i) {
    // The last space of a run stays, also at the end of the text.
    if (at(text, i) == ' ' && at(text, i + 1) == ' ') continue;
    out += text[i];
  }
  return out;
}

std::string tighten_punctuation(std::string_view source, FileKind kind) {
  static constexpr std::string_view kBefore = "{}:;)=><";
  // A script also loses the space after ")", a stylesheet the one after ",".
  const std::string_view after = kind == FileKind::js ? "{};:(=<>)" : "{};:(=<>,";
  std::string s(source);  // the rule may overwrite its source as it goes
  std::string out;
  long i = 0;
  const long n = static_cast<long>(s.size());
  while (i < n) {
    if (at(s, i) == ' ' && in(kBefore, at(s, i + 1))) i += 1;
    if (at(s, i + 1) == ' ' && in(after, at(s, i))) {
      // The byte moves onto the space behind it, so one append below serves both cases: "a { b"
      // gives "a{b".
      s[i + 1] = s[i];
      i += 1;
    }
    out += s[i];
    i += 1;
  }
  return out;
}

std::string pass_two(std::string_view text, FileKind kind) {
  return tighten_punctuation(collapse_spaces(remove_block_comments(text)), kind);
}

std::string read_in_text_mode(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1a') break;
    // CR CR LF comes out as CR LF, since each CR looks one byte ahead.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += c;
  }
  return out;
}

std::string write_in_text_mode(std::string_view text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

}  // namespace model
