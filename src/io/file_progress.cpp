#include "io/file_progress.h"

#include "io/sleep_while.h"

namespace {

// Wakes the reader if it sleeps.
void wake_reader(FileProgress& p) {
  if (p.sleeping.exchange(0) != 0) wake_sleepers(p.sleeping);
}

}  // namespace

bool publish_written(FileProgress& p, uint64_t total) {
  p.written.store(total);
  // Only once what it waits for has come: a wake-up is a system call.
  if (p.sleeping.load() != 0 && total >= p.wanted.load()) wake_reader(p);
  return !p.reader_stopped.load(std::memory_order_relaxed);
}

void stop_reading(FileProgress& p) {
  p.reader_stopped.store(true, std::memory_order_relaxed);
}

void finish_writing(FileProgress& p, bool complete) {
  p.state.store(static_cast<uint32_t>(complete ? WritingState::complete : WritingState::abandoned));
  wake_reader(p);
}

WritingState wait_for_bytes(FileProgress& p, uint64_t need, uint64_t& written) {
  for (;;) {
    // The state first: once it says the writing ended, `written` is final.
    auto state = static_cast<WritingState>(p.state.load());
    written = p.written.load();
    if (written >= need || state != WritingState::writing) return state;
    p.wanted.store(need + kWakeAhead);
    p.sleeping.store(1);
    // Looked at again after saying so: a writer that published in between
    // has either seen the flag or left bytes that are seen here.
    state = static_cast<WritingState>(p.state.load());
    written = p.written.load();
    if (written >= need || state != WritingState::writing) {
      p.sleeping.store(0);
      return state;
    }
    sleep_while(p.sleeping, 1);
  }
}
