#pragma once

#include <cstddef>

#include "io/content_digest.h"
#include "io/file_progress.h"
#include "io/text_mode.h"

// Sequential reader that hands out text one chunk at a time, in text mode
// (see text_mode.h). The buffer is the caller's, so the reader never
// allocates. Its fields are the reader's own: callers use the functions.
using TextScan = size_t (*)(const unsigned char* p, size_t n);

// A reader's file length that is not known beforehand.
inline constexpr uint64_t kAnyLength = ~uint64_t{0};

struct TextReader {
  int fd = -1;
  unsigned char* buffer = nullptr;
  size_t capacity = 0;
  size_t pos = 0;           // next unread byte in buffer
  size_t end = 0;           // one past the last byte read into buffer
  bool at_end = false;      // end of file or Ctrl-Z seen: every later read is the end
  int error = 0;            // errno of a failed read; sticky
  TextScan scan = nullptr;  // finds the bytes text mode changes
  // Set for a file another thread is still writing: read from `offset`
  // (with read_at) only as far as `progress` says it is written.
  FileProgress* progress = nullptr;
  uint64_t offset = 0;              // bytes read from the file so far
  uint64_t length = kAnyLength;     // where the file must end, if known
  bool wrong_length = false;        // it ended elsewhere: an error (EIO)
  ContentDigest* digest = nullptr;  // fed every byte read, where set
  int64_t ctrl_z_at = -1;           // where a Ctrl-Z ended the text, counted as `offset`
};

enum class ReadStatus { chunk, end, error };

// Starts reading `fd` from its current offset through `buffer` (at least 2
// bytes). `scan` must give the offsets find_text_mode_byte gives; a faster
// one only gets there in fewer steps.
void open_text_reader(TextReader& reader, int fd, unsigned char* buffer, size_t capacity,
                      TextScan scan = find_text_mode_byte);

// Starts reading `fd`, from its start, while another thread writes it as
// `progress` tells: every read waits for a buffer's worth of bytes or the end
// of the writing, so that the reads are the same whatever the timing. A file
// whose writer gave up reads as an error (ECANCELED).
void open_text_reader_behind(TextReader& reader, int fd, FileProgress& progress,
                             unsigned char* buffer, size_t capacity,
                             TextScan scan = find_text_mode_byte);

// The file holds exactly `length` bytes from where reading starts: reading
// stops there without asking for more, and a file that ends before it is a
// read error (EIO), as is a file another thread writes's writer that wrote more.
void expect_length(TextReader& reader, uint64_t length);

// Feeds every byte read from now on, as read, to `digest`.
void digest_reads(TextReader& reader, ContentDigest& digest);

// Bytes read from the file so far (more than the text handed out, when the
// text ended at a Ctrl-Z).
uint64_t bytes_read(const TextReader& reader);

// Whether the read error was a file that did not have the length expected.
bool wrong_length(const TextReader& reader);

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

// Unread bytes in the reader's buffer, as read from the file (no text-mode
// conversion).
struct BufferedText {
  const unsigned char* data;
  size_t size;
};

// The unread bytes, refilling the buffer first when it is empty; none at
// the end of the input or on an error.
BufferedText buffered_text(TextReader& reader);

// Moves the unread bytes to the front of the buffer and reads more after
// them; returns them all, no more than before at the end of the input or
// on an error. For a caller that needs to see further ahead; the buffer
// must not be full of unread bytes.
BufferedText read_more_text(TextReader& reader);

// Marks `n` of the unread bytes as taken by the caller, who has applied the
// reading conventions to them itself.
void consume_text(TextReader& reader, size_t n);

// errno of the read that failed, 0 while none has.
int read_error(const TextReader& reader);

// Offset of the Ctrl-Z that ended the text, from where reading started; -1
// while none has (the text ended with the file, or has not ended yet).
int64_t ctrl_z_offset(const TextReader& reader);
