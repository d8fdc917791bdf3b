#pragma once

#include "io/text_writer.h"
#include "rewrite/rewrite_result.h"
#include "rules/passes.h"

// Every buffer one rewrite needs, allocated once: memory does not depend on
// the size of the file.
struct RewriteBuffers {
  unsigned char read[kStreamBufferSize];
  unsigned char write[kStreamBufferSize + kWriteBlock];
  unsigned char a[kWorkBufferSize];
  unsigned char b[kWorkBufferSize];
};

static_assert(kReadLimit - 1 + kPassOneSlack <= kWorkBufferSize);
static_assert(kReadLimit - 1 + kPassTwoSlack <= kWorkBufferSize);
