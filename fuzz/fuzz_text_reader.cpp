// The text reader on arbitrary bytes, with an arbitrary buffer capacity and
// reads that return arbitrarily few bytes, against a direct conversion of
// the whole input: CR LF read as LF, Ctrl-Z ends it, chunks cut after each
// LF and after limit - 1 bytes. Also: text written by the writer reads back
// as the same text. This target links with -Wl,--wrap=read so that reads of
// the file under test can be shortened.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "io/text_reader.h"
#include "io/text_writer.h"
#include "support/chunks.h"

namespace {

// Reads of `short_fd` return at most the next of `short_sizes`, in turn.
int short_fd = -1;
const uint8_t* short_sizes = nullptr;
size_t short_count = 0;
size_t short_next = 0;

// Reads `fd` to the end with the given capacity and limit, checking each
// chunk against `expected` (cut as read_chunk cuts), and returns the text.
std::vector<unsigned char> read_all(int fd, size_t capacity, size_t limit,
                                    const std::vector<unsigned char>& expected) {
  std::vector<unsigned char> buffer(capacity);
  std::vector<unsigned char> chunk(limit > 1 ? limit : 1);
  TextReader reader;
  open_text_reader(reader, fd, buffer.data(), buffer.size());
  std::vector<unsigned char> text;
  size_t len = 0;
  ReadStatus status;
  size_t pos = 0;
  while ((status = read_chunk(reader, chunk.data(), limit, len)) == ReadStatus::chunk) {
    const size_t want = reader_chunk_length(expected.data() + pos, expected.size() - pos, limit);
    check(len == want, "chunk cut in the wrong place");
    check(chunk[len] == 0, "chunk not terminated");
    for (size_t i = 0; i < len; ++i)
      check(chunk[i] == expected[pos + i], "wrong byte");
    text.insert(text.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(len));
    pos += len;
  }
  check(status == ReadStatus::end, "read error on a memory file");
  check(limit <= 1 || pos == expected.size(), "input ended early");
  check(read_chunk(reader, chunk.data(), limit, len) == ReadStatus::end, "end is not sticky");
  return text;
}

}  // namespace

extern "C" ssize_t __real_read(int fd, void* buf, size_t count);

extern "C" ssize_t __wrap_read(int fd, void* buf, size_t count) {
  if (fd == short_fd && short_count > 0 && count > 0) {
    const size_t most = short_sizes[short_next++ % short_count];
    if (most > 0 && most < count) count = most;
  }
  return __real_read(fd, buf, count);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Header: capacity (2 bytes), limit (1 byte), count of read sizes, sizes.
  if (size < 4) return 0;
  const size_t capacity = 2 + ((static_cast<size_t>(data[0]) << 8 | data[1]) % 1024);
  const size_t limit = data[2] % 200;
  const size_t sizes = data[3] % 16;
  if (size < 4 + sizes) return 0;
  const uint8_t* content = data + 4 + sizes;
  const size_t content_len = size - 4 - sizes;

  const std::vector<unsigned char> expected = read_in_text_mode(content, content_len);
  const int fd = memory_file(content, content_len);
  short_fd = fd;
  short_sizes = data + 4;
  short_count = sizes;
  short_next = 0;
  read_all(fd, capacity, limit, expected);
  close(fd);

  // What the writer makes of the text reads back as that text.
  if (limit > 1) {
    const int out = memfd_create("fuzz-out", MFD_CLOEXEC);
    std::vector<unsigned char> wbuf(capacity);
    TextWriter writer;
    open_text_writer(writer, out, wbuf.data(), wbuf.size());
    check(write_text(writer, expected.data(), expected.size()), "write_text");
    check(flush_text_writer(writer), "flush");
    check(lseek(out, 0, SEEK_SET) == 0, "lseek");
    short_fd = out;
    short_next = 0;
    check(read_all(out, capacity, limit, expected) == expected, "writer then reader changed text");
    close(out);
  }
  short_fd = -1;
  return 0;
}
