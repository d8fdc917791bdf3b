#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "buffer_sizes.h"
#include "io/text_reader.h"
#include "support/chunks.h"
#include "support/memory_files.h"
#include "support/random_text.h"
#include "support/reference_model.h"
#include "support/rule_helpers.h"
#include "support/side_thread.h"

namespace {

// Every chunk `read_chunk` delivers, with the reader's buffer of `capacity`.
std::vector<std::string> chunks(const std::string& content, size_t capacity, size_t limit,
                                TextScan scan = find_text_mode_byte) {
  const int fd = memory_file("reader-test", content);
  std::vector<unsigned char> buffer(capacity);
  std::vector<unsigned char> chunk(limit);
  TextReader reader;
  open_text_reader(reader, fd, buffer.data(), buffer.size(), scan);
  std::vector<std::string> out;
  size_t len = 0;
  ReadStatus status;
  while ((status = read_chunk(reader, chunk.data(), limit, len)) == ReadStatus::chunk) {
    EXPECT_EQ(chunk[len], 0) << "terminator";
    out.emplace_back(reinterpret_cast<char*>(chunk.data()), len);
  }
  EXPECT_EQ(status, ReadStatus::end);
  EXPECT_EQ(read_chunk(reader, chunk.data(), limit, len), ReadStatus::end) << "end is sticky";
  close(fd);
  return out;
}

TEST(ReadChunk, TextModeConventions) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"LF lines", "a{}\nb{}\n", {"a{}\n", "b{}\n"}},
      {"CR LF lines", "a{}\r\nb{}\r\n", {"a{}\n", "b{}\n"}},
      {"lone CR kept", "a\rb\n", {"a\rb\n"}},
      {"CR CR LF", "a\r\r\nb", {"a\r\n", "b"}},
      {"CR at the end", "a\r", {"a\r"}},
      {"Ctrl-Z ends the input",
       "a{}\x1a"
       "b{}",
       {"a{}"}},
      {"CR before Ctrl-Z", "a\r\x1a\n", {"a\r"}},
      {"zero byte is data", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
      {"empty file", "", {}},
  };
  // Buffers of 1..5 bytes put the CR LF pair across a refill at every offset.
  for (size_t capacity : {2, 3, 4, 5, 4096}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " capacity " + std::to_string(capacity));
      const std::vector<std::string> got = chunks(c.content, capacity, 100);
      ASSERT_EQ(got.size(), c.expected.size());
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(escaped(got[i]), escaped(c.expected[i]));
    }
  }
}

TEST(ReadChunk, LongLineComesInLimitSizedChunks) {
  const std::string line(70000, 'x');
  const std::vector<std::string> got = chunks(line + "\r\n", kStreamBufferSize, kReadLimit);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size(), kChunkMax);
  EXPECT_EQ(got[1], std::string(line.size() - kChunkMax, 'x') + "\n");
}

TEST(ReadChunk, CrLfAtTheLimitStaysOnePair) {
  // Limit 4: three bytes per chunk; the pair becomes one LF in the same chunk.
  EXPECT_EQ(chunks("ab\r\ncd", 7, 4), (std::vector<std::string>{"ab\n", "cd"}));
  EXPECT_EQ(chunks("abc\r\nd", 7, 4), (std::vector<std::string>{"abc", "\n", "d"}));
}

TEST(ReadChunk, EveryImplementationsScanGivesTheSameChunks) {
  // Long lines with CR, LF and Ctrl-Z sparse enough that the vector scans
  // cross many vectors, cut by small and large buffers and limits.
  std::mt19937 rng(21);
  for (int round = 0; round < 40; ++round) {
    std::string content = random_text(
        rng, 3000, {one_of(2, {"\r"}), one_of(2, {"\n"}), one_of(1, {"\t"}), run_of(95, 0, 1, 1)});
    if (round % 4 == 0) content[rng() % content.size()] = 26;
    for (size_t capacity : {5, 70, 4096}) {
      for (size_t limit : {size_t{3}, size_t{40}, kReadLimit}) {
        const auto want = chunks(content, capacity, limit);
        for (const Implementation* impl : implementations(true)) {
          ASSERT_EQ(chunks(content, capacity, limit, impl->find_text_mode_byte), want)
              << impl->name << " capacity " << capacity << " limit " << limit;
        }
      }
    }
  }
}

