#pragma once

#include "io/text_writer.h"
#include "rewrite/rewrite_result.h"
#include "rules/passes.h"

// Every buffer one rewrite needs, allocated once: memory does not depend on
// the size of the file.
struct RewriteBuffers {
  unsigned char read[kStreamBufferSize];
  // A block more than the most ever put in at once, so that every write but
  // the last covers whole blocks (see make_room).
  unsigned char write[kStreamBufferSize + kWriteBlock];
  unsigned char a[kWorkBufferSize];
  unsigned char b[kWorkBufferSize];
};

static_assert(kReadLimit - 1 + kPassOneSlack <= kWorkBufferSize);
static_assert(kReadLimit - 1 + kPassTwoSlack <= kWorkBufferSize);

// The least room in the writer's buffer worth running either pass's vector
// loop into; with less, the buffer is written out first.
inline constexpr size_t kMinDirectRun = 4096;
