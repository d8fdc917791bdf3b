/*
 * Passes blocks from a caller to a worker thread through a single slot, guarded by one mutex and
 * one condition variable. A non-null `data` marks the slot full: the caller sets it, and the
 * thread clears it after the write. A failed write shows up in `error`, which the next wait
 * returns.
 */
#include "io/block_writer.h"

#include "io/text_writer.h"

namespace {

// The thread: writes each block handed over until told to stop.
void* write_blocks(void* arg) {
  BlockWriter& w = *static_cast<BlockWriter*>(arg);
  std::unique_lock<std::mutex> held(w.lock);
  for (;;) {
    w.changed.wait(held, [&w] { return w.data != nullptr || w.stopping; });
    // Reached with no block only when stopping, so a block still pending is written before the
    // thread ends.
    if (w.data == nullptr) return nullptr;
    const int fd = w.fd;
    const unsigned char* const data = w.data;
    const size_t len = w.len;
    // `data` stays set while unlocked, so waiters still see the block as pending.
    held.unlock();
    const int err = write_all(fd, data, len);
    held.lock();
    if (w.error == 0) w.error = err;
    w.data = nullptr;
    w.changed.notify_all();
  }
}

// Its stack holds no more than a write: a small one will do.
void start_thread(BlockWriter& w) {
  pthread_attr_t attr;
  w.alone = pthread_attr_init(&attr) != 0;
  if (w.alone) return;
  pthread_attr_setstacksize(&attr, 64 * 1024);
  w.started = pthread_create(&w.thread, &attr, write_blocks, &w) == 0;
  w.alone = !w.started;
  pthread_attr_destroy(&attr);
}

}  // namespace

BlockWriter::~BlockWriter() {
  if (!started) return;
  {
    const std::lock_guard<std::mutex> held(lock);
    stopping = true;
  }
  changed.notify_all();
  pthread_join(thread, nullptr);
}

int wait_for_block(BlockWriter& w) {
  std::unique_lock<std::mutex> held(w.lock);
  w.changed.wait(held, [&w] { return w.data == nullptr; });
  return w.error;
}

int write_block_behind(BlockWriter& w, int fd, const unsigned char* data, size_t len) {
  if (const int err = wait_for_block(w)) return err;
  // Tried once: a failure sets `alone`, and later blocks skip this.
  if (!w.started && !w.alone) start_thread(w);
  if (w.alone) {
    w.error = write_all(fd, data, len);
    return w.error;
  }
  {
    const std::lock_guard<std::mutex> held(w.lock);
    w.fd = fd;
    w.data = data;
    w.len = len;
  }
  w.changed.notify_all();
  return 0;
}
