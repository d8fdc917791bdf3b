#include "check/check_file.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "buffer_sizes.h"
#include "check/helper_thread.h"
#include "check/script_lexer.h"
#include "check/style_lexer.h"
#include "fast/implementation.h"
#include "io/text_reader.h"

namespace {

// A lexer's window on its text: what came and is not yet taken. It holds
// several chunks, so that a lexer stops for more text only now and then.
constexpr size_t kWindowSize = 512 * 1024;
// Text the input's window holds that is not yet lexed, when the lexers run.
constexpr size_t kPumpAt = 64 * 1024;
// Input read since they last ran, for them to run again: where the input's
// queue is full and its text waits, not after every line.
constexpr size_t kPumpAgain = 16 * 1024;
// Text each window must hold, not yet lexed, for the two lexers to run on
// two threads: below it the hand-over costs more than it saves.
constexpr size_t kSideBySideAt = 8 * 1024;

// A cache line, with room for the neighbouring line that some CPUs fetch
// with it.
constexpr size_t kLine = 128;

struct Window {
  alignas(kLine) unsigned char text[kWindowSize];
  size_t start = 0;    // the first byte not yet taken
  size_t used = 0;     // one past the last byte given
  bool ended = false;  // no more text comes
};

// Moves what is not yet taken to the window's start.
void compact(Window& w) {
  if (w.start == 0) return;
  std::memmove(w.text, w.text + w.start, w.used - w.start);
  w.used -= w.start;
  w.start = 0;
}

}  // namespace

struct Checker {
  unsigned char read[kStreamBufferSize];
  unsigned char a[kWorkBufferSize];
  unsigned char b[kWorkBufferSize];
  unsigned char work[kWorkBufferSize];
  unsigned char mid[kWorkBufferSize];  // pass one's output, as pass two takes it
  size_t mid_used = 0;
  Window input;
  Window output;
  // Each thread's lexer state on cache lines of its own: two threads that
  // write to one line take it from each other at every write.
  alignas(kLine) TokenQueue in;
  alignas(kLine) TokenQueue out;
  alignas(kLine) ScriptLexer script_in;
  alignas(kLine) ScriptLexer script_out;
  alignas(kLine) StyleLexer style_in;
  alignas(kLine) StyleLexer style_out;
  alignas(kLine) Comparison comparison;
  FileKind kind = FileKind::none;
  // The output's tokens as they are made, slot for slot as in `out`, which
  // the comparison reads: tokens are made here, on lines the other core
  // does not read, and handed over in one block copy.
  alignas(kLine) TokenQueue out_made;
  alignas(kLine) HelperThread helper;  // lexes the output beside the input's lexer
  bool helper_tried = false;  // set at the start for a checker on one thread
  alignas(kLine) size_t output_taken = 0;
  char after[kLine];  // keeps what follows the struct off the last line
};

namespace {

size_t lex_input(Checker& k) {
  Window& w = k.input;
  if (k.in.ended) return 0;
  const size_t n = k.kind == FileKind::js
                       ? lex_script(k.script_in, w.text + w.start, w.used - w.start, w.ended, k.in)
                       : lex_style(k.style_in, w.text + w.start, w.used - w.start, w.ended, k.in);
  w.start += n;
  return n;
}

// Lexes the output into `out_made`, then hands the new tokens to `out`.
size_t lex_output(Checker& k) {
  Window& w = k.output;
  TokenQueue& made = k.out_made;
  if (k.out.ended) return 0;
  made.head = k.out.head;
  made.count = k.out.count;
  made.ended = false;
  const size_t n = k.kind == FileKind::js
                       ? lex_script(k.script_out, w.text + w.start, w.used - w.start, w.ended, made)
                       : lex_style(k.style_out, w.text + w.start, w.used - w.start, w.ended, made);
  w.start += n;
  size_t from = (k.out.head + k.out.count) % kQueueCapacity;
  for (size_t left = made.count - k.out.count; left > 0;) {
    const size_t piece = left < kQueueCapacity - from ? left : kQueueCapacity - from;
    std::memcpy(k.out.items + from, made.items + from, piece * sizeof(Token));
    from = (from + piece) % kQueueCapacity;
    left -= piece;
  }
  k.out.count = made.count;
  k.out.ended = made.ended;
  return n;
}

void lex_output_job(void* checker) {
  Checker& k = *static_cast<Checker*>(checker);
  k.output_taken = lex_output(k);
}

// Lexes both windows, on two threads where both hold enough text. Each
// lexer has its own window, queue and state, and what it makes does not
// depend on which thread runs it.
size_t lex_both(Checker& k) {
  const bool enough = k.input.used - k.input.start >= kSideBySideAt &&
                      k.output.used - k.output.start >= kSideBySideAt;
  if (enough && !k.helper_tried) {
    k.helper_tried = true;
    start_helper(k.helper);
  }
  if (!enough || !k.helper.running) return lex_input(k) + lex_output(k);
  post_to_helper(k.helper, lex_output_job, &k);
  const size_t taken = lex_input(k);
  finish_job(k.helper);
  return taken + k.output_taken;
}

// Lexes and compares for as long as that goes anywhere.
void pump(Checker& k, PlaceSink& sink) {
  for (;;) {
    const size_t before = k.in.head + k.in.count * 3 + k.out.head * 5 + k.out.count * 7;
    const size_t taken = lex_both(k);
    compare_tokens(k.comparison, k.in, k.out, sink, false);
    const size_t after = k.in.head + k.in.count * 3 + k.out.head * 5 + k.out.count * 7;
    if (taken == 0 && before == after) return;
  }
}

// Adds text to a window, making room first.
void append(Checker& k, Window& w, const unsigned char* text, size_t n, PlaceSink& sink) {
  if (kWindowSize - w.used < n) compact(w);
  while (kWindowSize - w.used < n) {
    pump(k, sink);
    compact(w);
    if (kWindowSize - w.used >= n) break;
    compare_tokens(k.comparison, k.in, k.out, sink, true);
    pump(k, sink);
    compact(w);
    if (kWindowSize - w.used >= n) break;
    // Neither side can move: what the queues hold must do.
    k.comparison.in_step = false;
    compare_tokens(k.comparison, k.in, k.out, sink, true);
  }
  std::memcpy(w.text + w.used, text, n);
  w.used += n;
}

// Runs pass two over what `mid` holds, into the output's window.
void flush_pass_two(Checker& k, const Implementation& impl, PassTwoState& two, PlaceSink& sink) {
  if (k.mid_used == 0) return;
  const size_t n = impl.pass_two_chunk(two, k.mid, k.mid_used, k.work, k.mid, k.kind);
  k.mid_used = 0;
  append(k, k.output, k.mid, n, sink);
}

// Takes pass one's output to pass two in the chunks pare's pass two reads
// it in (up to a LF, or kChunkMax bytes): most lines come out of pass one
// with no LF, so a chunk holds many of them.
void feed_pass_two(Checker& k, const Implementation& impl, PassTwoState& two,
                   const unsigned char* text, size_t n, PlaceSink& sink) {
  while (n > 0) {
    size_t take = kChunkMax - k.mid_used < n ? kChunkMax - k.mid_used : n;
    const void* lf = std::memchr(text, '\n', take);
    if (lf != nullptr) take = static_cast<size_t>(static_cast<const unsigned char*>(lf) - text) + 1;
    std::memcpy(k.mid + k.mid_used, text, take);
    k.mid_used += take;
    text += take;
    n -= take;
    if (lf != nullptr || k.mid_used == kChunkMax) flush_pass_two(k, impl, two, sink);
  }
}

}  // namespace

