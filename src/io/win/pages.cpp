#include "io/pages.h"

#include <windows.h>

void* map_pages(size_t size) {
  return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmap_pages(void* start, size_t) {
  ::VirtualFree(start, 0, MEM_RELEASE);
}

// Windows has no call that makes fresh pages of a private allocation ready
// ahead of use; they come as they are touched.
void prepare_pages(unsigned char*, size_t) {}
