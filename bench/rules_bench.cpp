// Throughput of each rule alone and of each whole pass, on generated text cut
// into chunks the way the reader cuts it (lines, at most kReadLimit - 1 bytes).
// Each rule sees the text as it reaches that rule in the real passes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/text_gen.h"
#include "fast/implementation.h"
#include "io/text_reader.h"
#include "io/text_writer.h"
#include "rewrite/pass_one.h"
#include "rewrite/pass_two.h"
#include "rewrite/rewrite_buffers.h"
#include "rules/line_folding.h"
#include "rules/passes.h"
#include "support/chunks.h"

namespace {

constexpr size_t kTextSize = 8 << 20;

// Text cut into chunks: chunk k is text[ends[k-1], ends[k]).
struct Chunks {
  std::string text;
  std::vector<size_t> ends;
};

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// What the reader makes of a file: CR LF read as LF, cut as the reader
// cuts with kReadLimit.
Chunks read_like_reader(std::string_view file) {
  Chunks c;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
    c.text += file[i];
  }
  for (std::string_view chunk : cut_like_reader(c.text, kReadLimit))
    c.ends.push_back(static_cast<size_t>(chunk.data() + chunk.size() - c.text.data()));
  return c;
}

// Runs `rule(src, len, dst)` over every chunk of `in`, collecting the output
// of each chunk as a chunk of the result.
template <typename Rule>
Chunks map_chunks(const Chunks& in, Rule rule) {
  Chunks out;
  std::vector<unsigned char> dst(kWorkBufferSize);
  size_t start = 0;
  for (size_t end : in.ends) {
    const size_t n = rule(bytes(in.text) + start, end - start, dst.data());
    out.text.append(reinterpret_cast<const char*>(dst.data()), n);
    out.ends.push_back(out.text.size());
    start = end;
  }
  return out;
}

// The text at every place in both passes, for one kind.
struct Stages {
  std::string file;    // the input file, CR LF lines and all
  Chunks pass_one;     // what pass one reads: strip_line_comment's input
  Chunks stripped;     // fold_whitespace's input
  std::string temp;    // pass one's output
  Chunks pass_two;     // what pass two reads: remove_block_comments' input
  Chunks uncommented;  // collapse_spaces' input
  Chunks collapsed;    // tighten_punctuation's input
};

Stages make_stages(FileKind kind) {
  Stages s;
  s.file = generate_text(kind, kTextSize, 42);
  s.pass_one = read_like_reader(s.file);
  LineCommentState line;
  s.stripped = map_chunks(s.pass_one, [&](const unsigned char* src, size_t n, unsigned char* dst) {
    return strip_line_comment(line, src, n, dst, kind);
  });
  bool preserved = false;
  s.temp.clear();
  size_t start = 0;
  std::vector<unsigned char> work(kWorkBufferSize);
  for (size_t end : s.stripped.ends) {
    std::memcpy(work.data(), s.stripped.text.data() + start, end - start);
    fold_whitespace(preserved, work.data(), end - start);
    s.temp.append(reinterpret_cast<const char*>(work.data()), end - start);
    start = end;
  }
  s.pass_two = read_like_reader(s.temp);
  BlockCommentState block;
  s.uncommented =
      map_chunks(s.pass_two, [&](const unsigned char* src, size_t n, unsigned char* dst) {
        return remove_block_comments(block, src, n, dst);
      });
  CollapseState collapse;
  s.collapsed =
      map_chunks(s.uncommented, [&](const unsigned char* src, size_t n, unsigned char* dst) {
        return collapse_spaces(collapse, src, n, dst);
      });
  return s;
}

const Stages& stages(FileKind kind) {
  static const Stages css = make_stages(FileKind::css);
  static const Stages js = make_stages(FileKind::js);
  return kind == FileKind::js ? js : css;
}

// Times `body(src, len, work)` over every chunk of `in`, the chunk first
// copied into a work buffer as the reader would have stored it.
template <typename Body>
void run_chunks(benchmark::State& state, const Chunks& in, Body body) {
  std::vector<unsigned char> a(kWorkBufferSize);
  std::vector<unsigned char> b(kWorkBufferSize);
  for (auto _ : state) {
    size_t start = 0;
    for (size_t end : in.ends) {
      std::memcpy(a.data(), in.text.data() + start, end - start);
      benchmark::DoNotOptimize(body(a.data(), end - start, b.data()));
      start = end;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.text.size()));
  state.counters["chunks"] = static_cast<double>(in.ends.size());
}

