#include "rewrite/pass_one.h"

#include <cstring>

#include "io/text_mode.h"
#include "io/text_reader.h"
#include "io/text_writer.h"

namespace {

// Where the plain path stands in the chunk the reader would deliver next.
// Pass one's result depends on where chunks are cut: the first marker of a
// chunk decides whether it keeps its line breaks, so the chunks the rules
// see after a plain run must end where the reader would have ended them.
struct ChunkPlace {
  size_t used = 0;           // bytes of that chunk the plain path took
  bool marker_seen = false;  // a "*/" among them came first and decided
};

// One pass one in progress.
struct PassOne {
  TextReader& reader;
  TextWriter& writer;
  RewriteBuffers& buffers;
  const Implementation& impl;
  FileKind kind;
  PassOneState state;
  ChunkPlace place;
};

// Moves the chunk place on past a plain run, as read_chunk would have cut
// it, and records whether the run left a "*/" in the chunk now open: both
// of its bytes after that chunk's start.
void note_plain_run(ChunkPlace& place, const PlainRun& run) {
  const size_t origin = run.has_lf ? 0 : place.used;
  const size_t end = origin + run.line_len;
  const size_t chunk_start = end - end % kChunkMax;
  const bool same_chunk = !run.has_lf && end < kChunkMax;
  const bool close_here = run.has_close && origin + run.close_pos >= chunk_start;
  place.marker_seen = close_here || (same_chunk && place.marker_seen);
  place.used = end % kChunkMax;
}

// Drops the rest of a line that a comment cuts, straight from the reader's
// buffer, as the line-comment rule does in whatever chunks the line comes.
// Returns false, still cutting, where the input ends first (a Ctrl-Z is left
// for read_chunk to see).
bool drop_cut_line(PassOne& p) {
  for (;;) {
    const BufferedText text = buffered_text(p.reader);
    if (text.size == 0) return false;
    const void* lf = std::memchr(text.data, kLf, text.size);
    const size_t line = lf != nullptr
                            ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - text.data)
                            : text.size;
    if (const void* ctrl_z = std::memchr(text.data, kCtrlZ, line)) {
      consume_text(p.reader,
                   static_cast<size_t>(static_cast<const unsigned char*>(ctrl_z) - text.data));
      return false;
    }
    if (lf == nullptr) {
      consume_text(p.reader, text.size);
      continue;
    }
    consume_text(p.reader, line + 1);
    p.place = ChunkPlace{};
    end_cut_line(p.state.line);
    return true;
  }
}

// Why the plain path handed the text back to the chunk rules.
enum class PlainStop {
  input_ends,     // no more text to read, or too little to look ahead with
  rules_needed,   // a byte that the chunk rules must see
  cut_line_open,  // a cut line that the input or a Ctrl-Z ends
  write_failed,
};

// Passes the plain text at the reader's position straight to the writer,
// folded, for as long as the buffer holds some. Only outside a preserved
// comment, with no line comment being cut and nothing held back.
PlainStop take_plain_text(PassOne& p) {
  for (;;) {
    const BufferedText text = buffered_text(p.reader);
    if (text.size == 0) return PlainStop::input_ends;
    if (text.size <= kOverReadRoom) {
      // Too few bytes left to look ahead: keep them and read on, so that a
      // long plain line goes on through the refill.
      if (read_more_text(p.reader).size <= text.size) return PlainStop::input_ends;
      continue;
    }
    // Written out only when the room runs short, in whole blocks: a
    // system call costs more here than a copy.
    const WriteRoom room = reserve_room(p.writer, kOverReadRoom + kPlainPathRoom);
    if (room.size == 0) return PlainStop::write_failed;
    const size_t n = text.size + kOverReadRoom > room.size ? room.size - kOverReadRoom : text.size;
    const PlainRun run = p.impl.pass_one_plain(text.data, n, room.data, p.kind);
    if (run.taken == 0) return PlainStop::rules_needed;
    note_passed_text(p.state.line, text.data, run.taken);
    note_plain_run(p.place, run);
    consume_text(p.reader, run.taken);
    commit_room(p.writer, run.written);
    if (run.cut_open) {
      begin_cut_line(p.state.line);
      if (!drop_cut_line(p)) return PlainStop::cut_line_open;
      continue;
    }
    if (run.taken + kOverReadRoom < n) return PlainStop::rules_needed;
  }
}