Checker* make_checker(Lexing lexing) {
  Checker* k = new (std::nothrow) Checker;
  if (k != nullptr) k->helper_tried = lexing == Lexing::one_thread;
  return k;
}

void free_checker(Checker* checker) {
  if (checker != nullptr) stop_helper(checker->helper);
  delete checker;
}

int check_open_file(Checker& k, int fd, FileKind kind, PlaceSink& sink) {
  const Implementation& impl = active_implementation();
  k.kind = kind;
  k.input.used = k.output.used = 0;
  k.input.start = k.output.start = 0;
  k.input.ended = k.output.ended = false;
  k.in.head = k.in.count = k.out.head = k.out.count = 0;
  k.in.ended = k.out.ended = false;
  k.mid_used = 0;
  start_script_lexer(k.script_in);
  start_script_lexer(k.script_out);
  start_style_lexer(k.style_in);
  start_style_lexer(k.style_out);
  start_comparison(k.comparison, kind == FileKind::js);
  TextReader reader;
  open_text_reader(reader, fd, k.read, sizeof k.read, impl.find_text_mode_byte);
  PassOneState one;
  PassTwoState two;
  size_t since_pump = 0;  // input read since the lexers last ran
  for (;;) {
    size_t len = 0;
    const ReadStatus read = read_chunk(reader, k.a, kReadLimit, len);
    if (read == ReadStatus::error) return read_error(reader);
    if (read == ReadStatus::end) break;
    append(k, k.input, k.a, len, sink);
    const size_t n1 = impl.pass_one_chunk(one, k.a, len, k.b, kind, false);
    feed_pass_two(k, impl, two, k.b, n1, sink);
    since_pump += len;
    // A chunk is a line: the lexers and the comparison start and stop at
    // a cost that wants many lines at a time.
    if (k.input.used - k.input.start >= kPumpAt && since_pump >= kPumpAgain) {
      since_pump = 0;
      // The output as far as the input (pass two gives the same text
      // whatever its chunks): where the streams differ much, what the
      // comparison finds depends on what each queue holds when it runs.
      flush_pass_two(k, impl, two, sink);
      pump(k, sink);
    }
  }
  const size_t n1 = finish_pass_one(one, k.b, kind);
  feed_pass_two(k, impl, two, k.b, n1, sink);
  flush_pass_two(k, impl, two, sink);
  const size_t n3 = finish_pass_two(two, k.work, k.a, kind);
  append(k, k.output, k.a, n3, sink);
  k.input.ended = k.output.ended = true;
  while (!(k.in.ended && k.out.ended && k.in.count == 0 && k.out.count == 0)) {
    pump(k, sink);
    if (k.in.ended && k.out.ended && k.in.count == 0 && k.out.count == 0) break;
    compare_tokens(k.comparison, k.in, k.out, sink, true);
  }
  // A Ctrl-Z ends what pare reads; bytes after it are left out of its
  // output. (One that is the file's last byte, the end marker it once
  // was, takes nothing with it.)
  const int64_t ctrl_z = ctrl_z_offset(reader);
  if (ctrl_z >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > ctrl_z + 1) {
      const TokenBuilder& at = kind == FileKind::js ? k.script_in.b : k.style_in.b;
      report_text_after_ctrl_z(sink, at.line, at.offset - at.line_start + 1);
    }
  }
  return 0;
}