void BM_strip_line_comment(benchmark::State& state, FileKind kind) {
  LineCommentState line;
  run_chunks(state, stages(kind).pass_one, [&](unsigned char* src, size_t n, unsigned char* dst) {
    return strip_line_comment(line, src, n, dst, kind);
  });
}

// The flag scanned as the rules do, the bytes turned to spaces by `impl`.
void BM_fold_whitespace(benchmark::State& state, FileKind kind, const Implementation* impl) {
  bool preserved = false;
  run_chunks(state, stages(kind).stripped, [&](unsigned char* src, size_t n, unsigned char*) {
    impl->turn_to_spaces(src, n, scan_preserved_comment(preserved, src, n));
    return n;
  });
}

void BM_remove_block_comments(benchmark::State& state, FileKind kind) {
  BlockCommentState block;
  run_chunks(state, stages(kind).pass_two, [&](unsigned char* src, size_t n, unsigned char* dst) {
    return remove_block_comments(block, src, n, dst);
  });
}

void BM_collapse_spaces(benchmark::State& state, FileKind kind) {
  CollapseState collapse;
  run_chunks(state, stages(kind).uncommented,
             [&](unsigned char* src, size_t n, unsigned char* dst) {
               return collapse_spaces(collapse, src, n, dst);
             });
}

void BM_tighten_punctuation(benchmark::State& state, FileKind kind) {
  TightenState tighten;
  run_chunks(state, stages(kind).collapsed, [&](unsigned char* src, size_t n, unsigned char* dst) {
    return tighten_punctuation(tighten, src, n, dst, kind);
  });
}

// collapse_spaces and tighten_punctuation, as `impl` runs them (the fast
// implementations fused).
void BM_apply_space_rules(benchmark::State& state, FileKind kind, const Implementation* impl) {
  PassTwoState pass;
  std::vector<unsigned char> work(kWorkBufferSize);
  run_chunks(state, stages(kind).uncommented,
             [&](unsigned char* src, size_t n, unsigned char* dst) {
               return impl->apply_space_rules(pass, src, n, work.data(), dst, kind);
             });
}

void BM_pass_one(benchmark::State& state, FileKind kind, const Implementation* impl) {
  PassOneState pass;
  run_chunks(state, stages(kind).pass_one, [&](unsigned char* src, size_t n, unsigned char* dst) {
    return impl->pass_one_chunk(pass, src, n, dst, kind, false);
  });
}

void BM_pass_two(benchmark::State& state, FileKind kind, const Implementation* impl) {
  PassTwoState pass;
  run_chunks(state, stages(kind).pass_two, [&](unsigned char* src, size_t n, unsigned char* dst) {
    return impl->pass_two_chunk(pass, src, n, dst, src, kind);
  });
}

