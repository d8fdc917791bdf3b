#pragma once

#include <cstddef>

// Buffered sequential writer in text mode: each LF goes out as CR LF, every
// other byte unchanged, nothing added at the end. The buffer is the caller's.
struct TextWriter {
  int fd = -1;
  unsigned char* buffer = nullptr;
  size_t capacity = 0;
  size_t used = 0;
  int error = 0;  // errno of the first failed write; sticky
};

// Starts writing to `fd` through `buffer` (at least 2 bytes).
void open_text_writer(TextWriter& writer, int fd, unsigned char* buffer, size_t capacity);

// Writes `text[0, len)`; returns false once any write has failed.
bool write_text(TextWriter& writer, const unsigned char* text, size_t len);

// Writes out what is buffered; returns false once any write has failed.
bool flush_text_writer(TextWriter& writer);

// Writes `data[0, len)` to `fd` in full, retrying short writes; returns 0 or errno.
int write_all(int fd, const unsigned char* data, size_t len);
