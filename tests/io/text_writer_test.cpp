#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/block_writer.h"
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

TEST(WriteBehind, FailureOnTheThreadIsStickyAndReported) {
  // The failed block is found at the next hand-over or at the flush, with
  // its errno, and nothing more is handed over.
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::vector<unsigned char> buffers(2 * 3 * kWriteBlock);
  BlockWriter behind;
  TextWriter writer;
  open_text_writer(writer, fd, buffers.data(), 3 * kWriteBlock);
  write_behind(writer, behind, buffers.data() + 3 * kWriteBlock);
  const std::string text(kWriteBlock + 1, 'x');
  bool ok = true;
  for (int k = 0; k < 8 && ok; ++k)
    ok = write_text(writer, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  EXPECT_FALSE(ok && flush_text_writer(writer));
  EXPECT_EQ(write_error(writer), ENOSPC);
  EXPECT_FALSE(flush_text_writer(writer));
  close(fd);
}

void expect_whole_blocks_in_order(bool write_behind_on) {
  const int fd = memfd_create("writer-test", MFD_CLOEXEC);
  const size_t capacity = 2 * kWriteBlock + kWriteBlock;
  std::vector<unsigned char> buffer(2 * capacity);
  BlockWriter behind;
  TextWriter writer;
  open_text_writer(writer, fd, buffer.data(), capacity);
  if (write_behind_on) write_behind(writer, behind, buffer.data() + capacity);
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
    settle_text_writer(writer);
    ASSERT_EQ(lseek(fd, 0, SEEK_END) % static_cast<off_t>(kWriteBlock), 0) << "piece " << piece;
  }
  ASSERT_TRUE(flush_text_writer(writer));
  EXPECT_TRUE(contents(fd) == want);
  close(fd);
}

TEST(ReserveRoom, WritesWholeBlocksFromBlockOffsets) {
  // Text put in directly and through write_text, in pieces of every size up
  // to a chunk: until the last flush the file only ever grows by whole
  // blocks, and it ends up holding every byte in order; the same with the
  // blocks written behind, from two buffers in turn.
  for (bool write_behind_on : {false, true}) {
    SCOPED_TRACE(write_behind_on);
    expect_whole_blocks_in_order(write_behind_on);
  }
}

}  // namespace
