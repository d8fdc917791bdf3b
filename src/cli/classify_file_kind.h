#pragma once

#include <cstddef>

#include "rules/file_kind.h"

// Bounds on a name's length in bytes; they keep the backup name ("NAME.old")
// within 253 bytes.
inline constexpr size_t kMinNameLength = 6;
inline constexpr size_t kMaxNameLength = 249;

// The kind of a file from its name: 6 to 249 bytes, ending exactly in ".css"
// (a style sheet) or ".js" (a script); anything else is `none`.
FileKind classify_file_kind(const char* name);

// Why a name is refused, for the line that says so: the ending decides
// first, since no length makes a wrong ending right.
enum class NameProblem { none, wrong_ending, too_short, too_long };

// What is wrong with `name`; `none` exactly where classify_file_kind gives a
// kind.
NameProblem name_problem(const char* name);
