#include "io/read_at.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "io/text_writer.h"
#include "io/win/unique_handle.h"
#include "io/win/win_file_ops.h"

namespace {

// Pass one writes the temporary file through a descriptor while pass two
// reads it at offsets: on Windows through a second handle, whose position
// is its own, so that the writer's never moves.
TEST(ReadAt, ReadsBehindAWriterThroughItsOwnHandle) {
  wchar_t dir[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, dir), 0u);
  std::wstring name = std::wstring(dir) + L"tempCssJsXXXXXX.dat";
  HANDLE raw = INVALID_HANDLE_VALUE;
  ASSERT_EQ(create_temp_file(name.data(), 4, raw), 0u);
  const int write_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(raw), _O_BINARY);
  ASSERT_GE(write_fd, 0);
  ASSERT_EQ(reopen_for_reading(raw, raw), 0u);
  const int read_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(raw), _O_BINARY | _O_RDONLY);
  ASSERT_GE(read_fd, 0);

  const std::string first = "a{b:c}\n";
  const std::string second = "d{e:f}\n";
  ASSERT_EQ(write_all(write_fd, reinterpret_cast<const unsigned char*>(first.data()), first.size()),
            0);
  unsigned char got[64] = {};
  EXPECT_EQ(read_at(read_fd, got, sizeof got, 2), 5);
  EXPECT_EQ(std::memcmp(got, "b:c}\n", 5), 0);
  // The writer goes on where it was.
  ASSERT_EQ(
      write_all(write_fd, reinterpret_cast<const unsigned char*>(second.data()), second.size()), 0);
  EXPECT_EQ(read_at(read_fd, got, sizeof got, 0), 14);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 14), first + second);
  EXPECT_EQ(read_at(read_fd, got, sizeof got, 14), 0);
  EXPECT_EQ(read_at(read_fd, got, sizeof got, 1000), 0);

  ::_close(read_fd);
  ::_close(write_fd);
  EXPECT_EQ(::GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