// Runs pass one over a chunk straight into the writer's buffer. Outside a
// preserved comment the chunk comes out without line breaks, so nothing is
// left for the writer to convert; inside one, the result goes through the
// spare buffer and write_text. Returns false once writing has failed.
bool pass_one_into_writer(PassOne& p, const unsigned char* chunk, size_t len) {
  // One byte more, for a CR before the chunk's LF.
  const WriteRoom room = reserve_room(p.writer, len + kPassOneSlack + 1);
  if (room.size == 0) return false;
  unsigned char* const dst = room.data;
  const size_t n = p.impl.pass_one_chunk(p.state, chunk, len, dst, p.kind, p.place.marker_seen);
  p.place = ChunkPlace{};
  if (!p.state.in_preserved_comment) {
    commit_room(p.writer, n);
    return true;
  }
  // A line kept whole: its LF, if it ends the chunk and is its only one, is
  // written as the writer would write it, where it lies.
  if (n > 0 && dst[n - 1] == kLf && std::memchr(dst, kLf, n - 1) == nullptr) {
    commit_room(p.writer, n - 1 + put_line_break(dst + n - 1));
    return true;
  }
  std::memcpy(p.buffers.b, dst, n);
  return write_text(p.writer, p.buffers.b, n);
}

// The plain path where it can go, the chunk rules elsewhere, each chunk cut
// where the reader would have cut it.
Status run_with_plain_path(PassOne& p) {
  for (;;) {
    // A cut line still open here is one that the input or a Ctrl-Z ends,
    // which the chunk rules see below.
    const bool line_open = p.state.line.cutting && !drop_cut_line(p);
    if (!line_open && p.state.line.held_len == 0 && !p.state.in_preserved_comment &&
        take_plain_text(p) == PlainStop::write_failed) {
      return {Failure::write_temp, write_error(p.writer)};
    }
    const size_t limit = kReadLimit - p.place.used;
    const unsigned char* chunk = p.buffers.a;
    size_t len = take_chunk_in_place(p.reader, limit, chunk);
    if (len == 0) {
      chunk = p.buffers.a;
      const ReadStatus read = read_chunk(p.reader, p.buffers.a, limit, len);
      if (read == ReadStatus::end) return {};
      if (read == ReadStatus::error) return {Failure::read_input, read_error(p.reader)};
    }
    if (!pass_one_into_writer(p, chunk, len)) return {Failure::write_temp, write_error(p.writer)};
  }
}

// The rules a chunk at a time, as the reader delivers them.
Status run_by_chunks(PassOne& p) {
  for (;;) {
    size_t len = 0;
    const ReadStatus read = read_chunk(p.reader, p.buffers.a, kReadLimit, len);
    if (read == ReadStatus::end) return {};
    if (read == ReadStatus::error) return {Failure::read_input, read_error(p.reader)};
    const size_t n = p.impl.pass_one_chunk(p.state, p.buffers.a, len, p.buffers.b, p.kind, false);
    if (!write_text(p.writer, p.buffers.b, n)) return {Failure::write_temp, write_error(p.writer)};
  }
}

}  // namespace

namespace {

Status write_failure(const TextWriter& writer) {
  const Failure failure = writer_reserve_unknown(writer) ? Failure::reserve_unknown
                          : writer_hit_reserve(writer)   ? Failure::reserve_temp
                                                         : Failure::write_temp;
  return {failure, write_error(writer)};
}

}  // namespace

Status run_pass_one(int input_fd, int temp_fd, FileKind kind, RewriteBuffers& buffers,
                    const Implementation& impl, FileProgress* progress, const PassChecks& checks,
                    PassOneReport* report) {
  TextReader reader;
  open_text_reader(reader, input_fd, buffers.read, sizeof buffers.read, impl.find_text_mode_byte);
  ContentDigest digest;
  if (checks.digest_input) {
    start_digest(digest);
    digest_reads(reader, digest);
  }
  TextWriter writer;
  open_text_writer(writer, temp_fd, buffers.write, sizeof buffers.write);
  if (progress != nullptr) publish_progress(writer, *progress);
  if (checks.keep_root_reserve) keep_root_reserve(writer);
  PassOne p{reader, writer, buffers, impl, kind, {}, {}};
  Status status = impl.takes_plain_text ? run_with_plain_path(p) : run_by_chunks(p);
  if (status.failure == Failure::write_temp) status = write_failure(writer);
  if (status.failure != Failure::none) return status;
  const size_t n = finish_pass_one(p.state, buffers.b, kind);
  if (!write_text(writer, buffers.b, n) || !flush_text_writer(writer)) return write_failure(writer);
  if (report != nullptr) {
    report->temp_size = writer.written;
    report->input_read = bytes_read(reader);
    report->digest = checks.digest_input ? finish_digest(digest) : 0;
    report->ctrl_z_at = ctrl_z_offset(reader);
  }
  return {};
}
