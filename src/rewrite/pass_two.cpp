#include "rewrite/pass_two.h"

#include <unistd.h>

#include <cerrno>

#include "io/text_reader.h"
#include "io/text_writer.h"

namespace {

Status read_failure(const TextReader& reader) {
  if (wrong_length(reader)) return {Failure::temp_changed, 0};
  return {Failure::read_temp, read_error(reader)};
}

Status write_failure(const TextWriter& writer) {
  const Failure failure = writer_reserve_unknown(writer) ? Failure::reserve_unknown
                          : writer_hit_reserve(writer)   ? Failure::reserve_output
                                                         : Failure::write_output;
  return {failure, write_error(writer)};
}

// One pass two in progress.
struct PassTwo {
  TextReader& reader;
  TextWriter& writer;
  RewriteBuffers& buffers;
  const Implementation& impl;
  FileKind kind;
  PassTwoState state;
};

// Reads the next chunk and runs the rules over it. Returns false at the end
// of the input, with `status` set where a read or write failed.
bool pass_two_chunk_into_writer(PassTwo& p, Status& status) {
  unsigned char* const a = p.buffers.a;
  size_t len = 0;
  const ReadStatus read = read_chunk(p.reader, a, kReadLimit, len);
  if (read == ReadStatus::end) return false;
  if (read == ReadStatus::error) {
    status = read_failure(p.reader);
    return false;
  }
  const size_t n = p.impl.pass_two_chunk(p.state, a, len, p.buffers.b, a, p.kind);
  if (!write_text(p.writer, a, n)) {
    status = write_failure(p.writer);
    return false;
  }
  return true;
}

// Pass two gives the same bytes however its input is cut into chunks (its
// rules carry their state across every cut). So the text is taken straight
// from the reader's buffer by the plain path, which writes its result, line
// breaks as CR LF, straight into the writer's buffer: two copies of each
// byte instead of four. The bytes it leaves (Ctrl-Z, a CR at the end of
// the buffer) go through read_chunk with the chunk around them.
Status run_with_plain_path(PassTwo& p) {
  Status status;
  for (;;) {
    const BufferedText text = buffered_text(p.reader);
    if (text.size == 0) break;
    // Written out only when the room runs short, in whole blocks: a
    // system call costs more here than a copy.
    const WriteRoom room = reserve_room(p.writer, kPassTwoSlack + kPlainPathRoom);
    if (room.size == 0) return write_failure(p.writer);
    size_t taken = 0;
    commit_room(p.writer, p.impl.pass_two_plain(p.state, text.data, text.size, room.data, room.size,
                                                p.kind, taken));
    consume_text(p.reader, taken);
    if (taken == 0 && !pass_two_chunk_into_writer(p, status)) break;
  }
  return status;
}

// The rules a chunk at a time, as the reader delivers them.
Status run_by_chunks(PassTwo& p) {
  Status status;
  while (pass_two_chunk_into_writer(p, status)) {
  }
  return status;
}

// Pass two from the reader to `out_fd`.
Status run_pass_two_on(TextReader& reader, int out_fd, FileKind kind, RewriteBuffers& buffers,
                       const Implementation& impl, const PassChecks& checks) {
  TextWriter writer;
  open_text_writer(writer, out_fd, buffers.write, sizeof buffers.write);
  if (checks.keep_root_reserve) keep_root_reserve(writer);
  PassTwo p{reader, writer, buffers, impl, kind, {}};
  const Status status = impl.takes_plain_text ? run_with_plain_path(p) : run_by_chunks(p);
  if (status.failure != Failure::none) return status;
  if (read_error(reader) != 0) return read_failure(reader);
  const size_t n = finish_pass_two(p.state, buffers.b, buffers.a, kind);
  if (!write_text(writer, buffers.a, n) || !flush_text_writer(writer)) {
    return write_failure(writer);
  }
  return {};
}

}  // namespace

Status run_pass_two(int temp_fd, int out_fd, FileKind kind, RewriteBuffers& buffers,
                    const Implementation& impl, uint64_t temp_size, const PassChecks& checks) {
  if (::lseek(temp_fd, 0, SEEK_SET) != 0) return {Failure::read_temp, errno};
  TextReader reader;
  open_text_reader(reader, temp_fd, buffers.read, sizeof buffers.read, impl.find_text_mode_byte);
  if (temp_size != kAnyLength) expect_length(reader, temp_size);
  return run_pass_two_on(reader, out_fd, kind, buffers, impl, checks);
}

Status run_pass_two_side_by_side(int temp_fd, FileProgress& progress, int out_fd, FileKind kind,
                                 RewriteBuffers& buffers, const Implementation& impl,
                                 const PassChecks& checks) {
  TextReader reader;
  open_text_reader_behind(reader, temp_fd, progress, buffers.read, sizeof buffers.read,
                          impl.find_text_mode_byte);
  return run_pass_two_on(reader, out_fd, kind, buffers, impl, checks);
}
