#pragma once

#include <cstddef>

#include "rewrite/rewrite_result.h"

// Formats the one-line message for a failed rewrite of `name`, such as
// "pare: site.css.old: backup already exists; site.css left unchanged",
// with its line feed, into `out` (truncated to `size`). Returns its length.
size_t format_failure(const char* name, const RewriteResult& result, char* out, size_t size);
