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
#include "io/sleep_while.h"
#include "io/text_reader.h"

// Two sides, each reading the file on its own: the input's side lexes the
// text as read; the output's side runs pare's passes over it and lexes the
// result. Each fills its queue of tokens, and the comparison takes from
// both. Nothing ties one side's reading to the other's, so neither waits
// for the other but for room in its queue, and each side may run on a
// thread of its own, and its text come from one more (the output's passes,
// the input's reading). The comparison waits for the tokens it looks at,
// so what it reports is the same whichever side is ahead.

namespace {

// A side's window on its text: what was read and is not yet lexed.
constexpr size_t kWindowSize = 512 * 1024;
// Text a side reads at a time, a line at a time as pare's reader cuts it.
constexpr size_t kReadAhead = 64 * 1024;
// Room a side needs in its window to read a line more: the line through
// both passes, and what pass two may still hold.
constexpr size_t kLineRoom = 4 * kWorkBufferSize;
// Files from this size on have their sides on helper threads; below it the
// hand-over costs more than it saves.
constexpr uint64_t kSideBySideFrom = 256 * 1024;
// A cache line, with room for the neighbouring line that some CPUs fetch
// with it.
constexpr size_t kLine = 128;
// A side's ring: the side fills it as far ahead of the comparison as this,
// which is shown a queue's worth at a time. Far enough that the cache lines
// the comparison read have left its core before the lexer writes them
// again (a line written on one core while another holds it costs a trip
// between them at each write), and that the sides go on lexing through a
// stretch where the streams part and the comparison is the slower, which
// it makes up for where they agree (12 MiB a ring; touched only as far as
// a file's tokens go).
constexpr size_t kRing = 16 * kQueueCapacity;
static_assert((kRing & (kRing - 1)) == 0);
// Set in `given` once a side has given its last token.
constexpr uint64_t kDone = uint64_t{1} << 63;
// A side's text, read (and through pare's passes) on a thread of its own,
// goes to its lexer in blocks of what one read of the side gives at most.
constexpr size_t kBlockSize = kReadAhead + kLineRoom;
constexpr size_t kBlocks = 4;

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

// How a side's tokens reach the comparison through its ring. The lexer
// makes them in `made`, on cache lines the comparison never reads, and they
// go into the ring in block copies; the counts are what the two trade.
struct Feed {
  TokenQueue made;
  uint64_t made_total = 0;  // tokens made since the file's start
  alignas(kLine) Token ring[kRing];
  alignas(kLine) std::atomic<uint64_t> given{0};  // tokens in the ring, | kDone
  alignas(kLine) std::atomic<uint64_t> taken{0};  // tokens the comparison is done with
  alignas(kLine) char after[kLine];               // keeps what follows off the last line
};

// Text handed from one thread to another in whole blocks, in order.
struct TextBlock {
  alignas(kLine) unsigned char text[kBlockSize];
  size_t used = 0;
  bool ended = false;  // the text's last block
  int error = 0;       // of the read that ended it
};
struct Blocks {
  TextBlock block[kBlocks];
  alignas(kLine) std::atomic<uint64_t> given{0};  // blocks filled
  alignas(kLine) std::atomic<uint64_t> taken{0};  // blocks done with
  alignas(kLine) uint64_t filled = 0;             // the filler's own count
  alignas(kLine) uint64_t emptied = 0;            // the taker's own count
  alignas(kLine) char after[kLine];
};

// One side: its reader, its window and its lexers; and where its text
// comes from a thread of its own (the output's passes, the input's
// reading), the blocks that bring it.
struct Side {
  alignas(kLine) unsigned char read[kStreamBufferSize];
  TextReader reader;
  int error = 0;
  Window window;
  ScriptLexer script;
  StyleLexer style;
  Feed feed;
  Blocks text;
  bool text_apart = false;
};

}  // namespace

struct Checker {
  // Set for each file, read by every thread.
  FileKind kind = FileKind::none;
  const Implementation* impl = nullptr;
  FileProgress whole;  // the whole file is there: each side reads at its own offset
  unsigned most_threads = kMostThreads;
  bool helpers_tried = false;
  HelperThread output_helper;   // runs the output's side of large files
  HelperThread input_helper;    // and the input's, where a third processor is there
  HelperThread passes_helper;   // and the output's passes, where a fourth is
  HelperThread reading_helper;  // and the input's reading, where a fifth is

  // The input's side. Lexed on this thread, its tokens go straight into
  // `in`; on a helper, through its feed.
  Side input;
  TokenQueue in;
  // The comparison, on this thread, and its views of the feeds.
  Comparison comparison;
  TokenQueue out;
  uint64_t in_taken = 0;  // tokens of each feed taken by the comparison
  uint64_t out_taken = 0;

  // The output's side, on a helper or on this thread.
  Side output;
  unsigned char a[kWorkBufferSize];
  unsigned char b[kWorkBufferSize];
  unsigned char work[kWorkBufferSize];
  unsigned char mid[kWorkBufferSize];  // pass one's output, as pass two takes it
  size_t mid_used = 0;
  PassOneState one;
  PassTwoState two;

  // Counts every hand-over of either feed, for the comparison to wait on.
  alignas(kLine) std::atomic<uint64_t> news{0};
  std::atomic<bool> stop{false};  // the comparison is done: stop
  alignas(kLine) char after[kLine];
};

namespace {

// Lexes what the side's window holds into `q`, as far as `q` has room.
void lex(const Checker& k, Side& s, TokenQueue& q) {
  Window& w = s.window;
  w.start += k.kind == FileKind::js
                 ? lex_script(s.script, w.text + w.start, w.used - w.start, w.ended, q)
                 : lex_style(s.style, w.text + w.start, w.used - w.start, w.ended, q);
}

// --- The input's side ---

// Reads about kReadAhead bytes more of the input, a line at a time,
// appending them to `to`; marks `to` ended at the end (or on an error,
// whose errno it returns; else 0).
template <typename Text>
int read_text(Side& s, Text& to, size_t room) {
  size_t got = 0;
  while (got < kReadAhead && room - to.used >= kWorkBufferSize) {
    size_t len = 0;
    const ReadStatus read = read_chunk(s.reader, to.text + to.used, kReadLimit, len);
    if (read != ReadStatus::chunk) {
      to.ended = true;
      return read == ReadStatus::error ? read_error(s.reader) : 0;
    }
    to.used += len;
    got += len;
  }
  return 0;
}

// --- The output's side ---

// Appends text to a window or a block.
template <typename Text>
void append(Text& to, const unsigned char* text, size_t n) {
  std::memcpy(to.text + to.used, text, n);
  to.used += n;
}

// Runs pass two over what `mid` holds, into `to`.
template <typename Text>
void flush_pass_two(Checker& k, Text& to) {
  if (k.mid_used == 0) return;
  const size_t n = k.impl->pass_two_chunk(k.two, k.mid, k.mid_used, k.work, k.mid, k.kind);
  k.mid_used = 0;
  append(to, k.mid, n);
}

// Takes pass one's output to pass two, a full chunk at a time: pass two
// gives the same text whatever its chunks (pare cuts them at each LF as
// well, which would only cost more calls here).
template <typename Text>
void feed_pass_two(Checker& k, Text& to, const unsigned char* text, size_t n) {
  while (n > 0) {
    const size_t take = kChunkMax - k.mid_used < n ? kChunkMax - k.mid_used : n;
    std::memcpy(k.mid + k.mid_used, text, take);
    k.mid_used += take;
    text += take;
    n -= take;
    if (k.mid_used == kChunkMax) flush_pass_two(k, to);
  }
}

// Reads about kReadAhead bytes more, a line at a time, through pare's
// passes, appending their output to `to` (pass two gives the same text
// whatever its chunks, so what it holds is flushed for the lexer); at the
// end, what the passes still hold, and `to` is marked ended. Returns the
// errno of a read that failed, or 0.
template <typename Text>
int run_passes(Checker& k, Text& to, size_t room) {
  TextReader& reader = k.output.reader;
  size_t got = 0;
  while (got < kReadAhead && room - to.used >= kLineRoom) {
    const unsigned char* chunk = k.a;
    size_t len = take_chunk_in_place(reader, kReadLimit, chunk);
    const ReadStatus read = len > 0 ? ReadStatus::chunk : read_chunk(reader, k.a, kReadLimit, len);
    if (read == ReadStatus::error) {
      to.ended = true;
      return read_error(reader);
    }
    if (read == ReadStatus::end) {
      const size_t n1 = finish_pass_one(k.one, k.b, k.kind);
      feed_pass_two(k, to, k.b, n1);
      flush_pass_two(k, to);
      append(to, k.a, finish_pass_two(k.two, k.work, k.a, k.kind));
      to.ended = true;
      return 0;
    }
    const size_t n1 = k.impl->pass_one_chunk(k.one, chunk, len, k.b, k.kind, false);
    feed_pass_two(k, to, k.b, n1);
    got += len;
  }
  flush_pass_two(k, to);
  return 0;
}

// --- A side's text apart ---

// Fills `block` with the side's next text: the output's through pare's
// passes, the input's as read.
void fill_block(Checker& k, Side& s, TextBlock& block) {
  block.used = 0;
  block.ended = false;
  block.error =
      &s == &k.output ? run_passes(k, block, kBlockSize) : read_text(s, block, kBlockSize);
}

// A side's text on a helper: fills the blocks as the side's lexer empties
// them, to the end or until told to stop.
void text_side(Checker& k, Side& s) {
  Blocks& p = s.text;
  for (;;) {
    // Looked at before the stop: a stop comes with a change of `taken`.
    const uint64_t taken = p.taken.load(std::memory_order_acquire);
    if (k.stop.load(std::memory_order_acquire)) return;
    while (p.filled - taken < kBlocks) {
      TextBlock& block = p.block[p.filled % kBlocks];
      fill_block(k, s, block);
      p.given.store(++p.filled, std::memory_order_release);
      wake_sleepers(p.given);
      if (block.ended) return;
    }
    wait_for_change(p.taken, taken);  // every block is full
  }
}
void passes_side(void* checker) {
  Checker& k = *static_cast<Checker*>(checker);
  text_side(k, k.output);
}
void reading_side(void* checker) {
  Checker& k = *static_cast<Checker*>(checker);
  text_side(k, k.input);
}

// Takes the next block of the side's text into its window, waiting for
// it; nothing where the window has no room for a block.
void take_text(Checker& k, Side& s) {
  Blocks& p = s.text;
  Window& w = s.window;
  compact(w);
  if (kWindowSize - w.used < kBlockSize) return;
  uint64_t given = p.given.load(std::memory_order_acquire);
  while (given == p.emptied) {
    if (k.stop.load(std::memory_order_acquire)) return;
    given = wait_for_change(p.given, given);
  }
  // A stop comes with a change of `given` and no block.
  if (k.stop.load(std::memory_order_acquire)) return;
  const TextBlock& block = p.block[p.emptied % kBlocks];
  append(w, block.text, block.used);
  w.ended = block.ended;
  s.error = block.error;
  p.taken.store(++p.emptied, std::memory_order_release);
  wake_sleepers(p.taken);
}

// Brings more of the side's text into its window: from its blocks, or
// read (and through the passes) here.
void more_text(Checker& k, Side& s) {
  if (s.text_apart) {
    take_text(k, s);
    return;
  }
  compact(s.window);
  s.error =
      &s == &k.output ? run_passes(k, s.window, kWindowSize) : read_text(s, s.window, kWindowSize);
}

// Lexes the input into `in` until it is full or the lexer has ended.
void fill_input(Checker& k) {
  for (;;) {
    if (k.in.ended || queue_full(k.in)) return;
    lex(k, k.input, k.in);
    if (k.in.ended || queue_full(k.in)) return;
    if (!k.input.window.ended) more_text(k, k.input);
  }
}

// --- A side's feed ---

// Lexes the side's text as far as the comparison has left room in the
// ring, and hands the new tokens over in block copies.
void lex_into_feed(Checker& k, Side& s) {
  Feed& f = s.feed;
  const uint64_t taken = f.taken.load(std::memory_order_acquire);
  if (taken > f.made_total) return;  // the comparison stopped
  const size_t room = kRing - static_cast<size_t>(f.made_total - taken);
  if (room == 0) return;
  TokenQueue& made = f.made;
  made.head = static_cast<size_t>(f.made_total) & made.mask;
  made.count = 0;
  made.limit = room < kQueueCapacity ? room : kQueueCapacity;
  made.ended = false;
  lex(k, s, made);
  for (size_t done = 0; done < made.count;) {
    const size_t from = (made.head + done) & made.mask;
    const size_t to = static_cast<size_t>(f.made_total + done) & (kRing - 1);
    size_t piece = made.count - done;
    if (piece > made.mask + 1 - from) piece = made.mask + 1 - from;
    if (piece > kRing - to) piece = kRing - to;
    std::memcpy(f.ring + to, made.items + from, piece * sizeof(Token));
    done += piece;
  }
  f.made_total += made.count;
  const bool done = made.ended || s.error != 0;
  if (made.count > 0 || done) {
    f.given.store(f.made_total | (done ? kDone : 0), std::memory_order_release);
    k.news.fetch_add(1, std::memory_order_acq_rel);
    wake_sleepers(k.news);
  }
}

bool feed_done(const Feed& f) {
  return (f.given.load(std::memory_order_relaxed) & kDone) != 0;
}

// Makes the side's tokens until its ring is full or it has ended.
void fill_feed(Checker& k, Side& s) {
  Feed& f = s.feed;
  for (;;) {
    if (feed_done(f) || k.stop.load(std::memory_order_acquire)) return;
    lex_into_feed(k, s);
    if (feed_done(f) || f.made_total - f.taken.load(std::memory_order_relaxed) == kRing ||
        k.stop.load(std::memory_order_acquire)) {
      return;
    }
    if (!s.window.ended) more_text(k, s);
  }
}

// A side on a helper: fills its ring whenever the comparison has made
// room, to the end or until told to stop.
void run_side(Checker& k, Side& s) {
  for (;;) {
    // Looked at before the stop: a stop comes with a change of `taken`.
    const uint64_t taken = s.feed.taken.load(std::memory_order_acquire);
    if (k.stop.load(std::memory_order_acquire)) return;
    fill_feed(k, s);
    if (feed_done(s.feed) || k.stop.load(std::memory_order_acquire)) return;
    wait_for_change(s.feed.taken, taken);  // the ring is full
  }
}
void output_side(void* checker) {
  Checker& k = *static_cast<Checker*>(checker);
  run_side(k, k.output);
}
void input_side(void* checker) {
  Checker& k = *static_cast<Checker*>(checker);
  run_side(k, k.input);
}

// --- The comparison, on this thread ---

// Brings the comparison's view `q` of a feed up to what the side gave;
// true once the side is done.
bool see_feed(const Feed& f, TokenQueue& q, uint64_t taken) {
  const uint64_t given = f.given.load(std::memory_order_acquire);
  const uint64_t ahead = (given & ~kDone) - taken;
  q.head = static_cast<size_t>(taken) & q.mask;
  q.count = ahead < kQueueCapacity ? static_cast<size_t>(ahead) : kQueueCapacity;
  q.ended = (given & kDone) != 0 && ahead <= kQueueCapacity;
  return (given & kDone) != 0;
}

// Tells a side how far the comparison has taken its tokens.
void give_back(Feed& f, uint64_t& taken, size_t taken_now) {
  if (taken_now == 0) return;
  taken += taken_now;
  f.taken.store(taken, std::memory_order_release);
  wake_sleepers(f.taken);
}

void start_side(Checker& k, Side& s, int fd) {
  open_text_reader_behind(s.reader, fd, k.whole, s.read, sizeof s.read,
                          k.impl->find_text_mode_byte);
  s.error = 0;
  start_window(s.window);
  start_script_lexer(s.script);
  start_style_lexer(s.style);
  s.feed.made_total = 0;
  s.feed.given.store(0);
  s.feed.taken.store(0);
  s.text.filled = s.text.emptied = 0;
  s.text.given.store(0);
  s.text.taken.store(0);
}

void start_sides(Checker& k, int fd, uint64_t size, bool input_fed) {
  k.whole.written.store(size);
  k.whole.state.store(static_cast<uint32_t>(WritingState::complete));
  start_side(k, k.input, fd);
  start_side(k, k.output, fd);
  // The comparison's view of the input: the queue the lexer fills, or the
  // input's ring.
  k.in.items = input_fed ? k.input.feed.ring : k.in.storage;
  k.in.mask = (input_fed ? kRing : kQueueCapacity) - 1;
  k.in.head = k.in.count = k.out.head = k.out.count = 0;
  k.in.ended = k.out.ended = false;
  k.in_taken = k.out_taken = 0;
  k.mid_used = 0;
  k.one = PassOneState{};
  k.two = PassTwoState{};
  k.stop.store(false);
}

// Starts a helper for the output's side, then the input's, then the
// output's passes, then the input's reading, as far as the processors and
// `most_threads` allow: each thread waits for another by looking for a
// while, and where there are fewer processors than busy threads, that
// would only take turns from the thread it waits for.
void start_helpers(Checker& k) {
  k.helpers_tried = true;
  const unsigned processors = usable_processors();
  const unsigned threads = processors < k.most_threads ? processors : k.most_threads;
  if (threads > 1) start_helper(k.output_helper);
  if (threads > 2 && k.output_helper.running) start_helper(k.input_helper);
  if (threads > 3 && k.input_helper.running) start_helper(k.passes_helper);
  if (threads > 4 && k.passes_helper.running) start_helper(k.reading_helper);
}

}  // namespace

Checker* make_checker(unsigned most_threads) {
  Checker* k = new (std::nothrow) Checker;
  if (k == nullptr) return nullptr;
  k->most_threads = most_threads;
  k->out.items = k->output.feed.ring;
  k->out.mask = kRing - 1;
  return k;
}

void free_checker(Checker* checker) {
  if (checker != nullptr) {
    stop_helper(checker->reading_helper);
    stop_helper(checker->passes_helper);
    stop_helper(checker->input_helper);
    stop_helper(checker->output_helper);
  }
  delete checker;
}

int check_open_file(Checker& k, int fd, FileKind kind, PlaceSink& sink) {
  k.impl = &active_implementation();
  k.kind = kind;
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  const auto size = static_cast<uint64_t>(st.st_size);
  const bool large = size >= kSideBySideFrom;
  if (large && !k.helpers_tried) start_helpers(k);
  const bool output_apart = large && k.output_helper.running;
  const bool input_apart = large && k.input_helper.running;
  k.output.text_apart = large && k.passes_helper.running;
  k.input.text_apart = large && k.reading_helper.running;
  start_sides(k, fd, size, input_apart);
  start_comparison(k.comparison, kind == FileKind::js);
  if (k.output.text_apart) post_to_helper(k.passes_helper, passes_side, &k);
  if (k.input.text_apart) post_to_helper(k.reading_helper, reading_side, &k);
  if (output_apart) post_to_helper(k.output_helper, output_side, &k);
  if (input_apart) post_to_helper(k.input_helper, input_side, &k);
  for (;;) {
    // Read before the feeds: a hand-over after this changes it.
    const uint64_t news = k.news.load(std::memory_order_acquire);
    if (input_apart) {
      // (Once a side is done, its error is there to read.)
      if (see_feed(k.input.feed, k.in, k.in_taken) && k.input.error != 0) break;
    } else {
      fill_input(k);
      if (k.input.error != 0) break;
    }
    if (!output_apart) fill_feed(k, k.output);
    if (see_feed(k.output.feed, k.out, k.out_taken) && k.output.error != 0) break;
    const size_t in_head = k.in.head;
    const size_t in_count = k.in.count;
    const size_t out_count = k.out.count;
    compare_tokens(k.comparison, k.in, k.out, sink);
    if (input_apart) give_back(k.input.feed, k.in_taken, in_count - k.in.count);
    give_back(k.output.feed, k.out_taken, out_count - k.out.count);
    if (k.in.ended && k.in.count == 0 && k.out.ended && k.out.count == 0) break;
    if (k.in.head != in_head || k.in.count != in_count || k.out.count != out_count) continue;
    // The comparison waits for tokens a side is making.
    if (output_apart || input_apart) wait_for_change(k.news, news);
  }
  if (output_apart || input_apart) {
    k.stop.store(true, std::memory_order_release);
    // Wakes a side waiting for room.
    for (std::atomic<uint64_t>* count :
         {&k.input.feed.taken, &k.output.feed.taken, &k.output.text.taken, &k.output.text.given,
          &k.input.text.taken, &k.input.text.given}) {
      count->fetch_add(1, std::memory_order_release);
      wake_sleepers(*count);
    }
    if (output_apart) wait_for_job(k.output_helper);
    if (input_apart) wait_for_job(k.input_helper);
    if (k.output.text_apart) wait_for_job(k.passes_helper);
    if (k.input.text_apart) wait_for_job(k.reading_helper);
  }
  if (k.input.error != 0) return k.input.error;
  if (k.output.error != 0) return k.output.error;
  // A Ctrl-Z ends what pare reads; bytes after it are left out of its
  // output. (One that is the file's last byte, the end marker it once
  // was, takes nothing with it.)
  const int64_t ctrl_z = ctrl_z_offset(k.input.reader);
  if (ctrl_z >= 0 && size > static_cast<uint64_t>(ctrl_z) + 1) {
    const TokenBuilder& at = kind == FileKind::js ? k.input.script.b : k.input.style.b;
    report_text_after_ctrl_z(sink, at.line, at.offset - at.line_start + 1);
  }
  return 0;
}
