#pragma once

#include <cstddef>

#include "rewrite/rewrite_result.h"

// Room for any message: a name is at most 249 bytes, each shown in at most
// four (see escape_name), and it appears twice.
inline constexpr size_t kMessageSize = 4096;

// Copies `name` into `out` (truncated to `size`, always terminated) with each
// byte below 32 and 127 written as an escape ("\n", "\033"), so that a
// message stays one line and sends nothing to the terminal. Returns the length.
size_t escape_name(const char* name, char* out, size_t size);

// Formats the one-line message for a failed rewrite of `name`, such as
// "pare: site.css.old: backup already exists; site.css left unchanged",
// with its line feed, into `out` (truncated to `size`). Returns its length.
size_t format_failure(const char* name, const RewriteResult& result, char* out, size_t size);
