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

  // `name` opened for reading, held by `input`.
  static ::testing::AssertionResult open_input(const wchar_t* name, UniqueHandle& input,
                                               FileIdentity& id) {
    input.reset(::CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    if (!input.valid()) return ::testing::AssertionFailure() << "error " << ::GetLastError();
    if (const DWORD error = identify_file(input.get(), id)) {
      return ::testing::AssertionFailure() << "identify_file: error " << error;
    }
    return ::testing::AssertionSuccess();
  }

  // The hidden output `name` (a template, its X's replaced) made as pare
  // makes it, given the access of `input`, held by `out`.
  static ::testing::AssertionResult create_output(wchar_t* name, const UniqueHandle& input,
                                                  UniqueHandle& out) {
    HANDLE raw = INVALID_HANDLE_VALUE;
    DWORD error = create_private_file(name, 4, raw);
    if (error != 0) return ::testing::AssertionFailure() << "create_private_file: error " << error;
    out.reset(raw);
    bool wider = false;
    error = give_security(out.get(), input.get(), wider);
    if (error != 0) return ::testing::AssertionFailure() << "give_security: error " << error;
    if (wider) return ::testing::AssertionFailure() << "wider than the input";
    return ::testing::AssertionSuccess();
  }

  // Whether `name` still holds the file `expected` describes, unchanged.
  static bool still_named(const wchar_t* name, const FileIdentity& expected) {
    FileIdentity now;
    bool found = false;
    return identify_name(name, now, found) == 0 && found && same_file_id(expected, now) &&
           same_contents_stamp(expected, now);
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
// The temporary file, opened to be deleted on close, shares no deleting:
// no one can move it away while pare holds it.
TEST_F(WinFileOps, TempFileCannotBeMovedWhileHeld) {
  wchar_t temp[] = L"tempCssJsXXXXXX.dat";
  HANDLE raw = INVALID_HANDLE_VALUE;
  ASSERT_EQ(create_temp_file(temp, 4, raw), 0u);
  UniqueHandle scratch(raw);
  EXPECT_FALSE(::MoveFileExW(temp, L"taken.dat", 0));
  EXPECT_FALSE(exists(L"taken.dat"));
}

// The output is hidden until it is given the input's attributes, marked for
// archiving as any changed file.
TEST_F(WinFileOps, OutputIsHiddenUntilGivenTheInputsAttributes) {
  ASSERT_TRUE(::CreateDirectoryW(L"web", nullptr));
  write_file(L"web\\site.css", kSheet);
  ASSERT_TRUE(::SetFileAttributesW(L"web\\site.css", FILE_ATTRIBUTE_READONLY));
  UniqueHandle input;
  FileIdentity input_id;
  ASSERT_TRUE(open_input(L"web\\site.css", input, input_id));

  wchar_t name[] = L"web\\.tempCssJsXXXXXX.dat";
  UniqueHandle out;
  ASSERT_TRUE(create_output(name, input, out));
  EXPECT_TRUE(::GetFileAttributesW(name) & FILE_ATTRIBUTE_HIDDEN);
  DWORD n = 0;
  ASSERT_TRUE(::WriteFile(out.get(), "a{b:c}\r\n", 8, &n, nullptr));

  bool kept = false;
  ASSERT_EQ(settle_attributes(out.get(), final_attributes(input_id), kept), 0u);
  EXPECT_TRUE(kept);
  const DWORD attributes = ::GetFileAttributesW(name);
  if (!under_wine()) {
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_HIDDEN);
  }
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);
}

// The output gets the input's owner, DACL and the DACL's protection from
// inheritance, protected or not as the input's is.
TEST_F(WinFileOps, OutputTakesTheInputsOwnerAndDacl) {
  for (const bool is_protected : {true, false}) {
    SCOPED_TRACE(is_protected ? "protected" : "inheriting");
    const wchar_t* input_name = is_protected ? L"protected.css" : L"site.css";
    write_file(input_name, kSheet);
    if (is_protected) {
      PACL dacl = nullptr;
      PSECURITY_DESCRIPTOR sd = nullptr;
      ASSERT_EQ(::GetNamedSecurityInfoW(input_name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, &dacl, nullptr, &sd),
                0u);
      const DWORD set =
          ::SetNamedSecurityInfoW(const_cast<wchar_t*>(input_name), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr);
      ::LocalFree(sd);
      ASSERT_EQ(set, 0u);
    }
    UniqueHandle input;
    FileIdentity id;
    ASSERT_TRUE(open_input(input_name, input, id));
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
    SECURITY_DESCRIPTOR_CONTROL in_control = 0;
    SECURITY_DESCRIPTOR_CONTROL out_control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(in_sd, &in_control, &revision));
    ASSERT_TRUE(::GetSecurityDescriptorControl(out_sd, &out_control, &revision));
    // Wine keeps no protection bit on a POSIX file system: both show none.
    if (!under_wine()) {
      EXPECT_EQ((in_control & SE_DACL_PROTECTED) != 0, is_protected);
    }
    EXPECT_EQ(out_control & SE_DACL_PROTECTED, in_control & SE_DACL_PROTECTED);
    ::LocalFree(in_sd);
    ::LocalFree(out_sd);
  }
}

TEST_F(WinFileOps, IdentitySeesAChangedOrSwappedInput) {
  write_file(L"site.css", kSheet);
  UniqueHandle input;
  FileIdentity id;
  ASSERT_TRUE(open_input(L"site.css", input, id));
  EXPECT_TRUE(still_named(L"site.css", id));

  // Written while read: the size and the last write time move.
  {
    UniqueHandle w(::CreateFileW(L"site.css", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(w.valid());
    ::SetFilePointer(w.get(), 0, nullptr, FILE_END);
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(w.get(), "x", 1, &n, nullptr));
  }
  EXPECT_FALSE(still_named(L"site.css", id));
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
  EXPECT_FALSE(still_named(L"app.js", id));
  EXPECT_FALSE(still_named(L"gone.js", id));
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
  EXPECT_FALSE(still_named(L"site.css", id));
}

}  // namespace
