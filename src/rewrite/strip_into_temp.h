#pragma once

#include "fast/implementation.h"
#include "io/block_writer.h"
#include "rewrite/rewrite_buffers.h"
#include "rules/file_kind.h"

// Pass one: cuts line comments and folds white space, from `input_fd` into
// the temporary file `temp_fd`. Every implementation writes the same bytes.
// With `behind`, whole blocks are written on its thread while the rules go
// on; all are written when it returns.
Status strip_into_temp(int input_fd, int temp_fd, FileKind kind, RewriteBuffers& buffers,
                       const Implementation& impl = active_implementation(),
                       BlockWriter* behind = nullptr);
