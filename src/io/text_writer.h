#pragma once

#include <cstddef>
#include <cstdint>

#include "buffer_sizes.h"
#include "io/file_progress.h"

// Buffered sequential writer in text mode (see text_mode.h): each LF goes
// out as CR LF, every other byte unchanged, nothing added at the end. The
// buffer is the caller's. Its fields are the writer's own: callers use the
// functions.
struct TextWriter {
  int fd = -1;
  unsigned char* buffer = nullptr;
  size_t capacity = 0;
  size_t used = 0;
  int error = 0;                     // errno of the first failed write; sticky
  uint64_t written = 0;              // bytes written out so far
  FileProgress* progress = nullptr;  // told of each write, for a reader
  bool keep_reserve = false;         // see keep_root_reserve
  bool hit_reserve = false;          // stopped there (error ENOSPC)
  bool reserve_unknown = false;      // stopped: the space left could not be asked
  uint64_t reserve_checked_to = 0;   // written may grow to this unchecked
};

// Starts writing to `fd` through `buffer` (at least 2 bytes).
void open_text_writer(TextWriter& writer, int fd, unsigned char* buffer, size_t capacity);

// Tells `progress` of every write from now on, for a reader in another
// thread (see open_text_reader_behind). Once that reader has stopped, the
// next write out fails with ECANCELED.
void publish_progress(TextWriter& writer, FileProgress& progress);

// For a privileged writer: stops with ENOSPC (and `writer_hit_reserve`)
// before the space that ordinary users may still use runs out, on a file
// system that keeps some for root, rather than eating into it. Asks the
// file system before the first write, then at most every
// kReserveCheckEvery bytes, and more often as the space runs short. Where
// the file system cannot say, stops too (`writer_reserve_unknown`, the
// error in write_error), rather than write on blind.
void keep_root_reserve(TextWriter& writer);
bool writer_hit_reserve(const TextWriter& writer);
bool writer_reserve_unknown(const TextWriter& writer);

inline constexpr uint64_t kReserveCheckEvery = 4 << 20;

// Writes `text[0, len)`; returns false once any write has failed.
bool write_text(TextWriter& writer, const unsigned char* text, size_t len);

// Writes out what is buffered; returns false once any write has failed.
bool flush_text_writer(TextWriter& writer);

// Free space in the writer's buffer, for a caller that writes its bytes
// there itself, already in the form they go out in (each LF as CR LF).
struct WriteRoom {
  unsigned char* data;
  size_t size;
};

// Makes room in the buffer for `need` more bytes, writing out whole blocks
// only, as long as what stays behind and `need` fit (everything otherwise),
// and returns all the room there is (every write but the last covers whole
// kWriteBlock blocks). A buffer of kWriteBlock more than the
// most ever needed keeps every write whole. Returns no room at all once any
// write has failed.
WriteRoom reserve_room(TextWriter& writer, size_t need);

// Adds the first `n` bytes of the room last reserved to the text written.
void commit_room(TextWriter& writer, size_t n);

// errno of the write that failed, 0 while none has.
int write_error(const TextWriter& writer);

// Writes `data[0, len)` to `fd` in full, retrying short writes; returns 0 or errno.
int write_all(int fd, const unsigned char* data, size_t len);
