#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fast/implementation.h"
#include "rules/file_kind.h"

// Runs rules over std::string text for tests, one call per rule or pass.

std::string strip_text(std::string_view text, FileKind kind);
std::string remove_comments_text(std::string_view text);
// collapse_spaces then tighten_punctuation, as pass two runs them.
std::string compact_spaces_text(std::string_view text, FileKind kind);

// The text cut the way the reader cuts it with the given limit: after each
// line feed and after limit - 1 bytes.
std::vector<std::string_view> cut_into_chunks(std::string_view text, size_t limit);

// A whole pass over `text` in the chunks cut_into_chunks makes, with the
// given implementation's chunk function.
std::string pass_one_text(std::string_view text, FileKind kind, size_t limit,
                          const Implementation& impl = reference_implementation());
std::string pass_two_text(std::string_view text, FileKind kind, size_t limit,
                          const Implementation& impl = reference_implementation());

// Random text for tests that hold one way of running the rules to another:
// each step appends one of `pieces` or, by weight, a run of one byte.
struct ByteRun {
  char byte;       // 0: a random lower-case letter
  size_t max_len;  // the run is 1 to max_len bytes
  unsigned weight;
};
std::string random_text(std::mt19937& rng, size_t len, const std::vector<std::string>& pieces,
                        const std::vector<ByteRun>& runs = {}, unsigned piece_weight = 1);

// Bytes shown with C escapes, for readable failure messages.
std::string escaped(std::string_view bytes);

// Every implementation this CPU runs, the reference first; without the
// reference when `fast_only`.
std::vector<const Implementation*> implementations(bool fast_only = false);

// Text mode by hand. Reading: CR LF is LF, Ctrl-Z ends the text. Writing:
// each LF goes out as CR LF.
std::string read_as_text(const std::string& bytes);
std::string write_as_text(const std::string& text);
