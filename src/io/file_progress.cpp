#include "io/file_progress.h"

namespace {

// Wakes a sleeping reader whose bytes have come (or all readers, `always`).
void wake_reader(FileProgress& p, uint64_t total, bool always) {
  if (p.sleeping.load() == 0) return;
  if (!always && total < p.wanted.load()) return;
  if (p.sleeping.exchange(0) != 0) p.sleeping.notify_one();
}

}  // namespace

void publish_written(FileProgress& p, uint64_t total) {
  p.written.store(total);
  wake_reader(p, total, false);
}

void finish_writing(FileProgress& p, bool complete) {
  p.state.store(static_cast<uint32_t>(complete ? WritingState::complete : WritingState::abandoned));
  wake_reader(p, 0, true);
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
    p.sleeping.wait(1);
  }
}
