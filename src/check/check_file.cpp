#include "check/check_file.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <new>

#include "buffer_sizes.h"
#include "check/helper_thread.h"
#include "check/script_lexer.h"
#include "check/style_lexer.h"
#include "fast/implementation.h"
#include "io/file_progress.h"
#include "io/text_reader.h"

// Two sides, each reading the file on its own: the input's side lexes the
// text as read; the output's side runs pare's passes over it and lexes the
// result. Each fills its queue of tokens, and the comparison takes from
// both. Nothing ties one side's reading to the other's, so neither waits
// for the other but for room in its queue, and the output's side may run on
// a thread of its own. The comparison waits for the tokens it looks at, so
// what it reports is the same whichever side is ahead.

namespace {

// A side's window on its text: what was read and is not yet lexed.
constexpr size_t kWindowSize = 512 * 1024;
// Text a side reads at a time, a line at a time as pare's reader cuts it.
constexpr size_t kReadAhead = 64 * 1024;
// Room a side needs in its window to read a line more: the line through
// both passes, and what pass two may still hold.
constexpr size_t kLineRoom = 4 * kWorkBufferSize;
// Files from this size on have their output's side on the helper thread;
// below it the hand-over costs more than it saves.
constexpr uint64_t kSideBySideFrom = 256 * 1024;
// A cache line, with room for the neighbouring line that some CPUs fetch
// with it.
constexpr size_t kLine = 128;
// The output's ring: the output's side fills it as far ahead of the
// comparison as this, which is shown a queue's worth at a time. Far enough
// that the cache lines the comparison read have left its core before the
// lexer writes them again: a line written on one core while another holds
// it costs a trip between them at each write.
constexpr size_t kOutputRing = 4 * kQueueCapacity;
static_assert((kOutputRing & (kOutputRing - 1)) == 0);
// Set in `out_given` once the output's side has given its last token.
constexpr uint64_t kOutputDone = uint64_t{1} << 63;

struct Window {
  alignas(kLine) unsigned char text[kWindowSize];
  size_t start = 0;    // the first byte not yet lexed
  size_t used = 0;     // one past the last byte read
  bool ended = false;  // no more text comes
};

// Moves what is not yet lexed to the window's start.
void compact(Window& w) {
  if (w.start == 0) return;
  std::memmove(w.text, w.text + w.start, w.used - w.start);
  w.used -= w.start;
  w.start = 0;
}

void start_window(Window& w) {
  w.start = w.used = 0;
  w.ended = false;
}

}  // namespace

struct Checker {
  // Set for each file, read by both sides.
  FileKind kind = FileKind::none;
  const Implementation* impl = nullptr;
  FileProgress whole;         // the whole file is there: each side reads at its own offset
  bool helper_tried = false;  // set at the start for a checker on one thread
  HelperThread helper;        // runs the output's side of large files

  // The input's side, on this thread.
  alignas(kLine) unsigned char in_read[kStreamBufferSize];
  TextReader in_reader;
  int in_error = 0;
  Window input;
  TokenQueue in;
  ScriptLexer script_in;
  StyleLexer style_in;
  Comparison comparison;
  uint64_t taken = 0;  // tokens of the output taken by the comparison

  // The output's side, on the helper or on this thread.
  alignas(kLine) unsigned char out_read[kStreamBufferSize];
  TextReader out_reader;
  int out_error = 0;
  unsigned char a[kWorkBufferSize];
  unsigned char b[kWorkBufferSize];
  unsigned char work[kWorkBufferSize];
  unsigned char mid[kWorkBufferSize];  // pass one's output, as pass two takes it
  size_t mid_used = 0;
  PassOneState one;
  PassTwoState two;
  Window output;
  ScriptLexer script_out;
  StyleLexer style_out;
  TokenQueue made;          // where the output's lexer makes its tokens
  uint64_t made_total = 0;  // tokens made since the file's start

