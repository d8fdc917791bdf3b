#pragma once

#include "rewrite/rewrite_buffers.h"
#include "rules/file_kind.h"
#include "rules/scan_path.h"

// Pass one: cuts line comments and folds white space, from `input_fd` into
// the temporary file `temp_fd`. Every path writes the same bytes.
Status strip_into_temp(int input_fd, int temp_fd, FileKind kind, RewriteBuffers& buffers,
                       ScanPath path = best_scan_path());
