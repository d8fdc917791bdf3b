#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to `n` bytes of `fd` from `offset` into `to`, for a reader of a
// file another thread is writing. Returns the count (0 at the end of the
// file), or -1 with errno set. Each system has its own (io/posix/,
// io/win/); on Windows the descriptor's own position moves too, so a file
// read this way while written needs a descriptor of its own for reading.
long long read_at(int fd, unsigned char* to, size_t n, uint64_t offset);
