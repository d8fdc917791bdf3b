#pragma once

// Every buffer size, slack and room of the tool, each with why it is what
// it is, and the inequalities that make the passes' writes straight into
// the buffers safe. Numbers only, so that every folder may include it; the
// rules check their own growth against the slacks (rules/passes.h).
#include <cstddef>
#include <cstdint>

// The read limit every chunk read asks for: at most kChunkMax bytes and a
// terminator. Fixed, because where a long line is cut into chunks decides
// the output (a rule sees one chunk at a time).
inline constexpr size_t kReadLimit = 65518;
inline constexpr size_t kChunkMax = kReadLimit - 1;

// The most one chunk grows through each pass: bytes held back from the
// chunk before come out with it (pass one: a "/" and two bytes a scheme
// asks for; pass two: "/*" coming out as "/*!", then a held space).
inline constexpr size_t kPassOneSlack = 3;
inline constexpr size_t kPassTwoSlack = 3;

// Each working buffer holds a chunk plus what the rules may carry into it:
// the read limit and a few bytes to spare (65518 + 10), so that neither
// slack ever fills it.
inline constexpr size_t kWorkBufferSize = 65528;

// The reader's and the writer's own buffers: two write blocks, which holds a
// chunk through either pass (below).
inline constexpr size_t kStreamBufferSize = 128 * 1024;

// Every write but the last covers whole blocks of this size, from a file
// offset that is a multiple of it: the kernel then keeps the file's pages in
// large pieces, which costs it less than ragged writes do.
inline constexpr size_t kWriteBlock = 64 * 1024;

// Over-read room: how far past the text it reports a vector kernel may read
// or write, two vectors of the widest kind (AVX-512, 64 bytes). Pass one's
// plain path is given this much room past what it may write, and leaves
// this much text at the end for want of a whole vector and the bytes after
// it; pass two's plain path keeps this much twice after its work block.
inline constexpr size_t kOverReadRoom = 2 * 64;

// The least room pass two's plain path takes any text with: a vector, the
// two it may write past what it keeps, and a work block's worth more.
inline constexpr size_t kPassTwoPlainMinRoom = 512;

// The least room in the writer's buffer worth running either pass's plain
// path into; with less, the buffer is written out first.
inline constexpr size_t kPlainPathRoom = 4096;

// A reader of the side-by-side mode that has caught up with the writer
// sleeps until this many bytes more than it needs are written: each wake-up
// costs the writer a system call, and the sleeper's processor a trip
// through the scheduler.
inline constexpr uint64_t kWakeAhead = 1 << 20;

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
// The writer's buffer holds whole blocks.
static_assert(kStreamBufferSize % kWriteBlock == 0);
// The room asked for before a plain path is enough for it to run.
static_assert(kPlainPathRoom >= kPassTwoPlainMinRoom);
static_assert(kPlainPathRoom > kOverReadRoom);
// A plain run needs more text than the room to look ahead, so the reader's
// buffer must hold more.
static_assert(kStreamBufferSize > 2 * kOverReadRoom);
// A sleeping reader wakes for more than a buffer's worth.
static_assert(kWakeAhead >= kStreamBufferSize);
