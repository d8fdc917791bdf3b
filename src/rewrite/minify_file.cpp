#include "rewrite/minify_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "io/file_ops.h"
#include "io/text_reader.h"
#include "io/text_writer.h"
#include "io/unique_fd.h"
#include "rewrite/compact_file.h"
#include "rules/plain_lines.h"

namespace {

struct BuffersUnmapper {
  void operator()(RewriteBuffers* p) const { ::munmap(p, sizeof *p); }
};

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

namespace {

// Pass two into a new file under `name`, the input being under `backup`.
// On failure the partial output goes and the backup is moved back.
Status write_output(const char* name, const char* backup, const struct stat& input_stat,
                    int temp_fd, FileKind kind, RewriteBuffers& buffers, bool& input_in_backup) {
  int out_raw = -1;
  Status status;
  if (const int err = create_file_like(name, input_stat, out_raw)) {
    status = {Failure::create_output, err};
  } else {
    UniqueFd out(out_raw);
    status = compact_file(temp_fd, out.get(), kind, buffers);
    if (status.failure != Failure::none) {
      remove_if_same(name, out.get());
    } else if (const int close_err = out.close_checked()) {
      // The descriptor is gone, but the file under `name` is the one we
      // created exclusively a moment ago.
      ::unlink(name);
      status = {Failure::close_output, close_err};
    }
  }
  if (status.failure != Failure::none && move_no_replace(backup, name) != 0) {
    input_in_backup = true;
  }
  return status;
}

}  // namespace

RewriteResult minify_file(const char* name, FileKind kind) {
  RewriteResult result;
  auto fail = [&result](Failure failure, int error) {
    result.failure = failure;
    result.error = error;
    return result;
  };

  // Mapped in whole up front: one call instead of a page fault for each page
  // as it is first touched, and a run takes the same memory whatever its
  // input, small files included.
  void* const mapped = ::mmap(nullptr, sizeof(RewriteBuffers), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (mapped == MAP_FAILED) return fail(Failure::out_of_memory, errno);
  const std::unique_ptr<RewriteBuffers, BuffersUnmapper> buffers(
      static_cast<RewriteBuffers*>(mapped));

  // O_NONBLOCK: opening a FIFO must not hang before it is refused below.
  UniqueFd input(::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!input.valid()) return fail(Failure::open_input, errno);
  struct stat input_stat;
  if (::fstat(input.get(), &input_stat) != 0) return fail(Failure::open_input, errno);
  if (!S_ISREG(input_stat.st_mode)) return fail(Failure::not_regular, 0);

  char backup[kBackupNameSize];
  const int backup_len = std::snprintf(backup, sizeof backup, kBackupSuffixFormat, name);
  if (backup_len < 0 || static_cast<size_t>(backup_len) >= sizeof backup) {
    return fail(Failure::make_backup, ENAMETOOLONG);
  }

  std::memcpy(result.temp_name, kTempFileName, sizeof kTempFileName);
  int temp_raw = -1;
  if (const int err = create_unique_file(result.temp_name, kTempFileSuffixLength, temp_raw)) {
    return fail(Failure::create_temp, err);
  }
  // Pass two reads this very descriptor back, so a file swapped in under the
  // temporary name is never what gets published.
  UniqueFd temp(temp_raw);

  Status status = strip_into_temp(input.get(), temp.get(), kind, *buffers);
  input.close_checked();  // read-only: nothing to lose if closing fails
  if (status.failure == Failure::none) {
    if (const int err = move_no_replace(name, backup)) {
      status = {err == EEXIST ? Failure::backup_exists : Failure::make_backup, err};
    } else if (!is_same_unchanged(backup, input_stat)) {
      // The file moved is not what pass one read (an editor saved over it
      // meanwhile): publishing the old text would hide the newer one in the
      // backup. Put it back and leave it to a later run.
      status = {Failure::input_changed, 0};
      if (move_no_replace(backup, name) != 0) result.input_in_backup = true;
    } else {
      status = write_output(name, backup, input_stat, temp.get(), kind, *buffers,
                            result.input_in_backup);
    }
  }

  const int remove_err = remove_if_same(result.temp_name, temp.get());
  if (status.failure == Failure::none && remove_err != 0) {
    status = {Failure::remove_temp, remove_err};
  }
  result.failure = status.failure;
  result.error = status.error;
  return result;
}