  // The output's tokens, the comparison's view of them, and the counts the
  // two sides trade.
  alignas(kLine) Token out_ring[kOutputRing];
  TokenQueue out;
  alignas(kLine) std::atomic<uint64_t> out_given{0};  // tokens in `out`, | kOutputDone
  alignas(kLine) std::atomic<uint64_t> out_taken{0};  // tokens the comparison is done with
  std::atomic<bool> stop{false};                      // the input's side failed: stop
  alignas(kLine) char after[kLine];                   // keeps what follows off the last line
};

namespace {

// --- The input's side ---

// Reads about kReadAhead bytes more into the input's window, a line at a
// time; marks the window ended at the end (or on an error, kept in
// in_error).
void read_input(Checker& k) {
  compact(k.input);
  size_t got = 0;
  while (got < kReadAhead && kWindowSize - k.input.used >= kWorkBufferSize) {
    size_t len = 0;
    const ReadStatus read = read_chunk(k.in_reader, k.input.text + k.input.used, kReadLimit, len);
    if (read != ReadStatus::chunk) {
      if (read == ReadStatus::error) k.in_error = read_error(k.in_reader);
      k.input.ended = true;
      return;
    }
    k.input.used += len;
    got += len;
  }
}

// Lexes the input until its queue is full or its lexer has ended.
void fill_input(Checker& k) {
  for (;;) {
    if (k.in.ended || queue_full(k.in)) return;
    Window& w = k.input;
    const size_t n =
        k.kind == FileKind::js
            ? lex_script(k.script_in, w.text + w.start, w.used - w.start, w.ended, k.in)
            : lex_style(k.style_in, w.text + w.start, w.used - w.start, w.ended, k.in);
    w.start += n;
    if (k.in.ended || queue_full(k.in)) return;
    if (!w.ended) read_input(k);
  }
}

// --- The output's side ---

void append_output(Checker& k, const unsigned char* text, size_t n) {
  std::memcpy(k.output.text + k.output.used, text, n);
  k.output.used += n;
}

// Runs pass two over what `mid` holds, into the output's window.
void flush_pass_two(Checker& k) {
  if (k.mid_used == 0) return;
  const size_t n = k.impl->pass_two_chunk(k.two, k.mid, k.mid_used, k.work, k.mid, k.kind);
  k.mid_used = 0;
  append_output(k, k.mid, n);
}

// Takes pass one's output to pass two, a full chunk at a time: pass two
// gives the same text whatever its chunks (pare cuts them at each LF as
// well, which would only cost more calls here).
void feed_pass_two(Checker& k, const unsigned char* text, size_t n) {
  while (n > 0) {
    const size_t take = kChunkMax - k.mid_used < n ? kChunkMax - k.mid_used : n;
    std::memcpy(k.mid + k.mid_used, text, take);
    k.mid_used += take;
    text += take;
    n -= take;
    if (k.mid_used == kChunkMax) flush_pass_two(k);
  }
}

// Reads about kReadAhead bytes more, a line at a time, through pare's
// passes into the output's window (pass two gives the same text whatever
// its chunks, so what it holds is flushed for the lexer); at the end, what
// the passes still hold, and the window is marked ended.
void read_output(Checker& k) {
  compact(k.output);
  size_t got = 0;
  while (got < kReadAhead && kWindowSize - k.output.used >= kLineRoom) {
    const unsigned char* chunk = k.a;
    size_t len = take_chunk_in_place(k.out_reader, kReadLimit, chunk);
    const ReadStatus read =
        len > 0 ? ReadStatus::chunk : read_chunk(k.out_reader, k.a, kReadLimit, len);
    if (read == ReadStatus::error) {
      k.out_error = read_error(k.out_reader);
      k.output.ended = true;
      return;
    }
    if (read == ReadStatus::end) {
      const size_t n1 = finish_pass_one(k.one, k.b, k.kind);
      feed_pass_two(k, k.b, n1);
      flush_pass_two(k);
      append_output(k, k.a, finish_pass_two(k.two, k.work, k.a, k.kind));
      k.output.ended = true;
      return;
    }
    const size_t n1 = k.impl->pass_one_chunk(k.one, chunk, len, k.b, k.kind, false);
    feed_pass_two(k, k.b, n1);
    got += len;
  }
  flush_pass_two(k);
}

// Lexes the output, as far as the comparison has left room in the ring,
// and hands the new tokens over. The lexer makes them in `made`, on cache
// lines the comparison never reads, and they go into the ring in block
// copies: a line written on one core while the other holds it costs a trip
// between them at each write, which made the lexer three times slower.
void lex_output(Checker& k) {
  const uint64_t taken = k.out_taken.load(std::memory_order_acquire);
  if (taken > k.made_total) return;  // the comparison stopped
  const size_t room = kOutputRing - static_cast<size_t>(k.made_total - taken);
  if (room == 0) return;
  TokenQueue& made = k.made;
  made.head = static_cast<size_t>(k.made_total) & made.mask;
  made.count = 0;
  made.limit = room < kQueueCapacity ? room : kQueueCapacity;
  made.ended = false;
  Window& w = k.output;
  const size_t n = k.kind == FileKind::js
                       ? lex_script(k.script_out, w.text + w.start, w.used - w.start, w.ended, made)
                       : lex_style(k.style_out, w.text + w.start, w.used - w.start, w.ended, made);
  w.start += n;
  for (size_t done = 0; done < made.count;) {
    const size_t from = (made.head + done) & made.mask;
    const size_t to = static_cast<size_t>(k.made_total + done) & (kOutputRing - 1);
    size_t piece = made.count - done;
    if (piece > made.mask + 1 - from) piece = made.mask + 1 - from;
    if (piece > kOutputRing - to) piece = kOutputRing - to;
    std::memcpy(k.out_ring + to, made.items + from, piece * sizeof(Token));
    done += piece;
  }
  k.made_total += made.count;
  const bool done = made.ended || k.out_error != 0;
  if (made.count > 0 || done) {
    k.out_given.store(k.made_total | (done ? kOutputDone : 0), std::memory_order_release);
    k.out_given.notify_one();
  }
}

bool output_done(const Checker& k) {
  return (k.out_given.load(std::memory_order_relaxed) & kOutputDone) != 0;
}

// Makes output tokens until the queue is full or the output has ended.
void fill_output(Checker& k) {
  for (;;) {
    if (output_done(k) || k.stop.load(std::memory_order_acquire)) return;
    lex_output(k);
    if (output_done(k) ||
        k.made_total - k.out_taken.load(std::memory_order_relaxed) == kOutputRing ||
        k.stop.load(std::memory_order_acquire)) {
      return;
    }
    if (!k.output.ended) read_output(k);
  }
}

// The output's side on the helper: fills the queue whenever the
// comparison has made room, to the end or until told to stop.
void output_side(void* checker) {
  Checker& k = *static_cast<Checker*>(checker);
  for (;;) {
    // Looked at before the stop: a stop comes with a change of out_taken.
    const uint64_t taken = k.out_taken.load(std::memory_order_acquire);
    if (k.stop.load(std::memory_order_acquire)) return;
    fill_output(k);
    if (output_done(k) || k.stop.load(std::memory_order_acquire)) return;
    wait_for_change(k.out_taken, taken);  // the ring is full
  }
}

// --- The comparison, on this thread ---

// Brings this thread's view of `out` up to what the output's side gave,
// and returns that.
uint64_t see_output(Checker& k) {
  const uint64_t given = k.out_given.load(std::memory_order_acquire);
  const uint64_t ahead = (given & ~kOutputDone) - k.taken;
  k.out.head = static_cast<size_t>(k.taken) & k.out.mask;
  k.out.count = ahead < kQueueCapacity ? static_cast<size_t>(ahead) : kQueueCapacity;
  k.out.ended = (given & kOutputDone) != 0 && ahead <= kQueueCapacity;
  return given;
}

// Tells the output's side how far the comparison has taken its tokens.
void give_back(Checker& k, size_t taken_now) {
  if (taken_now == 0) return;
  k.taken += taken_now;
  k.out_taken.store(k.taken, std::memory_order_release);
  k.out_taken.notify_one();
}

void start_sides(Checker& k, int fd, uint64_t size) {
  k.whole.written.store(size);
  k.whole.state.store(static_cast<uint32_t>(WritingState::complete));
  open_text_reader_behind(k.in_reader, fd, k.whole, k.in_read, sizeof k.in_read,
                          k.impl->find_text_mode_byte);
  open_text_reader_behind(k.out_reader, fd, k.whole, k.out_read, sizeof k.out_read,
                          k.impl->find_text_mode_byte);
  k.in_error = k.out_error = 0;
  start_window(k.input);
  start_window(k.output);
  k.in.head = k.in.count = k.out.head = k.out.count = 0;
  k.in.ended = k.out.ended = false;
  k.mid_used = 0;
  k.one = PassOneState{};
  k.two = PassTwoState{};
  k.made_total = k.taken = 0;
  k.out_given.store(0);
  k.out_taken.store(0);
  k.stop.store(false);
  start_script_lexer(k.script_in);
  start_script_lexer(k.script_out);
  start_style_lexer(k.style_in);
  start_style_lexer(k.style_out);
}

}  // namespace

