#include "io/text_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/text_mode_bytes.h"

namespace {

constexpr unsigned char kCtrlZ = 26;

// Moves the unread bytes to the front and reads more after them. Returns
// false at the end of the input or on an error (recorded in the reader).
bool refill(TextReader& r) {
  if (r.at_end || r.error != 0) return false;
  const size_t kept = r.end - r.pos;
  if (kept > 0 && r.pos > 0) std::memmove(r.buffer, r.buffer + r.pos, kept);
  r.pos = 0;
  r.end = kept;
  for (;;) {
    const ssize_t n = ::read(r.fd, r.buffer + kept, r.capacity - kept);
    if (n > 0) {
      r.end += static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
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

void open_text_reader(TextReader& reader, int fd, unsigned char* buffer, size_t capacity) {
  reader = TextReader{};
  reader.fd = fd;
  reader.buffer = buffer;
  reader.capacity = capacity;
}

size_t buffered_text(TextReader& r) {
  if (r.pos == r.end && !refill(r)) return 0;
  return r.end - r.pos;
}

size_t read_more_text(TextReader& r) {
  refill(r);
  return r.end - r.pos;
}

size_t take_chunk_in_place(TextReader& r, size_t limit, const unsigned char*& chunk) {
  if (limit <= 1 || r.error != 0) return 0;
  const size_t room = limit - 1 - (r.chunk_used < limit - 1 ? r.chunk_used : 0);
  const size_t avail = r.end - r.pos;
  const size_t scan = avail < room ? avail : room;
  unsigned char* p = r.buffer + r.pos;
  const size_t plain = find_text_mode_byte(r.path, p, scan);
  size_t len = 0;
  size_t taken = 0;
  if (plain == scan) {
    if (scan < room) return 0;  // the buffer ends first
    len = taken = room;
  } else if (p[plain] == '\n') {
    len = taken = plain + 1;
  } else if (p[plain] == '\r' && plain + 1 < avail && p[plain + 1] == '\n') {
    p[plain] = '\n';
    len = plain + 1;
    taken = plain + 2;
  } else {
    return 0;  // a lone CR, a CR at the buffer's end or Ctrl-Z
  }
  chunk = p;
  r.pos += taken;
  r.chunk_used = 0;
  return len;
}

ReadStatus read_chunk(TextReader& r, unsigned char* chunk, size_t limit, size_t& length) {
  length = 0;
  if (limit <= 1) return ReadStatus::end;
  const size_t room = limit - 1 - (r.chunk_used < limit - 1 ? r.chunk_used : 0);
  r.chunk_used = 0;
  while (length < room) {
    if (r.pos == r.end && !refill(r)) break;
    const unsigned char* p = r.buffer + r.pos;
    const size_t avail = r.end - r.pos < room - length ? r.end - r.pos : room - length;
    const size_t plain = find_text_mode_byte(r.path, p, avail);
    std::memcpy(chunk + length, p, plain);
    length += plain;
    r.pos += plain;
    if (plain == avail) continue;

    const unsigned char c = p[plain];
    if (c == '\n') {
      chunk[length++] = '\n';
      ++r.pos;
      break;
    }
    if (c == kCtrlZ) {
      r.at_end = true;
      r.pos = r.end;
      break;
    }
    // A CR: the byte after it decides, and may still have to be read.
    if (r.pos + 1 == r.end) refill(r);
    if (r.error != 0) break;
    if (r.pos + 1 < r.end && r.buffer[r.pos + 1] == '\n') {
      chunk[length++] = '\n';
      r.pos += 2;
      break;
    }
    chunk[length++] = '\r';
    ++r.pos;
  }
  chunk[length] = 0;
  if (r.error != 0) return ReadStatus::error;
  return length > 0 ? ReadStatus::chunk : ReadStatus::end;
}
