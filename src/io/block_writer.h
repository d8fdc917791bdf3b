#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>

// Writes blocks handed to it on a thread of its own, one at a time, so that
// the kernel copies one block into the file while the caller fills the next.
// The thread starts with the first block and writes every block after it,
// so that all of a run's writes to its files come from one thread. Its
// fields are its own: callers use the functions.
struct BlockWriter {
  std::mutex lock;
  std::condition_variable changed;
  pthread_t thread{};
  bool started = false;
  bool alone = false;  // no thread could be made: blocks are written in the caller's
  int fd = -1;
  const unsigned char* data = nullptr;  // the block being written, if any
  size_t len = 0;
  bool stopping = false;
  int error = 0;  // errno of the first failed write; sticky
  BlockWriter() = default;
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  ~BlockWriter();
};

// Waits for the block before, then hands over `data[0, len)`, to be written
// to `fd` in full; the caller leaves it alone until wait_for_block returns.
// Returns 0, or the errno of a write that failed before, and then hands
// nothing over.
int write_block_behind(BlockWriter& writer, int fd, const unsigned char* data, size_t len);

// Waits until no block is being written; returns the errno of a failed
// write, 0 while none has failed.
int wait_for_block(BlockWriter& writer);
