#pragma once

#include "rewrite/rewrite_result.h"
#include "rules/file_kind.h"

// Rewrites the file `name` in place: pass one into a temporary file in the
// current directory, the input moved to "NAME.old", pass two into a new file
// under `name`, the temporary file deleted. On any failure the disk is left
// as it was before the run (see RewriteResult for the one exception).
RewriteResult minify_file(const char* name, FileKind kind);