// The reader against the whole-text model's conversion, with buffers so
// small that CR LF pairs and Ctrl-Z fall on every refill boundary.
TEST(ReadChunk, MatchesTheWholeTextModel) {
  const std::vector<std::string> kBytes = {"\r", "\n", "\x1a", std::string(1, '\0'), "a", "b"};
  std::mt19937 rng(31337);
  for (int round = 0; round < 300; ++round) {
    const std::string content = random_text(rng, round % 40, kBytes);
    const std::string converted = model::read_in_text_mode(content);
    const int fd = memory_file("reader-model", content);
    ASSERT_GE(fd, 0);
    for (size_t capacity = 2; capacity <= 5; ++capacity) {
      for (size_t limit : {2, 3, 5, 64}) {
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        std::vector<unsigned char> buffer(capacity);
        std::vector<unsigned char> chunk(limit);
        TextReader reader;
        open_text_reader(reader, fd, buffer.data(), buffer.size());
        // Each chunk must be the next piece of the conversion, cut as the
        // reader cuts.
        const std::vector<std::string_view> want = cut_like_reader(converted, limit);
        size_t k = 0;
        size_t len = 0;
        ReadStatus status;
        while ((status = read_chunk(reader, chunk.data(), limit, len)) == ReadStatus::chunk) {
          ASSERT_LT(k, want.size()) << "capacity " << capacity << " limit " << limit;
          ASSERT_EQ(escaped(std::string(reinterpret_cast<char*>(chunk.data()), len)),
                    escaped(want[k++]))
              << "capacity " << capacity << " limit " << limit << ", input " << escaped(content);
          ASSERT_EQ(chunk[len], 0);
        }
        ASSERT_EQ(status, ReadStatus::end);
        ASSERT_EQ(k, want.size()) << "capacity " << capacity << " limit " << limit << ", input "
                                  << escaped(content);
      }
    }
    close(fd);
  }
}

TEST(ReadChunk, TinyLimitReadsNothing) {
  const int fd = memory_file("reader-test", "abc");
  unsigned char buffer[16];
  unsigned char chunk[4];
  TextReader reader;
  open_text_reader(reader, fd, buffer, sizeof buffer);
  size_t len = 99;
  EXPECT_EQ(read_chunk(reader, chunk, 1, len), ReadStatus::end);
  EXPECT_EQ(len, 0u);
  close(fd);
}

TEST(ReadChunk, ReadErrorIsReported) {
  const int fd = memory_file("reader-test", "abc");
  unsigned char buffer[16];
  unsigned char chunk[16];
  TextReader reader;
  // An invalid descriptor makes read(2) fail with EBADF.
  open_text_reader(reader, -1, buffer, sizeof buffer);
  size_t len = 0;
  EXPECT_EQ(read_chunk(reader, chunk, sizeof chunk, len), ReadStatus::error);
  EXPECT_EQ(read_error(reader), EBADF);
  close(fd);
}

// Chunks taken in place where the buffer allows, read_chunk elsewhere: must
// be what read_chunk alone delivers.
std::vector<std::string> chunks_in_place(const std::string& content, size_t capacity, size_t limit,
                                         TextScan scan, size_t& in_place) {
  const int fd = memory_file("reader-test", content);
  std::vector<unsigned char> buffer(capacity);
  std::vector<unsigned char> chunk(limit);
  TextReader reader;
  open_text_reader(reader, fd, buffer.data(), buffer.size(), scan);
  std::vector<std::string> out;
  for (;;) {
    const unsigned char* p = nullptr;
    if (const size_t len = take_chunk_in_place(reader, limit, p); len > 0) {
      EXPECT_GE(p, buffer.data());
      EXPECT_LE(p + len, buffer.data() + buffer.size());
      out.emplace_back(reinterpret_cast<const char*>(p), len);
      ++in_place;
      continue;
    }
    size_t len = 0;
    const ReadStatus status = read_chunk(reader, chunk.data(), limit, len);
    if (status != ReadStatus::chunk) {
      EXPECT_EQ(status, ReadStatus::end);
      break;
    }
    out.emplace_back(reinterpret_cast<char*>(chunk.data()), len);
  }
  close(fd);
  return out;
}

