#pragma once

#include "fast/implementation.h"
#include "io/file_progress.h"
#include "rewrite/rewrite_buffers.h"
#include "rules/file_kind.h"

// Pass one: cuts line comments and folds white space, from `input_fd` into
// the temporary file `temp_fd`. Every implementation writes the same bytes.
// Each write to it is told to `progress` where one is given, for pass two
// reading behind in another thread. Where `ctrl_z_at` is given, it is
// set to the input offset of the Ctrl-Z that ended the text, or -1.
Status strip_into_temp(int input_fd, int temp_fd, FileKind kind, RewriteBuffers& buffers,
                       const Implementation& impl = active_implementation(),
                       FileProgress* progress = nullptr, int64_t* ctrl_z_at = nullptr);
