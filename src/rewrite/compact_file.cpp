#include "rewrite/compact_file.h"

#include <unistd.h>

#include <cerrno>

#include "io/text_mode_bytes.h"
#include "io/text_reader.h"
#include "io/text_writer.h"
#include "rules/pass_two_plain.h"

// Pass two gives the same bytes however its input is cut into chunks (its
// rules carry their state across every cut). So on the wide paths the text
// is taken straight from the reader's buffer by pass_two_plain, which writes
// its result, line breaks as CR LF, straight into the writer's buffer: two
// copies of each byte instead of four. On the scalar path only text with no
// LF, CR or Ctrl-Z is taken that way. The bytes left over (Ctrl-Z, a CR at
// the end of the buffer, and on the scalar path every special byte) go
// through read_chunk with the chunk around them.
Status compact_file(int temp_fd, int out_fd, FileKind kind, RewriteBuffers& buffers,
                    ScanPath path) {
  if (::lseek(temp_fd, 0, SEEK_SET) != 0) return {Failure::read_temp, errno};
  TextReader reader;
  open_text_reader(reader, temp_fd, buffers.read, sizeof buffers.read);
  reader.path = path;
  TextWriter writer;
  open_text_writer(writer, out_fd, buffers.write, sizeof buffers.write);

  PassTwoState state;
  state.path = path;
  unsigned char* const a = buffers.a;
  unsigned char* const b = buffers.b;
  constexpr size_t kChunk = kReadLimit - 1;
  static_assert(kChunk + kPassTwoSlack <= kStreamBufferSize);
  static_assert(kMinDirectRun >= kPassTwoPlainMinRoom);
  for (;;) {
    const size_t avail = buffered_text(reader);
    if (avail == 0) break;
    const unsigned char* src = reader.buffer + reader.pos;
    // Written out only when the room runs short, in whole blocks: a
    // system call costs more here than a copy.
    if (!make_room(writer, kPassTwoSlack + kMinDirectRun)) {
      return {Failure::write_output, writer.error};
    }
    if (path != ScanPath::scalar) {
      // One loop over the buffered text, up to a byte it leaves to the
      // reader or the end of the writer's room.
      size_t taken = 0;
      writer.used += pass_two_plain(state, src, avail, writer.buffer + writer.used,
                                    writer.capacity - writer.used, kind, taken);
      reader.pos += taken;
      if (taken > 0) continue;
    } else {
      size_t limit = writer.capacity - writer.used - kPassTwoSlack;
      if (avail < limit) limit = avail;
      if (kChunk < limit) limit = kChunk;
      const size_t plain = find_text_mode_byte(path, src, limit);
      if (plain > 0) {
        writer.used += pass_two_chunk(state, src, plain, b, writer.buffer + writer.used, kind);
        reader.pos += plain;
        continue;
      }
    }
    size_t len = 0;
    const ReadStatus read = read_chunk(reader, a, kReadLimit, len);
    if (read == ReadStatus::end) break;
    if (read == ReadStatus::error) return {Failure::read_temp, reader.error};
    const size_t n = pass_two_chunk(state, a, len, b, a, kind);
    if (!write_text(writer, a, n)) return {Failure::write_output, writer.error};
  }
  if (reader.error != 0) return {Failure::read_temp, reader.error};
  const size_t n = finish_pass_two(state, b, a, kind);
  if (!write_text(writer, a, n) || !flush_text_writer(writer)) {
    return {Failure::write_output, writer.error};
  }
  return {};
}
