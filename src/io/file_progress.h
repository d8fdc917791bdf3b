#pragma once

#include <atomic>
#include <cstdint>

#include "buffer_sizes.h"

// How far one thread has written a file that another thread reads while it
// grows. The writer publishes each write as it lands and says at the end
// whether the file is complete; the reader waits for bytes that are not
// there yet. A sleeping reader is woken only when what it waits for has
// come, so that the two threads trade few system calls.
struct FileProgress {
  std::atomic<uint64_t> written{0};  // bytes in the file, from its start
  std::atomic<uint64_t> wanted{0};   // what a sleeping reader waits for
  std::atomic<uint32_t> sleeping{0};
  std::atomic<uint32_t> state{0};  // a WritingState
  std::atomic<bool> reader_stopped{false};
};

enum class WritingState : uint32_t { writing, complete, abandoned };

// The writer: `total` bytes are now in the file. Returns false once the
// reader has stopped, so that the writer need write no more.
bool publish_written(FileProgress& progress, uint64_t total);

// The reader: it reads no more (it failed), and the writer may stop.
void stop_reading(FileProgress& progress);

// The writer: no more bytes will come; `complete` says whether the file
// holds all it was meant to.
void finish_writing(FileProgress& progress, bool complete);

// The reader: waits until `need` bytes are in the file or the writing has
// ended (once asleep, until kWakeAhead more are), then stores how many there
// are in `written` and returns whether the writer is still at it, done or
// gave up.
WritingState wait_for_bytes(FileProgress& progress, uint64_t need, uint64_t& written);
