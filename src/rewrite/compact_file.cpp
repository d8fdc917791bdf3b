#include "rewrite/compact_file.h"

#include <unistd.h>

#include <cerrno>

#include "io/text_reader.h"
#include "io/text_writer.h"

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
  for (;;) {
    size_t len = 0;
    const ReadStatus read = read_chunk(reader, a, kReadLimit, len);
    if (read == ReadStatus::end) break;
    if (read == ReadStatus::error) return {Failure::read_temp, reader.error};
    const size_t n = pass_two_chunk(state, a, len, b, a, kind);
    if (!write_text(writer, a, n)) return {Failure::write_output, writer.error};
  }
  const size_t n = finish_pass_two(state, b, a, kind);
  if (!write_text(writer, a, n) || !flush_text_writer(writer)) {
    return {Failure::write_output, writer.error};
  }
  return {};
}
