#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fast/implementation.h"
#include "rules/file_kind.h"

// Runs rules over std::string text for tests, one call per rule or pass.

std::string strip_line_comment_text(std::string_view text, FileKind kind);
std::string remove_block_comments_text(std::string_view text);
// collapse_spaces then tighten_punctuation, as pass two runs them.
std::string apply_space_rules_text(std::string_view text, FileKind kind);

// A whole pass over `text` in the chunks the reader cuts with `limit`
// (cut_like_reader), with the given implementation's chunk function.
std::string pass_one_text(std::string_view text, FileKind kind, size_t limit,
                          const Implementation& impl = reference_implementation());
std::string pass_two_text(std::string_view text, FileKind kind, size_t limit,
                          const Implementation& impl = reference_implementation());

// Bytes shown with C escapes, for readable failure messages.
std::string escaped(std::string_view bytes);

// Every implementation this CPU runs, the reference first; without the
// reference when `fast_only`.
std::vector<const Implementation*> implementations(bool fast_only = false);
