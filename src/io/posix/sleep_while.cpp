#include "io/sleep_while.h"

// The C++ library's own wait and wake: on these systems it sleeps in the
// kernel's wait on an address, which looks at the value as it sleeps.

void sleep_while(const std::atomic<uint32_t>& value, uint32_t seen) {
  value.wait(seen);
}
void sleep_while(const std::atomic<uint64_t>& value, uint64_t seen) {
  value.wait(seen);
}
void wake_sleepers(std::atomic<uint32_t>& value) {
  value.notify_all();
}
void wake_sleepers(std::atomic<uint64_t>& value) {
  value.notify_all();
}