// Pass two's one loop over the text as it lies in the reader's buffer, a
// buffer at a time (fast implementations only; the text holds no CR or Ctrl-Z, so it
// leaves nothing to the reader).
void BM_pass_two_plain(benchmark::State& state, FileKind kind) {
  const std::string& text = stages(kind).temp;
  PassTwoState pass;
  std::vector<unsigned char> dst(2 * kStreamBufferSize + kPassTwoPlainMinRoom);
  for (auto _ : state) {
    for (size_t start = 0; start < text.size(); start += kStreamBufferSize) {
      const size_t end = std::min(text.size(), start + kStreamBufferSize);
      size_t pos = start;
      while (pos < end) {
        size_t taken = 0;
        benchmark::DoNotOptimize(active_implementation().pass_two_plain(
            pass, bytes(text) + pos, end - pos, dst.data(), dst.size(), kind, taken));
        pos += taken;
        if (taken == 0) break;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The text streams around the rules: the reader on an in-memory file holding
// the input (CR LF lines), the writer into /dev/null.
void BM_read_chunk(benchmark::State& state, FileKind kind, const Implementation* impl) {
  const std::string& file = stages(kind).file;
  const int fd = memfd_create("bench", MFD_CLOEXEC);
  if (fd < 0 || write_all(fd, bytes(file), file.size()) != 0) {
    state.SkipWithError("memfd");
    return;
  }
  std::vector<unsigned char> buffer(kStreamBufferSize);
  std::vector<unsigned char> chunk(kWorkBufferSize);
  for (auto _ : state) {
    ::lseek(fd, 0, SEEK_SET);
    TextReader reader;
    open_text_reader(reader, fd, buffer.data(), buffer.size(), impl->find_text_mode_byte);
    size_t len = 0;
    while (read_chunk(reader, chunk.data(), kReadLimit, len) == ReadStatus::chunk) {
      benchmark::DoNotOptimize(len);
    }
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_write_text(benchmark::State& state, FileKind kind) {
  const Chunks& in = stages(kind).pass_one;
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<unsigned char> buffer(kStreamBufferSize);
  for (auto _ : state) {
    TextWriter writer;
    open_text_writer(writer, fd, buffer.data(), buffer.size());
    size_t start = 0;
    for (size_t end : in.ends) {
      write_text(writer, bytes(in.text) + start, end - start);
      start = end;
    }
    flush_text_writer(writer);
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.text.size()));
}

// An in-memory file holding `text`, or -1.
int memory_file(const std::string& text) {
  const int fd = memfd_create("bench", MFD_CLOEXEC);
  if (fd >= 0 && write_all(fd, bytes(text), text.size()) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Each pass whole, from file to file as the rewrite runs it (in-memory files,
// so no disk): reader, rules and writer, and on the fast implementations
// the plain paths from the reader's buffer to the writer's.
void BM_run_pass_one(benchmark::State& state, FileKind kind, const Implementation* impl) {
  const std::string& file = stages(kind).file;
  const int in = memory_file(file);
  const int temp = memfd_create("bench-temp", MFD_CLOEXEC);
  auto buffers = std::make_unique<RewriteBuffers>();
  for (auto _ : state) {
    ::lseek(in, 0, SEEK_SET);
    ::ftruncate(temp, 0);
    ::lseek(temp, 0, SEEK_SET);
    benchmark::DoNotOptimize(run_pass_one(in, temp, kind, *buffers, *impl));
  }
  ::close(in);
  ::close(temp);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_run_pass_two(benchmark::State& state, FileKind kind, const Implementation* impl) {
  const std::string& text = stages(kind).temp;
  const int temp = memory_file(text);
  const int out = memfd_create("bench-out", MFD_CLOEXEC);
  auto buffers = std::make_unique<RewriteBuffers>();
  for (auto _ : state) {
    ::ftruncate(out, 0);
    ::lseek(out, 0, SEEK_SET);
    benchmark::DoNotOptimize(run_pass_two(temp, out, kind, *buffers, *impl));
  }
  ::close(temp);
  ::close(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Rules with a fast form: each kind on the reference and on the
// implementation this CPU runs.
#define BENCH_PATHS(fn)                                                              \
  BENCHMARK_CAPTURE(fn, css / reference, FileKind::css, &reference_implementation()) \
      ->Unit(benchmark::kMillisecond);                                               \
  BENCHMARK_CAPTURE(fn, css / fast, FileKind::css, &active_implementation())         \
      ->Unit(benchmark::kMillisecond);                                               \
  BENCHMARK_CAPTURE(fn, js / reference, FileKind::js, &reference_implementation())   \
      ->Unit(benchmark::kMillisecond);                                               \
  BENCHMARK_CAPTURE(fn, js / fast, FileKind::js, &active_implementation())           \
      ->Unit(benchmark::kMillisecond)

#define BENCH_KINDS(fn)                                                     \
  BENCHMARK_CAPTURE(fn, css, FileKind::css)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(fn, js, FileKind::js)->Unit(benchmark::kMillisecond)

BENCH_PATHS(BM_read_chunk);
BENCH_KINDS(BM_strip_line_comment);
BENCH_PATHS(BM_fold_whitespace);
BENCH_PATHS(BM_pass_one);
BENCH_KINDS(BM_remove_block_comments);
BENCH_KINDS(BM_collapse_spaces);
BENCH_KINDS(BM_tighten_punctuation);
BENCH_PATHS(BM_apply_space_rules);
BENCH_PATHS(BM_pass_two);
BENCH_KINDS(BM_pass_two_plain);
BENCH_KINDS(BM_write_text);
BENCH_PATHS(BM_run_pass_one);
BENCH_PATHS(BM_run_pass_two);

}  // namespace
