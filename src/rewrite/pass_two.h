#pragma once

#include "fast/implementation.h"
#include "io/file_progress.h"
#include "io/text_reader.h"
#include "rewrite/pass_checks.h"
#include "rewrite/rewrite_buffers.h"
#include "rules/file_kind.h"

// Pass two: reads the pass-one text back from `temp_fd` (from its start),
// removes block comments and needless spaces, and writes the result to
// `out_fd`. Every implementation writes the same bytes. Where `temp_size`
// is given, the file must hold exactly that many bytes: any other length
// fails with Failure::temp_changed.
Status run_pass_two(int temp_fd, int out_fd, FileKind kind, RewriteBuffers& buffers,
                    const Implementation& impl = active_implementation(),
                    uint64_t temp_size = kAnyLength, const PassChecks& checks = {});

// Pass two on a temporary file that pass one is still writing in another
// thread, as `progress` tells: the same bytes, made as the text comes, and
// exactly as many as the writer says it wrote.
Status run_pass_two_side_by_side(int temp_fd, FileProgress& progress, int out_fd, FileKind kind,
                                 RewriteBuffers& buffers,
                                 const Implementation& impl = active_implementation(),
                                 const PassChecks& checks = {});
