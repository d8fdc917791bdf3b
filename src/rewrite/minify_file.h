#pragma once

#include "rewrite/rewrite_buffers.h"
#include "rewrite/rewrite_result.h"
#include "rules/file_kind.h"
#include "rules/scan_path.h"

// Rewrites the file `name` in place: pass one into a temporary file in the
// current directory, the input moved to "NAME.old", pass two into a new file
// under `name`, the temporary file deleted. On any failure the disk is left
// as it was before the run (see RewriteResult for the one exception).
RewriteResult minify_file(const char* name, FileKind kind);

// Pass one: cuts line comments and folds white space, from `input_fd` into
// the temporary file `temp_fd`. Every path writes the same bytes.
Status strip_into_temp(int input_fd, int temp_fd, FileKind kind, RewriteBuffers& buffers,
                       ScanPath path = best_scan_path());
