/*
 * Backs tests with anonymous in-memory files: one helper fills a file, one reads it back whole,
 * and one compares two contents by size and first differing offset, which keeps large binary data
 * out of the failure message.
 */
#include <gtest/gtest.h>

#include "support/memory_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

int memory_file(const char* name, const std::string& content) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  EXPECT_GE(fd, 0) << name;
  EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  // Writing left the offset at the end, where a pass reading from this descriptor would find
  // nothing.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string file_bytes(int fd) {
  // Seeking to the end gives the size but also moves the offset there, and pread does not move it
  // back.
  std::string bytes(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
  EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return bytes;
}

::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  // The four-iterator form stops at the shorter string: "abc" against "abcd" gives 3.
  const size_t at = static_cast<size_t>(
      std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were expected, the first difference at " << at;
}
