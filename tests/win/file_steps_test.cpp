// Windows' body of the file steps (io/file_steps.h), through the interface
// the rewrite uses: what wine shows directly, and what only a real Windows
// volume shows (EFS) by the FileId the step is given.
#include "io/file_steps.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/win/win_test_support.h"

namespace {

bool list_dir_is_empty(const std::wstring& dir) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    const std::wstring name = found.cFileName;
    empty = empty && (name == L"." || name == L"..");
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return empty;
}

// A fresh directory, held as the rewrite holds NAME's.
struct HeldDir {
  std::wstring path;
  DirHold hold;
  DirRef dir = nullptr;

  HeldDir() {
    EXPECT_TRUE(make_temp_dir(L"fst", path));
    PlaceOpened opened;
    EXPECT_EQ(open_dir_of((utf8(path) + "\\site.css").c_str(), hold, opened), 0);
    EXPECT_STREQ(opened.base, "site.css");
    dir = dir_ref(hold);
  }
  ~HeldDir() {
    release_dirs(hold.held);
    remove_tree(path);
  }
  bool exists(const std::string& name) const {
    return ::GetFileAttributesW((path + L"\\" + wide(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
};

// The output is gone with its handle until it is kept; kept, it has the
// name the step reports.
TEST(WinFileSteps, TransientFileGoneUnlessKept) {
  HeldDir d;
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    int fd = -1;
    ASSERT_EQ(create_transient_file(d.dir, ".tempCssJsXXXXXX.dat", 4, true, fd), 0);
    UniqueFd file(fd);
    char name[] = ".tempCssJsXXXXXX.dat";
    if (keep) {
      ASSERT_EQ(keep_transient_file(file.get(), d.dir, name, 4), 0);
      EXPECT_STRNE(name, ".tempCssJsXXXXXX.dat");
    }
    ASSERT_EQ(file.close_checked(), 0);
    if (keep) {
      EXPECT_TRUE(d.exists(name));
      FileId id;
      EXPECT_EQ(identify_name(d.dir, name, id), 0);
      EXPECT_EQ(remove_name(d.dir, name), 0);
    }
    EXPECT_TRUE(list_dir_is_empty(d.path)) << "left behind";
  }
}

// A copy of an encrypted input is private only where it is encrypted too:
// a plain new file (wine, or a volume without EFS) is not private enough
// for it, and is for a plain input.
TEST(WinFileSteps, EncryptedInputNeedsAnEncryptedCopy) {
  HeldDir d;
  int fd = -1;
  ASSERT_EQ(create_transient_file(d.dir, ".tempCssJsXXXXXX.dat", 4, true, fd), 0);
  UniqueFd file(fd);
  FileId made;
  ASSERT_EQ(identify_file(file.get(), made), 0);
  if (made.attributes & FILE_ATTRIBUTE_ENCRYPTED) GTEST_SKIP() << "new files are encrypted here";
  FileId like{};
  bool private_enough = false;
  EXPECT_EQ(check_private_file(file.get(), 0, like, private_enough), 0);
  EXPECT_TRUE(private_enough);
  like.attributes = FILE_ATTRIBUTE_ENCRYPTED;
  EXPECT_EQ(check_private_file(file.get(), 0, like, private_enough), 0);
  EXPECT_FALSE(private_enough);
}

}  // namespace
