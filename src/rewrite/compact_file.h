#pragma once

#include "fast/implementation.h"
#include "io/file_progress.h"
#include "rewrite/rewrite_buffers.h"
#include "rules/file_kind.h"

// Pass two: reads the pass-one text back from `temp_fd` (from its start),
// removes block comments and needless spaces, and writes the result to
// `out_fd`. Every implementation writes the same bytes.
Status compact_file(int temp_fd, int out_fd, FileKind kind, RewriteBuffers& buffers,
                    const Implementation& impl = active_implementation());

// Pass two on a temporary file that pass one is still writing in another
// thread, as `growing` tells: the same bytes, made as the text comes.
Status compact_growing_file(int temp_fd, FileProgress& growing, int out_fd, FileKind kind,
                            RewriteBuffers& buffers,
                            const Implementation& impl = active_implementation());
