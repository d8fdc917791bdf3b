#include "io/win/win_file_ops.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "io/win/unique_handle.h"
#include "support/win/win_test_support.h"

namespace {

// Wine keeps on a POSIX file system only what it can show there: a name
// that starts with a dot always reads as hidden, and the temporary
// attribute is not kept. What only Windows shows is checked only there.
bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

const std::string kSheet = "a { b: c }\r\n";

// Each test runs in a fresh directory of its own, made current (the
// temporary file is created there), and removed with what is left in it.
class WinFileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(make_temp_dir(L"par", dir_));
    wchar_t cwd[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    old_cwd_ = cwd;
    ASSERT_TRUE(::SetCurrentDirectoryW(dir_.c_str()));
  }

  void TearDown() override {
    ::SetCurrentDirectoryW(old_cwd_.c_str());
    remove_tree(dir_);
  }

  static void write_file(const wchar_t* name, const std::string& bytes) {
    ASSERT_TRUE(write_whole_file(name, bytes));
  }

  static std::string read_file(const wchar_t* name) {
    std::string bytes;
    if (!read_whole_file(name, bytes)) return exists(name) ? "<read error>" : "<missing>";
    return bytes;
  }

  static bool exists(const wchar_t* name) {
    return ::GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
  }

  // `name` opened as pare opens its input, held by `input`.
  static ::testing::AssertionResult open_input(const wchar_t* name, UniqueHandle& input,
                                               FileIdentity& id, bool* regular = nullptr) {
    HANDLE raw = INVALID_HANDLE_VALUE;
    bool is_regular = false;
    const DWORD error = open_input_file(name, raw, id, is_regular);
    if (error != 0) return ::testing::AssertionFailure() << "open_input_file: error " << error;
    input.reset(raw);
    if (regular != nullptr) *regular = is_regular;
    return ::testing::AssertionSuccess();
  }

  // The hidden output `name` (a template, its X's replaced) made as pare
  // makes it for `input`, held by `out`.
  static ::testing::AssertionResult create_output(wchar_t* name, const UniqueHandle& input,
                                                  UniqueHandle& out) {
    HANDLE raw = INVALID_HANDLE_VALUE;
    const DWORD error = create_output_file(name, 4, input.get(), raw);
    if (error != 0) return ::testing::AssertionFailure() << "create_output_file: error " << error;
    out.reset(raw);
    return ::testing::AssertionSuccess();
  }

