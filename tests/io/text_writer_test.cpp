#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/text_writer.h"
#include "support/rule_helpers.h"

namespace {

std::string contents(int fd) {
  std::string out;
  char buf[4096];
  EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    out.append(buf, static_cast<size_t>(n));
  return out;
}

TEST(WriteText, LineFeedBecomesCrLf) {
  for (size_t capacity : {2, 3, 7, 4096}) {
    SCOPED_TRACE(capacity);
    const int fd = memfd_create("writer-test", MFD_CLOEXEC);
    std::vector<unsigned char> buffer(capacity);
    TextWriter writer;
    open_text_writer(writer, fd, buffer.data(), buffer.size());
    const std::string text = std::string("a\nb\r\0c\n\n", 8);
    EXPECT_TRUE(write_text(writer, reinterpret_cast<const unsigned char*>(text.data()), 4));
    EXPECT_TRUE(write_text(writer, reinterpret_cast<const unsigned char*>(text.data()) + 4, 4));
    EXPECT_TRUE(flush_text_writer(writer));
    EXPECT_EQ(escaped(contents(fd)), escaped(std::string("a\r\nb\r\0c\r\n\r\n", 11)));
    close(fd);
  }
}

// Lines that fit the room left, lines that just miss it by their line break
// or by one byte, and lines longer than the buffer: the file is the same
// whatever the buffer's size and however the text is cut into writes.
TEST(WriteText, AnyCapacityAndCutGivesTheSameFile) {
  const std::string text =
      std::string("ab\n\ncdef\r\nghijklmnopq\n\n\nrs\0t\nuvwxyz0123456789\nend", 49);
  std::string expected;
  for (char c : text)
    expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (size_t capacity = 2; capacity <= 24; ++capacity) {
    for (size_t piece = 1; piece <= 9; ++piece) {
      SCOPED_TRACE("capacity " + std::to_string(capacity) + ", pieces of " + std::to_string(piece));
      const int fd = memfd_create("writer-test", MFD_CLOEXEC);
      std::vector<unsigned char> buffer(capacity);
      TextWriter writer;
      open_text_writer(writer, fd, buffer.data(), buffer.size());
      const auto* p = reinterpret_cast<const unsigned char*>(text.data());
      for (size_t at = 0; at < text.size(); at += piece)
        EXPECT_TRUE(write_text(writer, p + at, std::min(piece, text.size() - at)));
      EXPECT_TRUE(flush_text_writer(writer));
      EXPECT_EQ(escaped(contents(fd)), escaped(expected));
      close(fd);
    }
  }
}

TEST(WriteText, FailureIsStickyAndReported) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  unsigned char buffer[4];
  TextWriter writer;
  open_text_writer(writer, fd, buffer, sizeof buffer);
  const unsigned char text[] = "abcdefgh";
  EXPECT_FALSE(write_text(writer, text, 8));
  EXPECT_EQ(write_error(writer), ENOSPC);
  EXPECT_FALSE(flush_text_writer(writer));
  close(fd);
}

TEST(ReserveRoom, WritesWholeBlocksFromBlockOffsets) {
  // Text put in directly and through write_text, in pieces of every size up
  // to a chunk: until the last flush the file only ever grows by whole
  // blocks, and it ends up holding every byte in order.
  const int fd = memfd_create("writer-test", MFD_CLOEXEC);
  std::vector<unsigned char> buffer(2 * kWriteBlock + kWriteBlock);
  TextWriter writer;
  open_text_writer(writer, fd, buffer.data(), buffer.size());
  std::string want;
  unsigned seed = 1;
  for (int piece = 0; piece < 400; ++piece) {
    seed = seed * 1103515245 + 12345;
    const size_t len = piece % 7 == 0 ? 65521 : seed % 9000;
    const unsigned char c = static_cast<unsigned char>('a' + piece % 26);
    if (piece % 3 == 0) {
      const std::string text = std::string(len, static_cast<char>(c)) + "\n";
      ASSERT_TRUE(write_text(writer, reinterpret_cast<const unsigned char*>(text.data()), len + 1));
      want += std::string(len, static_cast<char>(c)) + "\r\n";
    } else {
      const WriteRoom room = reserve_room(writer, len);
      ASSERT_GE(room.size, len);
      std::fill_n(room.data, len, c);
      commit_room(writer, len);
      want.append(len, static_cast<char>(c));
    }
    ASSERT_EQ(lseek(fd, 0, SEEK_END) % static_cast<off_t>(kWriteBlock), 0) << "piece " << piece;
  }
  ASSERT_TRUE(flush_text_writer(writer));
  EXPECT_TRUE(contents(fd) == want);
  close(fd);
}

}  // namespace
