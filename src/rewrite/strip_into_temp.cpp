#include "rewrite/strip_into_temp.h"

#include <cstring>

#include "io/text_reader.h"
#include "io/text_writer.h"
#include "rules/plain_lines.h"

namespace {

// Room the plain-text kernel may write past what it reports (64 bytes), and
// more than the bytes it may leave at the end for want of a whole vector and
// the two bytes after it.
constexpr size_t kPlainSlack = 128;
static_assert(kReadLimit - 1 + kPassOneSlack + 1 <= kStreamBufferSize);

// Moves the reader's chunk on past a plain run, as read_chunk would have cut
// it, and records whether the run left a "*/" in the chunk now open: both
// of its bytes after that chunk's start.
void note_chunk_markers(TextReader& reader, PassOneState& state, const PlainRun& run) {
  constexpr size_t kChunk = kReadLimit - 1;
  const size_t origin = run.has_lf ? 0 : reader.chunk_used;
  const size_t end = origin + run.line_len;
  const size_t chunk_start = end - end % kChunk;
  const bool same_chunk = !run.has_lf && end < kChunk;
  const bool close_here = run.has_close && origin + run.close_pos >= chunk_start;
  state.chunk_marker_seen = close_here || (same_chunk && state.chunk_marker_seen);
  reader.chunk_used = end % kChunk;
}

// Drops the rest of a line that a comment cuts, straight from the reader's
// buffer, as the line-comment rule does in whatever chunks the line comes.
// Returns false, still cutting, where the input ends first (a Ctrl-Z is left
// for read_chunk to see).
bool drop_cut_line(TextReader& reader, PassOneState& state) {
  for (;;) {
    const size_t n = buffered_text(reader);
    if (n == 0) return false;
    const unsigned char* src = reader.buffer + reader.pos;
    const void* lf = std::memchr(src, '\n', n);
    const size_t line =
        lf != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - src) : n;
    if (const void* ctrl_z = std::memchr(src, 26, line)) {
      reader.pos += static_cast<size_t>(static_cast<const unsigned char*>(ctrl_z) - src);
      return false;
    }
    if (lf == nullptr) {
      reader.pos += n;
      continue;
    }
    reader.pos += line + 1;
    reader.chunk_used = 0;
    state.chunk_marker_seen = false;
    end_cut_line(state.line);
    return true;
  }
}

// Passes the plain text at the reader's position (see plain_lines.h) straight
// to the writer, folded, for as long as the buffer holds some. Only outside a
// preserved comment, with no line comment being cut and nothing held back.
// Returns false once writing has failed.
bool take_plain_text(TextReader& reader, TextWriter& writer, PassOneState& state, FileKind kind) {
  for (;;) {
    size_t n = buffered_text(reader);
    if (n == 0) return true;
    if (n <= kPlainSlack) {
      // Too few bytes left to look ahead: keep them and read on, so that a
      // long plain line goes on through the refill.
      if (read_more_text(reader) <= n) return true;
      continue;
    }
    // Written out only when the room runs short, in whole blocks: a
    // system call costs more here than a copy.
    if (!make_room(writer, kPlainSlack + kMinDirectRun)) return false;
    if (n + kPlainSlack > writer.capacity - writer.used)
      n = writer.capacity - writer.used - kPlainSlack;
    const unsigned char* src = reader.buffer + reader.pos;
    const PlainRun run = fold_plain_run(state.path, src, n, writer.buffer + writer.used, kind);
    if (run.taken == 0) return true;
    note_plain_text(state.line, src, run.taken);
    note_chunk_markers(reader, state, run);
    reader.pos += run.taken;
    writer.used += run.written;
    if (run.cut_open) {
      state.line.cutting = true;
      if (!drop_cut_line(reader, state)) return true;
      continue;
    }
    if (run.taken + kPlainSlack < n) return true;  // stopped at a byte the rules must see
  }
}

// Runs pass one over a chunk straight into the writer's buffer. Outside a
// preserved comment the chunk comes out without line breaks, so nothing is
// left for the writer to convert; inside one, the result goes through
// `spare` and write_text. Returns false once writing has failed.
bool pass_one_into_writer(PassOneState& state, const unsigned char* chunk, size_t len,
                          TextWriter& writer, unsigned char* spare, FileKind kind) {
  // One byte more, for a CR before the chunk's LF.
  if (!make_room(writer, len + kPassOneSlack + 1)) return false;
  unsigned char* const dst = writer.buffer + writer.used;
  const size_t n = pass_one_chunk(state, chunk, len, dst, kind);
  if (!state.in_preserved_comment) {
    writer.used += n;
    return true;
  }
  // A line kept whole: its LF, if it ends the chunk and is its only one, is
  // written as CR LF where it lies.
  if (n > 0 && dst[n - 1] == '\n' && std::memchr(dst, '\n', n - 1) == nullptr) {
    dst[n - 1] = '\r';
    dst[n] = '\n';
    writer.used += n + 1;
    return true;
  }
  std::memcpy(spare, dst, n);
  return write_text(writer, spare, n);
}

}  // namespace

Status strip_into_temp(int input_fd, int temp_fd, FileKind kind, RewriteBuffers& buffers,
                       ScanPath path) {
  TextReader reader;
  open_text_reader(reader, input_fd, buffers.read, sizeof buffers.read);
  reader.path = path;
  TextWriter writer;
  open_text_writer(writer, temp_fd, buffers.write, sizeof buffers.write);

  PassOneState state;
  state.path = path;
  for (;;) {
    // The scalar path leaves everything to the chunk rules.
    if (state.line.cutting && path != ScanPath::scalar) drop_cut_line(reader, state);
    if (!state.line.cutting && state.line.held_len == 0 && !state.in_preserved_comment &&
        !take_plain_text(reader, writer, state, kind)) {
      return {Failure::write_temp, writer.error};
    }
    const unsigned char* chunk = buffers.a;
    size_t len = take_chunk_in_place(reader, kReadLimit, chunk);
    if (len == 0) {
      chunk = buffers.a;
      const ReadStatus read = read_chunk(reader, buffers.a, kReadLimit, len);
      if (read == ReadStatus::end) break;
      if (read == ReadStatus::error) return {Failure::read_input, reader.error};
    }
    if (!pass_one_into_writer(state, chunk, len, writer, buffers.b, kind)) {
      return {Failure::write_temp, writer.error};
    }
  }
  const size_t n = finish_pass_one(state, buffers.b, kind);
  if (!write_text(writer, buffers.b, n) || !flush_text_writer(writer)) {
    return {Failure::write_temp, writer.error};
  }
  return {};
}