  // How many files the directory holds, for what a step leaves behind.
  int count_files() const {
    int n = 0;
    WIN32_FIND_DATAW found;
    const HANDLE h = ::FindFirstFileW((dir_ + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++n;
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    return n;
  }

  std::wstring dir_;
  std::wstring old_cwd_;
};

TEST_F(WinFileOps, TempFileIsNewUniqueAndGoneOnClose) {
  wchar_t first[] = L"tempCssJsXXXXXX.dat";
  wchar_t second[] = L"tempCssJsXXXXXX.dat";
  HANDLE raw = INVALID_HANDLE_VALUE;
  ASSERT_EQ(create_temp_file(first, 4, raw), 0u);
  UniqueHandle a(raw);
  ASSERT_EQ(create_temp_file(second, 4, raw), 0u);
  UniqueHandle b(raw);
  EXPECT_EQ(std::wcsncmp(first, L"tempCssJs", 9), 0);
  EXPECT_EQ(std::wcscmp(first + 15, L".dat"), 0);
  EXPECT_EQ(std::wcsstr(first, L"XXXXXX"), nullptr);
  EXPECT_NE(std::wcscmp(first, second), 0);
  EXPECT_TRUE(exists(first));
  if (!under_wine()) {
    EXPECT_TRUE(::GetFileAttributesW(first) & FILE_ATTRIBUTE_TEMPORARY);
  }

  // Written and read back through the one handle, as the passes do.
  DWORD n = 0;
  ASSERT_TRUE(::WriteFile(a.get(), "a{b:c}\r\n", 8, &n, nullptr));
  EXPECT_EQ(a.close_checked(), 0u);
  EXPECT_EQ(b.close_checked(), 0u);
  EXPECT_FALSE(exists(first));
  EXPECT_FALSE(exists(second));
  EXPECT_EQ(count_files(), 0);
}

TEST_F(WinFileOps, TempFileIsNeverAnExistingOne) {
  wchar_t bad[] = L"tempCssJs.dat";
  HANDLE raw = INVALID_HANDLE_VALUE;
  EXPECT_EQ(create_temp_file(bad, 4, raw), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  wchar_t in_missing_dir[] = L"no-such-dir\\tempCssJsXXXXXX.dat";
  EXPECT_EQ(create_temp_file(in_missing_dir, 4, raw), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Others may read and write what pare holds, never delete or rename it.
TEST_F(WinFileOps, FilesOpenShareReadAndWriteOnly) {
  write_file(L"site.css", kSheet);
  UniqueHandle input;
  FileIdentity id;
  bool regular = false;
  ASSERT_TRUE(open_input(L"site.css", input, id, &regular));
  EXPECT_TRUE(regular);
  EXPECT_EQ(id.size, 12u);

  UniqueHandle reader(::CreateFileW(L"site.css", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
  EXPECT_TRUE(reader.valid());
  EXPECT_FALSE(::DeleteFileW(L"site.css"));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(::MoveFileExW(L"site.css", L"other.css", 0));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(read_file(L"site.css"), kSheet);

  wchar_t temp[] = L"tempCssJsXXXXXX.dat";
  HANDLE raw = INVALID_HANDLE_VALUE;
  ASSERT_EQ(create_temp_file(temp, 4, raw), 0u);
  UniqueHandle scratch(raw);
  EXPECT_FALSE(::MoveFileExW(temp, L"taken.dat", 0));
  EXPECT_FALSE(exists(L"taken.dat"));
}

TEST_F(WinFileOps, InputThatIsNoRegularFile) {
  HANDLE raw = INVALID_HANDLE_VALUE;
  FileIdentity id;
  bool regular = true;
  EXPECT_EQ(open_input_file(L"missing.css", raw, id, regular),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(::CreateDirectoryW(L"dir.css", nullptr));
  UniqueHandle dir;
  ASSERT_TRUE(open_input(L"dir.css", dir, id, &regular));
  EXPECT_FALSE(regular);
}

TEST_F(WinFileOps, OutputIsHiddenBesideNameUntilRevealed) {
  ASSERT_TRUE(::CreateDirectoryW(L"web", nullptr));
  write_file(L"web\\site.css", kSheet);
  ASSERT_TRUE(::SetFileAttributesW(L"web\\site.css", FILE_ATTRIBUTE_READONLY));
  UniqueHandle input;
  FileIdentity input_id;
  ASSERT_TRUE(open_input(L"web\\site.css", input, input_id));

  wchar_t name[64];
  ASSERT_EQ(name_beside(L"web\\site.css", L".tempCssJsXXXXXX.dat", name, 64), 0u);
  EXPECT_EQ(std::wcsncmp(name, L"web\\.tempCssJs", 14), 0);
  UniqueHandle out;
  ASSERT_TRUE(create_output(name, input, out));
  EXPECT_TRUE(::GetFileAttributesW(name) & FILE_ATTRIBUTE_HIDDEN);
  DWORD n = 0;
  ASSERT_TRUE(::WriteFile(out.get(), "a{b:c}\r\n", 8, &n, nullptr));

  ASSERT_EQ(reveal_output(out.get(), input_id), 0u);
  const DWORD attributes = ::GetFileAttributesW(name);
  if (!under_wine()) {
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_HIDDEN);
  }
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
}

TEST_F(WinFileOps, NameBesideKeepsTheDirectory) {
  struct Case {
    const wchar_t* name;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"site.css", L"x.dat"},
      {L"web\\site.css", L"web\\x.dat"},
      {L"web/css/site.css", L"web/css/x.dat"},
      {L"C:site.css", L"C:x.dat"},
  };
  for (const Case& c : cases) {
    wchar_t out[64];
    ASSERT_EQ(name_beside(c.name, L"x.dat", out, 64), 0u);
    EXPECT_EQ(std::wstring(out), c.expected);
  }
  wchar_t small[8];
  EXPECT_EQ(name_beside(L"web\\site.css", L"x.dat", small, 8),
            static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(WinFileOps, OutputTakesTheInputsOwnerAndDacl) {
  write_file(L"site.css", kSheet);
  UniqueHandle input;
  FileIdentity id;
  ASSERT_TRUE(open_input(L"site.css", input, id));
  wchar_t name[] = L".tempCssJsXXXXXX.dat";
  UniqueHandle out;
  ASSERT_TRUE(create_output(name, input, out));

  PSID in_owner = nullptr;
  PSID out_owner = nullptr;
  PSECURITY_DESCRIPTOR in_sd = nullptr;
  PSECURITY_DESCRIPTOR out_sd = nullptr;
  PACL in_dacl = nullptr;
  PACL out_dacl = nullptr;
  const DWORD info = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  ASSERT_EQ(::GetSecurityInfo(input.get(), SE_FILE_OBJECT, info, &in_owner, nullptr, &in_dacl,
                              nullptr, &in_sd),
            0u);
  ASSERT_EQ(::GetSecurityInfo(out.get(), SE_FILE_OBJECT, info, &out_owner, nullptr, &out_dacl,
                              nullptr, &out_sd),
            0u);
  if (in_dacl == nullptr) {
    ::LocalFree(in_sd);
    ::LocalFree(out_sd);
    GTEST_SKIP() << "the file system keeps no DACL for the input (wine on a POSIX file "
                    "system): the copy is to be checked on NTFS";
  }
  EXPECT_TRUE(::EqualSid(in_owner, out_owner));
  ASSERT_NE(out_dacl, nullptr);
  EXPECT_EQ(in_dacl->AceCount, out_dacl->AceCount);
  ::LocalFree(in_sd);
  ::LocalFree(out_sd);
}

TEST_F(WinFileOps, BackupIsASecondNameAndNeverReplaces) {
  write_file(L"site.css", kSheet);
  bool moved = true;
  ASSERT_EQ(make_backup(L"site.css", L"site.css.old", moved), 0u);
  EXPECT_FALSE(moved);
  EXPECT_EQ(read_file(L"site.css"), kSheet);
  EXPECT_EQ(read_file(L"site.css.old"), kSheet);
  UniqueHandle a;
  UniqueHandle b;
  FileIdentity name_id;
  FileIdentity backup_id;
  ASSERT_TRUE(open_input(L"site.css", a, name_id));
  ASSERT_TRUE(open_input(L"site.css.old", b, backup_id));
  EXPECT_TRUE(same_file_id(name_id, backup_id));

  write_file(L"app.js", "new\r\n");
  write_file(L"app.js.old", "kept\r\n");
  EXPECT_EQ(make_backup(L"app.js", L"app.js.old", moved), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(read_file(L"app.js.old"), "kept\r\n");
  EXPECT_EQ(read_file(L"app.js"), "new\r\n");
}

TEST_F(WinFileOps, StillNamedSeesAChangedOrSwappedInput) {
  write_file(L"site.css", kSheet);
  UniqueHandle input;
  FileIdentity id;
  ASSERT_TRUE(open_input(L"site.css", input, id));
  bool same = false;
  ASSERT_EQ(still_named(L"site.css", id, same), 0u);
  EXPECT_TRUE(same);

  // Written while read: the size and the last write time move.
  {
    UniqueHandle w(::CreateFileW(L"site.css", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(w.valid());
    ::SetFilePointer(w.get(), 0, nullptr, FILE_END);
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(w.get(), "x", 1, &n, nullptr));
  }
  ASSERT_EQ(still_named(L"site.css", id, same), 0u);
  EXPECT_FALSE(same);
  FileIdentity now;
  ASSERT_EQ(identify_file(input.get(), now), 0u);
  EXPECT_TRUE(same_file_id(id, now));
  EXPECT_FALSE(same_contents_stamp(id, now));

  // Another file under the name.
  input.reset(INVALID_HANDLE_VALUE);
  write_file(L"app.js", "x\r\n");
  ASSERT_TRUE(open_input(L"app.js", input, id));
  input.reset(INVALID_HANDLE_VALUE);
  ASSERT_TRUE(::DeleteFileW(L"app.js"));
  write_file(L"app.js", "x\r\n");
  ASSERT_EQ(still_named(L"app.js", id, same), 0u);
  EXPECT_FALSE(same);
  ASSERT_EQ(still_named(L"gone.js", id, same), 0u);
  EXPECT_FALSE(same);
}

// Rewritten in place, same size, its last write time put back: the change
// time, set by the system alone, still tells.
TEST_F(WinFileOps, RewriteWithItsTimePutBackIsSeen) {
  write_file(L"site.css", kSheet);
  UniqueHandle input;
  FileIdentity id;
  ASSERT_TRUE(open_input(L"site.css", input, id));
  ::Sleep(20);  // past the file system's tick
  {
    UniqueHandle w(::CreateFileW(L"site.css", GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
    ASSERT_TRUE(w.valid());
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(w.get(), "x", 1, &n, nullptr));
    ASSERT_TRUE(::SetFileTime(w.get(), nullptr, nullptr, &id.last_write));
  }
  FileIdentity now;
  ASSERT_EQ(identify_file(input.get(), now), 0u);
  ASSERT_EQ(std::memcmp(&now.last_write, &id.last_write, sizeof id.last_write), 0)
      << "the last write time was not put back";
  ASSERT_EQ(now.size, id.size);
  EXPECT_FALSE(same_contents_stamp(id, now));
  bool same = true;
  ASSERT_EQ(still_named(L"site.css", id, same), 0u);
  EXPECT_FALSE(same);
}

// A new name moves the change time; that alone is the name's doing where
// the file gained a name or was moved, and a change otherwise.
TEST_F(WinFileOps, NewNameExplainsOnlyAMovedChangeTime) {
  FileIdentity before;
  before.volume = 7;
  before.index_low = 42;
  before.size = 10;
  before.last_write = {100, 1};
  before.change.QuadPart = 500;
  before.links = 1;
  struct Case {
    const char* name;
    LONGLONG change;
    DWORD links;
    ULONGLONG size;
    bool moved;
    bool same;
  };
  const Case cases[] = {
      {"nothing moved", 500, 1, 10, false, true},
      {"a second name", 900, 2, 10, false, true},
      {"moved to the new name", 900, 1, 10, true, true},
      {"change time alone, no new name", 900, 1, 10, false, false},
      {"a second name and a new size", 900, 2, 11, false, false},
      {"moved and a new size", 900, 1, 11, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileIdentity now = before;
    now.change.QuadPart = c.change;
    now.links = c.links;
    now.size = c.size;
    EXPECT_EQ(same_after_new_name(before, now, c.moved), c.same);
  }
  FileIdentity other = before;
  other.index_low = 43;
  EXPECT_FALSE(same_after_new_name(before, other, true));
}

// The whole publication: backup, check, output over NAME in one step.
TEST_F(WinFileOps, ReplaceWithOutputPublishesOverName) {
  ASSERT_TRUE(::CreateDirectoryW(L"web", nullptr));
  write_file(L"web\\site.css", kSheet);
  UniqueHandle input;
  FileIdentity id;
  ASSERT_TRUE(open_input(L"web\\site.css", input, id));
  wchar_t name[64];
  ASSERT_EQ(name_beside(L"web\\site.css", L".tempCssJsXXXXXX.dat", name, 64), 0u);
  UniqueHandle out;
  ASSERT_TRUE(create_output(name, input, out));
  DWORD n = 0;
  ASSERT_TRUE(::WriteFile(out.get(), "a{b:c}\r\n", 8, &n, nullptr));
  ASSERT_EQ(reveal_output(out.get(), id), 0u);
  // Reading is done: the input's handle goes before its name is replaced.
  input.reset(INVALID_HANDLE_VALUE);

  bool moved = true;
  ASSERT_EQ(make_backup(L"web\\site.css", L"web\\site.css.old", moved), 0u);
  // The second name moves the change time: NAME is checked against the
  // input as the backup shows it.
  FileIdentity backup;
  bool found = false;
  ASSERT_EQ(identify_name(L"web\\site.css.old", backup, found), 0u);
  ASSERT_TRUE(found);
  ASSERT_TRUE(same_after_new_name(id, backup, moved));
  bool same = false;
  ASSERT_EQ(still_named(L"web\\site.css", backup, same), 0u);
  ASSERT_TRUE(same);
  ASSERT_EQ(replace_with_output(out.get(), L"web\\site.css"), 0u);
  EXPECT_EQ(out.close_checked(), 0u);

  EXPECT_EQ(read_file(L"web\\site.css"), "a{b:c}\r\n");
  EXPECT_EQ(read_file(L"web\\site.css.old"), kSheet);
  EXPECT_FALSE(exists(name));
  EXPECT_FALSE(::GetFileAttributesW(L"web\\site.css") & FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace
