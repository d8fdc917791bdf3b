#include "check/check_file.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "buffer_sizes.h"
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

struct Window {
  unsigned char text[kWindowSize];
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
  TokenQueue in;
  TokenQueue out;
  ScriptLexer script_in;
  ScriptLexer script_out;
  StyleLexer style_in;
  StyleLexer style_out;
  Comparison comparison;
  FileKind kind = FileKind::none;
};

namespace {

size_t lex(Checker& k, bool input) {
  Window& w = input ? k.input : k.output;
  TokenQueue& q = input ? k.in : k.out;
  if (q.ended) return 0;
  const size_t n = k.kind == FileKind::js
                       ? lex_script(input ? k.script_in : k.script_out, w.text + w.start,
                                    w.used - w.start, w.ended, q)
                       : lex_style(input ? k.style_in : k.style_out, w.text + w.start,
                                   w.used - w.start, w.ended, q);
  w.start += n;
  return n;
}

// Lexes and compares for as long as that goes anywhere.
void pump(Checker& k, PlaceSink& sink) {
  for (;;) {
    const size_t before = k.in.head + k.in.count * 3 + k.out.head * 5 + k.out.count * 7;
    const size_t taken = lex(k, true) + lex(k, false);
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

Checker* make_checker() {
  return new (std::nothrow) Checker;
}

void free_checker(Checker* checker) {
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
  for (;;) {
    size_t len = 0;
    const ReadStatus read = read_chunk(reader, k.a, kReadLimit, len);
    if (read == ReadStatus::error) return read_error(reader);
    if (read == ReadStatus::end) break;
    append(k, k.input, k.a, len, sink);
    const size_t n1 = impl.pass_one_chunk(one, k.a, len, k.b, kind, false);
    feed_pass_two(k, impl, two, k.b, n1, sink);
    // A chunk is a line: the lexers and the comparison start and stop at
    // a cost that wants many lines at a time.
    if (k.input.used - k.input.start >= kPumpAt) {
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
