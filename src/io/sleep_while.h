#pragma once

#include <atomic>
#include <cstdint>

// Sleeps while `value` holds `seen` (it may also return for no reason),
// until a wake_sleepers on it. The system's own wait on an address: the
// C++ library's wait on a system without one can miss a wake-up that
// comes between its look at the value and its sleep.
void sleep_while(const std::atomic<uint32_t>& value, uint32_t seen);
void sleep_while(const std::atomic<uint64_t>& value, uint64_t seen);
// Wakes whoever sleeps on `value`, after it was changed.
void wake_sleepers(std::atomic<uint32_t>& value);
void wake_sleepers(std::atomic<uint64_t>& value);
