#pragma once

#include <cstddef>

#include "rules/scan_path.h"

// Sequential reader that hands out text one chunk at a time, in text mode:
//  - CR LF is delivered as one LF, also when the pair straddles two refills;
//  - a CR not followed by LF is delivered as CR (CR CR LF arrives as CR LF);
//  - byte 26 (Ctrl-Z) ends the input: it and all after it are never seen;
//  - every other byte, 0 included, is delivered unchanged.
// The buffer is the caller's, so the reader never allocates.
struct TextReader {
  int fd = -1;
  unsigned char* buffer = nullptr;
  size_t capacity = 0;
  size_t pos = 0;                    // next unread byte in buffer
  size_t end = 0;                    // one past the last byte read into buffer
  bool at_end = false;               // end of file or Ctrl-Z seen: every later read is the end
  int error = 0;                     // errno of a failed read; sticky
  ScanPath path = best_scan_path();  // how to look for the bytes text mode changes
  // Bytes of the current chunk that a caller took straight from the buffer
  // (see buffered_text); the next chunk holds only the rest of the limit.
  size_t chunk_used = 0;
};

enum class ReadStatus { chunk, end, error };

// Starts reading `fd` from its current offset through `buffer` (at least 2 bytes).
void open_text_reader(TextReader& reader, int fd, unsigned char* buffer, size_t capacity);

// Stores up to limit - 1 bytes into `chunk`, stopping after a LF, sets `length`
// to the number stored and writes a 0 after them. Returns `end` when nothing
// was left to read (also for limit <= 1), `error` on a read error (whatever was
// stored by this call is then not to be used), and `chunk` otherwise.
ReadStatus read_chunk(TextReader& reader, unsigned char* chunk, size_t limit, size_t& length);

// The chunk read_chunk would store next, left where it lies in the buffer:
// when the buffer holds all of it, points `chunk` at it, moves past it and
// returns its length (a CR LF pair is joined in the buffer, which only ever
// changes bytes already taken). Returns 0, with the reader as it was, when
// read_chunk has to read on or stop first; nothing follows the chunk.
size_t take_chunk_in_place(TextReader& reader, size_t limit, const unsigned char*& chunk);

// The unread bytes in the buffer, as read from the file (no text-mode
// conversion), refilling it first when it is empty; their count is 0 at the
// end of the input or on an error. A caller that takes some of them moves
// `pos` past them and sets `chunk_used` to the bytes it took of the chunk the
// reader would have delivered next, as that reader would have delivered them.
size_t buffered_text(TextReader& reader);

// Moves the unread bytes to the front of the buffer and reads more after
// them; returns the unread count, which has not grown at the end of the input
// or on an error. For a caller that needs to see further ahead; the buffer
// must not be full of unread bytes.
size_t read_more_text(TextReader& reader);