TEST(TakeChunkInPlace, DeliversWhatReadChunkDelivers) {
  std::mt19937 rng(21);
  const std::vector<std::string> kBreaks = {"\n", "\r\n", "\r", "\r\r\n", "\n\n"};
  std::vector<std::string> breaks_and_end = kBreaks;
  breaks_and_end.push_back("\x1a");
  size_t in_place = 0;
  for (int round = 0; round < 200; ++round) {
    // Ctrl-Z in a quarter of the texts, so that most run to their end.
    const std::string content =
        random_text(rng, 10 + rng() % 600,
                    {one_of(1, round % 4 == 0 ? breaks_and_end : kBreaks), run_of(2, 0, 1, 40)});
    const size_t capacity = 2 + rng() % 70;
    const size_t limit = 2 + rng() % 50;
    const auto want = chunks(content, capacity, limit);
    for (const Implementation* impl : implementations()) {
      ASSERT_EQ(chunks_in_place(content, capacity, limit, impl->find_text_mode_byte, in_place),
                want)
          << "round " << round << " capacity " << capacity << " limit " << limit;
    }
  }
  EXPECT_GT(in_place, 1000u) << "the test must take chunks in place";
}

TEST(TakeChunkInPlace, ChunkAfterTextConsumedHoldsTheRestOfTheLimit) {
  const int fd = memory_file("reader-test", "abcdefghij\n");
  unsigned char buffer[64];
  TextReader reader;
  open_text_reader(reader, fd, buffer, sizeof buffer);
  const BufferedText text = buffered_text(reader);
  ASSERT_EQ(text.size, 11u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data), 3), "abc");
  consume_text(reader, 3);  // "abc" taken as part of a chunk of limit 6
  const unsigned char* p = nullptr;
  ASSERT_EQ(take_chunk_in_place(reader, 6 - 3, p), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 2), "de");
  ASSERT_EQ(take_chunk_in_place(reader, 6, p), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 5), "fghij");
  ASSERT_EQ(take_chunk_in_place(reader, 6, p), 1u);
  EXPECT_EQ(take_chunk_in_place(reader, 6, p), 0u) << "the buffer is used up";
  close(fd);
}

// Every chunk read_chunk delivers from a file that another thread writes
// meanwhile, in pieces of random size with pauses between some, as pass one
// writes its temporary file; the writer ends by saying `complete` or not.
// `error` gets the reader's error, if any.
std::vector<std::string> chunks_while_written(const std::string& content, size_t capacity,
                                              size_t limit, unsigned seed, bool complete,
                                              int& error) {
  const int fd = memory_file("growing-test");
  FileProgress progress;
  SideThread writer([&] {
    write_in_random_pieces(fd, content, seed,
                           [&](size_t total) { publish_written(progress, total); });
    finish_writing(progress, complete);
  });
  std::vector<unsigned char> buffer(capacity);
  std::vector<unsigned char> chunk(limit);
  TextReader reader;
  open_text_reader_behind(reader, fd, progress, buffer.data(), buffer.size());
  std::vector<std::string> out;
  size_t len = 0;
  while (read_chunk(reader, chunk.data(), limit, len) == ReadStatus::chunk)
    out.emplace_back(reinterpret_cast<char*>(chunk.data()), len);
  error = read_error(reader);
  writer.join();
  close(fd);
  return out;
}

// Read while it is written, a file gives the chunks it gives when whole,
// wherever the writes and the reader's buffer end.
TEST(GrowingFile, ReadsAsTheWholeFile) {
  std::mt19937 rng(5);
  const std::string content =
      random_text(rng, 600000, {"a", "bc", "\r\n", "\n", "\r", "\r\r\n", "  ", "xyz"});
  const std::string stopped = [&] {
    std::string text = content;
    text[400000] = '\x1a';  // the rest is never read
    return text;
  }();
  for (const std::string* text : {&content, &stopped}) {
    for (size_t capacity : {size_t{2}, size_t{4096}, kStreamBufferSize}) {
      SCOPED_TRACE("buffer of " + std::to_string(capacity));
      int error = 0;
      const auto got = chunks_while_written(*text, capacity, kReadLimit, 7, true, error);
      EXPECT_EQ(error, 0);
      EXPECT_TRUE(got == chunks(*text, capacity, kReadLimit));
    }
  }
}

// A writer that gives up leaves the reader with an error, not a short text
// that looks whole.
TEST(GrowingFile, AbandonedWritingIsAReadError) {
  int error = 0;
  chunks_while_written(std::string(300000, 'a'), 4096, kReadLimit, 3, false, error);
  EXPECT_EQ(error, ECANCELED);
}

}  // namespace