Checker* make_checker(Lexing lexing) {
  Checker* k = new (std::nothrow) Checker;
  if (k == nullptr) return nullptr;
  k->helper_tried = lexing == Lexing::one_thread;
  k->out.items = k->out_ring;
  k->out.mask = kOutputRing - 1;
  return k;
}

void free_checker(Checker* checker) {
  if (checker != nullptr) stop_helper(checker->helper);
  delete checker;
}

int check_open_file(Checker& k, int fd, FileKind kind, PlaceSink& sink) {
  k.impl = &active_implementation();
  k.kind = kind;
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  const auto size = static_cast<uint64_t>(st.st_size);
  start_sides(k, fd, size);
  start_comparison(k.comparison, kind == FileKind::js);
  if (size >= kSideBySideFrom && !k.helper_tried) {
    k.helper_tried = true;
    // Each side waits for the other by looking for a while: on one
    // processor, that would only take turns from the side it waits for.
    if (usable_processors() > 1) start_helper(k.helper);
  }
  const bool side_by_side = size >= kSideBySideFrom && k.helper.running;
  if (side_by_side) post_to_helper(k.helper, output_side, &k);
  for (;;) {
    fill_input(k);
    if (k.in_error != 0) break;
    if (!side_by_side) fill_output(k);
    const uint64_t given = see_output(k);
    // (Once the output's side is done, its error is there to read.)
    if ((given & kOutputDone) != 0 && k.out_error != 0) break;
    const size_t in_head = k.in.head;
    const size_t in_count = k.in.count;
    const size_t out_count = k.out.count;
    compare_tokens(k.comparison, k.in, k.out, sink);
    give_back(k, out_count - k.out.count);
    if (k.in.ended && k.in.count == 0 && k.out.ended && k.out.count == 0) break;
    if (k.in.head != in_head || k.in.count != in_count || k.out.count != out_count) continue;
    // The comparison waits for the output's tokens: the input's queue is
    // full or ended, and the output's side fills its own.
    if (side_by_side) wait_for_change(k.out_given, given);
  }
  if (side_by_side) {
    k.stop.store(true, std::memory_order_release);
    k.out_taken.fetch_add(1, std::memory_order_release);  // wakes a side waiting for room
    k.out_taken.notify_one();
    wait_for_job(k.helper);
  }
  if (k.in_error != 0) return k.in_error;
  if (k.out_error != 0) return k.out_error;
  // A Ctrl-Z ends what pare reads; bytes after it are left out of its
  // output. (One that is the file's last byte, the end marker it once
  // was, takes nothing with it.)
  const int64_t ctrl_z = ctrl_z_offset(k.in_reader);
  if (ctrl_z >= 0 && size > static_cast<uint64_t>(ctrl_z) + 1) {
    const TokenBuilder& at = kind == FileKind::js ? k.script_in.b : k.style_in.b;
    report_text_after_ctrl_z(sink, at.line, at.offset - at.line_start + 1);
  }
  return 0;
}
