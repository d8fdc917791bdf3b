#include "io/sleep_while.h"

#include <windows.h>

// The system's wait on an address, from ntdll (where WaitOnAddress itself
// comes from: its own DLL is an API set that a bare copy of pare.exe
// should not need). It compares the bytes of the value with `seen` and
// sleeps only while they agree, so no wake-up is lost between the look and
// the sleep; a std::atomic of these sizes is the bare integer.
extern "C" {
NTSYSAPI LONG NTAPI RtlWaitOnAddress(const volatile void* address, const void* compare, SIZE_T size,
                                     const LARGE_INTEGER* timeout);
NTSYSAPI void NTAPI RtlWakeAddressAll(const void* address);
}

void sleep_while(const std::atomic<uint32_t>& value, uint32_t seen) {
  static_assert(sizeof value == sizeof seen);
  RtlWaitOnAddress(&value, &seen, sizeof seen, nullptr);
}
void sleep_while(const std::atomic<uint64_t>& value, uint64_t seen) {
  static_assert(sizeof value == sizeof seen);
  RtlWaitOnAddress(&value, &seen, sizeof seen, nullptr);
}
void wake_sleepers(std::atomic<uint32_t>& value) {
  RtlWakeAddressAll(&value);
}
void wake_sleepers(std::atomic<uint64_t>& value) {
  RtlWakeAddressAll(&value);
}
