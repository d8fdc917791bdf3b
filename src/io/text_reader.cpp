#include "io/text_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/read_at.h"

namespace {

// Reads up to `room` bytes of a file another thread writes into `to`: as many as there
// are once a buffer's worth is written or the writing has ended. Returns
// the count (0 at the end), or -1 with errno set.
ssize_t read_behind_writer(TextReader& r, unsigned char* to, size_t room) {
  uint64_t written = 0;
  const WritingState state = wait_for_bytes(*r.progress, r.offset + room, written);
  if (state == WritingState::abandoned) {
    errno = ECANCELED;
    return -1;
  }
  const uint64_t ready = written - r.offset;
  const size_t want = ready < room ? static_cast<size_t>(ready) : room;
  if (want == 0) return 0;
  const ssize_t n = static_cast<ssize_t>(read_at(r.fd, to, want, r.offset));
  if (n == 0) {
    // Bytes the writer says are there are not.
    r.wrong_length = true;
    errno = EIO;
    return -1;
  }
  return n;
}

// Moves the unread bytes to the front and reads more after them. Returns
// false at the end of the input or on an error (recorded in the reader).
bool refill(TextReader& r) {
  if (r.at_end || r.error != 0) return false;
  const size_t kept = r.end - r.pos;
  if (kept > 0 && r.pos > 0) std::memmove(r.buffer, r.buffer + r.pos, kept);
  r.pos = 0;
  r.end = kept;
  size_t room = r.capacity - kept;
  if (r.length != kAnyLength) {
    const uint64_t left = r.length - r.offset;
    if (left == 0) {
      r.at_end = true;
      return false;
    }
    if (left < room) room = static_cast<size_t>(left);
  }
  for (;;) {
    const ssize_t n = r.progress != nullptr ? read_behind_writer(r, r.buffer + kept, room)
                                            : ::read(r.fd, r.buffer + kept, room);
    if (n > 0) {
      if (r.digest != nullptr) add_to_digest(*r.digest, r.buffer + kept, static_cast<size_t>(n));
      r.offset += static_cast<uint64_t>(n);
      r.end += static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      if (r.length != kAnyLength && r.offset != r.length) {
        r.wrong_length = true;
        r.error = EIO;
        return false;
      }
      r.at_end = true;
      return false;
    }
    if (errno != EINTR) {
      r.error = errno;
      return false;
    }
  }
}

}  // namespace

void open_text_reader(TextReader& reader, int fd, unsigned char* buffer, size_t capacity,
                      TextScan scan) {
  reader = TextReader{};
  reader.fd = fd;
  reader.buffer = buffer;
  reader.capacity = capacity;
  reader.scan = scan;
}

void open_text_reader_behind(TextReader& reader, int fd, FileProgress& progress,
                             unsigned char* buffer, size_t capacity, TextScan scan) {
  open_text_reader(reader, fd, buffer, capacity, scan);
  reader.progress = &progress;
}

void expect_length(TextReader& r, uint64_t length) {
  r.length = r.offset + length;
}

void digest_reads(TextReader& r, ContentDigest& digest) {
  r.digest = &digest;
}

uint64_t bytes_read(const TextReader& r) {
  return r.offset;
}

bool wrong_length(const TextReader& r) {
  return r.wrong_length;
}

BufferedText buffered_text(TextReader& r) {
  if (r.pos == r.end && !refill(r)) return {r.buffer + r.pos, 0};
  return {r.buffer + r.pos, r.end - r.pos};
}

BufferedText read_more_text(TextReader& r) {
  refill(r);
  return {r.buffer + r.pos, r.end - r.pos};
}

void consume_text(TextReader& r, size_t n) {
  r.pos += n;
}

int read_error(const TextReader& r) {
  return r.error;
}

int64_t ctrl_z_offset(const TextReader& r) {
  return r.ctrl_z_at;
}

size_t take_chunk_in_place(TextReader& r, size_t limit, const unsigned char*& chunk) {
  if (limit <= 1 || r.error != 0) return 0;
  const size_t room = limit - 1;
  const size_t avail = r.end - r.pos;
  const size_t scan = avail < room ? avail : room;
  unsigned char* p = r.buffer + r.pos;
  const size_t plain = r.scan(p, scan);
  size_t len = 0;
  size_t taken = 0;
  if (plain == scan) {
    if (scan < room) return 0;  // the buffer ends first
    len = taken = room;
  } else if (p[plain] == kLf) {
    len = taken = plain + 1;
  } else if (p[plain] == kCr && plain + 1 < avail && p[plain + 1] == kLf) {
    p[plain] = kLf;
    len = plain + 1;
    taken = plain + 2;
  } else {
    return 0;  // a lone CR, a CR at the buffer's end or Ctrl-Z
  }
  chunk = p;
  r.pos += taken;
  return len;
}

namespace {

// Delivers the text-mode byte at the reader's position into `chunk` at
// `length`. Returns false when the chunk ends with it.
bool take_text_mode_byte(TextReader& r, unsigned char* chunk, size_t& length) {
  const unsigned char c = r.buffer[r.pos];
  if (c == kLf) {
    chunk[length++] = kLf;
    ++r.pos;
    return false;
  }
  if (c == kCtrlZ) {
    r.ctrl_z_at = static_cast<int64_t>(r.offset - (r.end - r.pos));
    r.at_end = true;
    r.pos = r.end;
    return false;
  }
  // A CR: the byte after it decides, and may still have to be read.
  if (r.pos + 1 == r.end) refill(r);
  if (r.error != 0) return false;
  if (r.pos + 1 < r.end && r.buffer[r.pos + 1] == kLf) {
    chunk[length++] = kLf;
    r.pos += 2;
    return false;
  }
  chunk[length++] = kCr;
  ++r.pos;
  return true;
}

}  // namespace

ReadStatus read_chunk(TextReader& r, unsigned char* chunk, size_t limit, size_t& length) {
  length = 0;
  if (limit <= 1) return ReadStatus::end;
  const size_t room = limit - 1;
  while (length < room) {
    if (r.pos == r.end && !refill(r)) break;
    const unsigned char* p = r.buffer + r.pos;
    const size_t avail = r.end - r.pos < room - length ? r.end - r.pos : room - length;
    const size_t plain = r.scan(p, avail);
    // Most chunks are a line ending in a plain LF: copied with it in one go.
    const size_t copied = plain < avail && p[plain] == kLf ? plain + 1 : plain;
    std::memcpy(chunk + length, p, copied);
    length += copied;
    r.pos += copied;
    if (copied > plain) break;
    if (plain < avail && !take_text_mode_byte(r, chunk, length)) break;
  }
  chunk[length] = 0;
  if (r.error != 0) return ReadStatus::error;
  return length > 0 ? ReadStatus::chunk : ReadStatus::end;
}
