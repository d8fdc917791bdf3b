#pragma once

#include <string>
#include <string_view>

#include "rules/file_kind.h"

// A second, deliberately naive implementation of the rules, for differential
// tests: each rule looks ahead by index over the whole text it is given, with
// explicit lengths (a 0 byte is data), exactly as the rule reads in prose.
// It is slow and allocates freely; it exists only to be obviously right.
namespace model {

// One source line (with its line feed, if any): cut at the first "//" that no
// protected scheme covers.
std::string strip_line_comment(std::string_view line, FileKind kind);

// The first "/*!" (sets) or "*/" (clears) in `text` decides the flag.
bool scan_preserved_comment(bool flag, std::string_view text);

// Tabs become spaces; CR and LF too unless `in_preserved_comment`.
std::string fold_whitespace(std::string_view text, bool in_preserved_comment);

// Pass one over a whole input: lines split after each LF, each line stripped,
// scanned and folded, the flag carried from line to line.
std::string pass_one(std::string_view text, FileKind kind);

std::string remove_block_comments(std::string_view text);
std::string collapse_spaces(std::string_view text);
std::string tighten_punctuation(std::string_view text, FileKind kind);

// Pass two over the whole text as one piece.
std::string pass_two(std::string_view text, FileKind kind);

// What a text-mode read of `bytes` delivers, all chunks joined: CR LF becomes
// LF, a lone CR stays, Ctrl-Z ends the input.
std::string read_in_text_mode(std::string_view bytes);

// What a text-mode write of `text` puts in the file: each LF as CR LF.
std::string write_in_text_mode(std::string_view text);

}  // namespace model
