#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rules/file_kind.h"
#include "rules/scan_path.h"

// Runs rules over std::string text for tests, one call per rule or pass.

std::string strip_text(std::string_view text, FileKind kind);
std::string remove_comments_text(std::string_view text);
// collapse_spaces then tighten_punctuation, as pass two runs them.
std::string compact_spaces_text(std::string_view text, FileKind kind);

// A whole pass over `text`, cut into chunks the way the reader cuts them with
// the given limit: after each line feed and after limit - 1 bytes, on the
// given scan path.
std::string pass_one_text(std::string_view text, FileKind kind, size_t limit,
                          ScanPath path = best_scan_path());
std::string pass_two_text(std::string_view text, FileKind kind, size_t limit,
                          ScanPath path = best_scan_path());

// Bytes shown with C escapes, for readable failure messages.
std::string escaped(std::string_view bytes);

// Every scan path this CPU runs, narrowest first; without the scalar one
// when `wide_only`.
std::vector<ScanPath> supported_scan_paths(bool wide_only = false);

// Text mode by hand. Reading: CR LF is LF, Ctrl-Z ends the text. Writing:
// each LF goes out as CR LF.
std::string read_as_text(const std::string& bytes);
std::string write_as_text(const std::string& text);
