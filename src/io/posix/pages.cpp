/*
 * Gets zero-filled pages straight from the kernel and can fault them in ahead of use.
 */
#include "io/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void* map_pages(size_t size) {
  void* const mapped =
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Failure is MAP_FAILED, not null.
  return mapped == MAP_FAILED ? nullptr : mapped;
}

void unmap_pages(void* start, size_t size) {
  ::munmap(start, size);
}

void prepare_pages(unsigned char* start, size_t len) {
#ifdef MADV_POPULATE_WRITE
  const long size = ::sysconf(_SC_PAGESIZE);
  if (size <= 0) return;
  const auto page = static_cast<uintptr_t>(size);
  // madvise needs an aligned start: with 4096-byte pages, 100 bytes from 5000 become 4096 to 8192.
  const uintptr_t from = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + len + page - 1) & ~(page - 1);
  (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)len;
#endif
}
