#pragma once

#include <cstddef>

#include "fast/implementation.h"
#include "io/text_writer.h"
#include "rewrite/rewrite_result.h"
#include "rules/passes.h"

// Every buffer size of the rewrite, and the inequalities that make the
// passes' writes straight into the buffers safe.

// Every chunk read asks for this limit: at most kChunkMax bytes and a
// terminator.
inline constexpr size_t kReadLimit = 65518;
inline constexpr size_t kChunkMax = kReadLimit - 1;
// Each working buffer holds a chunk plus what the rules may carry into it.
inline constexpr size_t kWorkBufferSize = 65528;
// The reader's and writer's own buffers.
inline constexpr size_t kStreamBufferSize = 128 * 1024;
// The least room in the writer's buffer worth running either pass's plain
// path into; with less, the buffer is written out first.
inline constexpr size_t kPlainPathRoom = 4096;

// From this input size on, the passes run side by side, each on a thread of
// its own, pass two reading the temporary file just behind pass one, while
// its bytes are still in the processor's cache. A smaller temporary file
// stays in the cache until pass two reads it anyway, and a thread costs
// more than it saves.
inline constexpr long long kSideBySideMinSize = 16LL << 20;

// A chunk through either pass fits a working buffer.
static_assert(kChunkMax + kPassOneSlack <= kWorkBufferSize);
static_assert(kChunkMax + kPassTwoSlack <= kWorkBufferSize);
// A chunk through pass one, and a CR before its LF, fits the writer's
// buffer, as does a chunk through pass two.
static_assert(kChunkMax + kPassOneSlack + 1 <= kStreamBufferSize);
static_assert(kChunkMax + kPassTwoSlack <= kStreamBufferSize);
// The room asked for before a plain path is enough for it to run.
static_assert(kPlainPathRoom >= kPassTwoPlainMinRoom);
static_assert(kPlainPathRoom > kPassOnePlainSlack);
// A plain run needs more text than the slack to look ahead, so the
// reader's buffer must hold more.
static_assert(kStreamBufferSize > 2 * kPassOnePlainSlack);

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
