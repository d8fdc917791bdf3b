#pragma once

#include <cstddef>

// Private memory in whole pages, one body per system (io/posix/pages.cpp,
// io/win/pages.cpp).

// Reserves `size` bytes of private, writable memory, which take memory only
// once touched; nullptr where none is to be had.
void* map_pages(size_t size);
void unmap_pages(void* start, size_t size);

// Asks for the pages that hold `len` bytes from `start` to be made ready in
// one step. Only advice: where the system takes none, they come as they are
// touched.
void prepare_pages(unsigned char* start, size_t len);
