#pragma once

#include <cstddef>
#include <cstdint>

// A 64-bit digest of a byte stream, the same however the stream is cut into
// pieces. It tells whether a file still holds the bytes read from it before:
// not a defence against someone who crafts a collision (whoever can write
// the file can write anything into it anyway).
struct ContentDigest {
  uint64_t lane[4];
  unsigned char held[32];  // the start of a stripe not yet complete
  size_t held_len;
  uint64_t total;
};

void start_digest(ContentDigest& digest);
void add_to_digest(ContentDigest& digest, const unsigned char* data, size_t len);
uint64_t finish_digest(const ContentDigest& digest);

// Digests the first `len` bytes of `fd` (from offset 0, with read_at) through
// `buffer`. Returns 0, or errno; EIO where the file ends first.
int digest_file_start(int fd, uint64_t len, unsigned char* buffer, size_t capacity,
                      uint64_t& digest);
