#pragma once

#include <cstddef>

#include "cli/classify_file_kind.h"
#include "rewrite/rewrite_result.h"

// The lines pare prints besides its failures. Each function formats whole
// lines, line feeds included, into `out` (truncated to `size`, always
// terminated) and returns their length; a name is shown as escape_name
// shows it.

// Why `name` was refused, such as "pare: a.js: name shorter than 6 bytes;
// ./a.js names the same file". The usage line follows it.
size_t format_refusal(const char* name, NameProblem problem, char* out, size_t size);

// That `count` (at least 1) arguments after the name were ignored.
size_t format_ignored_arguments(int count, char* out, size_t size);

// That a Ctrl-Z ended the text of `name` before the file's end, where and
// with how many bytes after it; nothing (0) where it did not, or where the
// Ctrl-Z was the file's last byte, the end marker it once was.
size_t format_ctrl_z_notice(const char* name, const RewriteResult& result, char* out, size_t size);

// What `pare --help`, `pare --version` and a bare `pare` print: the version,
// the usage line and where the manual is.
size_t format_about(char* out, size_t size);
