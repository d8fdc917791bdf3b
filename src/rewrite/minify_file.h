#pragma once

#include "rewrite/rewrite_result.h"
#include "rules/file_kind.h"

// Rewrites the file `name` in place: pass one into a temporary file in the
// current directory, pass two from it into a new hidden file in NAME's
// directory (the two side by side for a large input); then, with the input
// checked unchanged, "NAME.old" made a second name of the input (or the
// input moved there), the new file put under `name`, and the temporary file
// deleted. On any failure the disk is left as it was before the run (see
// RewriteResult for the one exception).
RewriteResult minify_file(const char* name, FileKind kind);
