#pragma once

#include <cstddef>

#include "buffer_sizes.h"
#include "fast/implementation.h"
#include "io/text_writer.h"
#include "rewrite/rewrite_result.h"
#include "rules/passes.h"

// Every buffer one rewrite needs, allocated once: memory does not depend on
// the size of the file.
struct RewriteBuffers {
  unsigned char read[kStreamBufferSize];
  // A block more than the most ever put in at once, so that every write but
  // the last covers whole blocks (see reserve_room).
  unsigned char write[kStreamBufferSize + kWriteBlock];
  unsigned char a[kWorkBufferSize];
  unsigned char b[kWorkBufferSize];
};
