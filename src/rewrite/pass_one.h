#pragma once

#include "fast/implementation.h"
#include "io/file_progress.h"
#include "rewrite/pass_checks.h"
#include "rewrite/rewrite_buffers.h"
#include "rules/file_kind.h"

// Pass one: cuts line comments and folds white space, from `input_fd` into
// the temporary file `temp_fd`. Every implementation writes the same bytes.
// Each write to it is told to `progress` where one is given, for pass two
// reading behind in another thread. What was read and written goes to
// `report` where one is given.
Status run_pass_one(int input_fd, int temp_fd, FileKind kind, RewriteBuffers& buffers,
                    const Implementation& impl = active_implementation(),
                    FileProgress* progress = nullptr, const PassChecks& checks = {},
                    PassOneReport* report = nullptr);
