#include "io/text_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/file_space.h"
#include "io/text_mode.h"

int write_all(int fd, const unsigned char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
  return 0;
}

void open_text_writer(TextWriter& writer, int fd, unsigned char* buffer, size_t capacity) {
  writer = TextWriter{};
  writer.fd = fd;
  writer.buffer = buffer;
  writer.capacity = capacity;
}

void publish_progress(TextWriter& writer, FileProgress& progress) {
  writer.progress = &progress;
}

void keep_root_reserve(TextWriter& writer) {
  writer.keep_reserve = true;
}

bool writer_hit_reserve(const TextWriter& writer) {
  return writer.hit_reserve;
}

bool writer_reserve_unknown(const TextWriter& writer) {
  return writer.reserve_unknown;
}

namespace {

// Whether `n` more bytes stay within the space ordinary users may still
// use; false with w.error set if not. Each check lets the writer go on for
// at most half of what is left (another writer may share the file system),
// and never more than kReserveCheckEvery, so checks come closer together as
// the space runs short.
bool room_above_reserve(TextWriter& w, size_t n) {
  if (w.written + n <= w.reserve_checked_to) return true;
  FileSpace space;
  if (const int err = file_space(w.fd, space)) {
    w.error = err;
    w.reserve_unknown = true;
    return false;
  }
  if (!space.has_reserve) {
    // Running out is the same for everyone here, and the write says so.
    w.reserve_checked_to = ~uint64_t{0};
    return true;
  }
  // A few blocks of margin for what the file system itself adds.
  constexpr uint64_t kMargin = 64 * 1024;
  if (space.usable < n + kMargin) {
    w.error = ENOSPC;
    w.hit_reserve = true;
    return false;
  }
  const uint64_t half = (space.usable - n - kMargin) / 2;
  w.reserve_checked_to = w.written + n + (half < kReserveCheckEvery ? half : kReserveCheckEvery);
  return true;
}

// Writes out the first `n` buffered bytes (no more once a write has failed).
void write_out(TextWriter& w, size_t n) {
  if (w.error != 0 || n == 0) return;
  if (w.keep_reserve && !room_above_reserve(w, n)) return;
  w.error = write_all(w.fd, w.buffer, n);
  if (w.error != 0) return;
  w.written += n;
  // A reader that stopped needs no more: the writing fails as cancelled.
  if (w.progress != nullptr && !publish_written(*w.progress, w.written)) w.error = ECANCELED;
}

}  // namespace

bool flush_text_writer(TextWriter& w) {
  write_out(w, w.used);
  w.used = 0;
  return w.error == 0;
}

int write_error(const TextWriter& w) {
  return w.error;
}

namespace {

// Writes out whole blocks, or everything, so that `need` more bytes fit.
bool make_room(TextWriter& w, size_t need) {
  if (w.capacity - w.used >= need) return w.error == 0;
  const size_t whole = w.used - w.used % kWriteBlock;
  const size_t rest = w.used - whole;
  if (whole == 0 || w.capacity - rest < need) return flush_text_writer(w);
  write_out(w, whole);
  std::memmove(w.buffer, w.buffer + whole, rest);
  w.used = rest;
  return w.error == 0;
}

// Appends raw bytes, writing the buffer out whenever it fills.
void put(TextWriter& w, const unsigned char* p, size_t n) {
  while (n > 0) {
    if (w.used == w.capacity) make_room(w, 1);
    const size_t take = w.capacity - w.used < n ? w.capacity - w.used : n;
    std::memcpy(w.buffer + w.used, p, take);
    w.used += take;
    p += take;
    n -= take;
  }
}

}  // namespace

WriteRoom reserve_room(TextWriter& w, size_t need) {
  if (!make_room(w, need)) return {nullptr, 0};
  return {w.buffer + w.used, w.capacity - w.used};
}

void commit_room(TextWriter& w, size_t n) {
  w.used += n;
}

bool write_text(TextWriter& w, const unsigned char* text, size_t len) {
  const unsigned char* p = text;
  const unsigned char* end = text + len;
  while (p < end) {
    const void* lf = std::memchr(p, kLf, static_cast<size_t>(end - p));
    const unsigned char* stop = lf ? static_cast<const unsigned char*>(lf) : end;
    const size_t run = static_cast<size_t>(stop - p);
    // Most runs are a line that fits the buffer as it is: copied there with
    // its line break in one step, not byte counts checked twice over.
    if (w.capacity - w.used >= run + kLineBreakMax && w.error == 0) {
      std::memcpy(w.buffer + w.used, p, run);
      w.used += run;
      if (stop == end) break;
      w.used += put_line_break(w.buffer + w.used);
    } else {
      unsigned char line_break[2];
      const size_t break_len = put_line_break(line_break);
      put(w, p, run);
      if (stop == end) break;
      put(w, line_break, break_len);
    }
    p = stop + 1;
  }
  return w.error == 0;
}
