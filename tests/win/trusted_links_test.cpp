/*
 * Takes a path through the steps of following links, first on literal strings and hand-built
 * buffers, so those cases need no link on disk: root, normalizing, reading a target from reparse
 * data, putting it in the link's place. Owners are then judged against the user SID that
 * start_link_walk stores in a LinkWalk. The last test uses real directories: resolve_dir fills a
 * HeldDirs, which must go through release_dirs before those directories can be renamed.
 */
#include "io/win/trusted_links.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/win/unique_handle.h"
#include "io/win/win_file_ops.h"
#include "support/win/win_test_support.h"

namespace {

TEST(TrustedLinks, RootLength) {
  struct Case {
    const wchar_t* path;
    size_t root;
  };
  const Case cases[] = {
      {L"C:\\dir\\site.css", 3},
      {L"C:\\", 3},
      {L"Z:/tmp/site.css", 3},
      {L"\\\\server\\share\\dir\\site.css", 15},
      {L"\\\\server\\share", 14},
      {L"\\\\?\\C:\\dir", 7},
      {L"\\\\?\\UNC\\server\\share\\dir", 21},
      {L"\\\\?\\Volume{0a1b}\\dir", 17},
      {L"dir\\site.css", 0},
      {L"C:site.css", 0},
      {L"\\\\server", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.path).size());
    EXPECT_EQ(path_root_length(c.path), c.root);
  }
}

TEST(TrustedLinks, NormalizeAsWindowsReadsAName) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  const Case cases[] = {
      {L"C:\\a\\b\\site.css", L"C:\\a\\b\\site.css"},
      {L"C:\\a\\.\\b\\\\site.css", L"C:\\a\\b\\site.css"},
      {L"C:\\a\\b\\..\\site.css", L"C:\\a\\site.css"},
      {L"C:\\..\\..\\site.css", L"C:\\site.css"},
      {L"C:\\a\\b\\", L"C:\\a\\b"},
      {L"C:\\a\\..", L"C:\\"},
      {L"C:/a/b/../c", L"C:\\a\\c"},
      {L"\\\\?\\C:\\x\\..\\y", L"\\\\?\\C:\\y"},
      {L"\\\\server\\share\\a\\..\\..", L"\\\\server\\share\\"},
  };
  for (const Case& c : cases) {
    wchar_t path[kLinkPathSize];
    std::wcscpy(path, c.in);
    normalize_path(path);
    EXPECT_STREQ(path, c.out) << "from " << std::wstring(c.in).size() << " units";
  }
}

// Reparse data as the file system hands it over: tag, lengths, the names.
std::vector<unsigned char> reparse_data(DWORD tag, const std::wstring& substitute, DWORD flags) {
  // The header takes 8 bytes, two offset and length pairs 8 more, and a symbolic link adds 4 for
  // flags: names start at 20 for a link, at 16 for a junction.
  const size_t names_at = 8 + 8 + (tag == IO_REPARSE_TAG_SYMLINK ? 4 : 0);
  const size_t bytes = substitute.size() * sizeof(wchar_t);
  std::vector<unsigned char> data(names_at + bytes);
  const auto put16 = [&data](size_t at, size_t v) {
    data[at] = static_cast<unsigned char>(v);
    data[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  std::memcpy(data.data(), &tag, 4);
  put16(8, 0);       // substitute name at the start
  put16(10, bytes);  // its length
  put16(12, bytes);  // the print name after it
  put16(14, 0);
  if (tag == IO_REPARSE_TAG_SYMLINK) std::memcpy(data.data() + 16, &flags, 4);
  std::memcpy(data.data() + names_at, substitute.data(), bytes);
  // The length field leaves out the 8 byte header: for C:\web as a symbolic link, 20 + 12 = 32
  // bytes, it says 24.
  put16(4, data.size() - 8);
  return data;
}

TEST(TrustedLinks, TargetOfASymbolicLinkOrJunction) {
  wchar_t out[kLinkPathSize];
  bool relative = true;
  auto data = reparse_data(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\web\\site.css", 0);
  ASSERT_EQ(link_target(data.data(), data.size(), out, kLinkPathSize, relative), 0u);
  EXPECT_STREQ(out, L"\\\\?\\C:\\web\\site.css");
  EXPECT_FALSE(relative);

  data = reparse_data(IO_REPARSE_TAG_SYMLINK, L"..\\web\\site.css", 1);
  ASSERT_EQ(link_target(data.data(), data.size(), out, kLinkPathSize, relative), 0u);
  EXPECT_STREQ(out, L"..\\web\\site.css");
  EXPECT_TRUE(relative);

  // A junction has no flags, so relative, still true from the call before, must be set to false.
  data = reparse_data(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\D:\\styles", 0);
  ASSERT_EQ(link_target(data.data(), data.size(), out, kLinkPathSize, relative), 0u);
  EXPECT_STREQ(out, L"\\\\?\\D:\\styles");
  EXPECT_FALSE(relative);

  // Another kind of reparse point is no link; data cut short holds nothing.
  data = reparse_data(IO_REPARSE_TAG_DEDUP, L"x", 0);
  EXPECT_EQ(link_target(data.data(), data.size(), out, kLinkPathSize, relative),
            static_cast<DWORD>(ERROR_NOT_A_REPARSE_POINT));
  data = reparse_data(IO_REPARSE_TAG_SYMLINK, L"C:\\web", 0);
  // The lengths inside describe 32 bytes but 30 are passed, so they have to be checked against the
  // size given.
  EXPECT_EQ(link_target(data.data(), data.size() - 2, out, kLinkPathSize, relative),
            static_cast<DWORD>(ERROR_INVALID_REPARSE_DATA));
  EXPECT_EQ(link_target(data.data(), data.size(), out, 4, relative),
            static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(TrustedLinks, ReplaceLinkJoinsTheRest) {
  struct Case {
    const wchar_t* name;
    const wchar_t* path;
    const wchar_t* link;  // the path up to and with the link
    const wchar_t* target;
    bool relative;
    const wchar_t* out;
  };
  // An absolute target replaces the path up to the link, and the rest follows. A relative one
  // starts from the directory holding the link: C:\a and ..\x give C:\x, then \site.css. The
  // target \x is flagged relative, yet starts from the path's root, C:\.
  const Case cases[] = {
      {L"absolute", L"C:\\a\\lnk\\b\\site.css", L"C:\\a\\lnk", L"\\\\?\\D:\\x", false,
       L"\\\\?\\D:\\x\\b\\site.css"},
      {L"relative", L"C:\\a\\lnk\\site.css", L"C:\\a\\lnk", L"..\\x", true, L"C:\\x\\site.css"},
      {L"beside", L"C:\\a\\lnk", L"C:\\a\\lnk", L"real.css", true, L"C:\\a\\real.css"},
      {L"from the root", L"C:\\a\\lnk\\s.css", L"C:\\a\\lnk", L"\\x", true, L"C:\\x\\s.css"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.name).size());
    wchar_t out[kLinkPathSize];
    ASSERT_EQ(replace_link(c.path, std::wcslen(c.link), c.target, c.relative, out, kLinkPathSize),
              0u);
    EXPECT_STREQ(out, c.out);
  }
  wchar_t small[8];
  EXPECT_EQ(replace_link(L"C:\\lnk", 6, L"C:\\long\\target", false, small, 8),
            static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// A SID made from its authority and parts, in `buffer`.
PSID make_sid(unsigned char (&buffer)[SECURITY_MAX_SID_SIZE], BYTE authority,
              std::initializer_list<DWORD> parts) {
  // The authority is a 6 byte number, high byte first, so a small value goes in the last byte.
  SID_IDENTIFIER_AUTHORITY id = {{0, 0, 0, 0, 0, authority}};
  const auto sid = reinterpret_cast<PSID>(buffer);
  ::InitializeSid(sid, &id, static_cast<BYTE>(parts.size()));
  DWORD i = 0;
  for (const DWORD part : parts)
    *::GetSidSubAuthority(sid, i++) = part;
  return sid;
}

TEST(TrustedLinks, OwnersTrusted) {
  LinkWalk walk;
  ASSERT_EQ(start_link_walk(walk), 0u);
  const PSID user = reinterpret_cast<TOKEN_USER*>(walk.user)->User.Sid;
  unsigned char admins[SECURITY_MAX_SID_SIZE];
  unsigned char system[SECURITY_MAX_SID_SIZE];
  unsigned char other[SECURITY_MAX_SID_SIZE];
  unsigned char users[SECURITY_MAX_SID_SIZE];
  EXPECT_TRUE(trusted_owner(user, user));
  // S-1-5-32-544 is the Administrators group and S-1-5-18 the local system. Membership is not
  // enough: S-1-5-32-545, the Users group, is refused.
  EXPECT_TRUE(trusted_owner(make_sid(admins, 5, {32, 544}), user));
  EXPECT_TRUE(trusted_owner(make_sid(system, 5, {18}), user));
  EXPECT_FALSE(trusted_owner(make_sid(other, 5, {21, 1, 2, 3, 4242}), user));
  EXPECT_FALSE(trusted_owner(make_sid(users, 5, {32, 545}), user));
  EXPECT_FALSE(trusted_owner(nullptr, user));
}

// Each test runs in a fresh directory of its own.
class TrustedLinksOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring dir;
    ASSERT_TRUE(make_temp_dir(L"ptl", dir));
    ASSERT_GT(::GetFullPathNameW(dir.c_str(), MAX_PATH, full_, nullptr), 0u);
    dir_ = full_;
  }

  // The file goes first and the parent last, as RemoveDirectoryW takes only an empty directory.
  // Removing a name that is absent just fails, and that is ignored.
  void TearDown() override {
    ::DeleteFileW((dir_ + L"\\web\\site.css").c_str());
    ::RemoveDirectoryW((dir_ + L"\\web").c_str());
    ::RemoveDirectoryW((dir_ + L"\\moved").c_str());
    ::RemoveDirectoryW(dir_.c_str());
  }

  wchar_t full_[MAX_PATH];
  std::wstring dir_;
};

// Without links the path resolves to itself, each directory held open: it
// cannot be renamed while held, and can once let go.
TEST_F(TrustedLinksOnDisk, PlainPathResolvesToItselfAndIsHeld) {
  const std::wstring web = dir_ + L"\\web";
  ASSERT_TRUE(::CreateDirectoryW(web.c_str(), nullptr));
  {
    // Opened without sharing, so it must be closed before open_through_links can read the file.
    UniqueHandle f(::CreateFileW((web + L"\\site.css").c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(f.valid());
  }
  LinkWalk walk;
  ASSERT_EQ(start_link_walk(walk), 0u);
  wchar_t path[kLinkPathSize];
  // The .. undoes the first web and the second puts it back, so the result must equal web.
  std::wcscpy(path, (web + L"\\.\\..\\web").c_str());
  HeldDirs held;
  ASSERT_EQ(resolve_dir(path, walk, held), 0u);
  EXPECT_EQ(std::wstring(path), web);
  EXPECT_GE(held.count, 2);
  EXPECT_FALSE(walk.foreign);
  EXPECT_FALSE(::MoveFileExW(web.c_str(), (dir_ + L"\\moved").c_str(), 0));

  std::wcscpy(path, (web + L"\\site.css").c_str());
  HANDLE raw = INVALID_HANDLE_VALUE;
  FileIdentity named;
  bool through_link = true;
  ASSERT_EQ(open_through_links(path, GENERIC_READ, 0, walk, raw, named, through_link), 0u);
  UniqueHandle input(raw);
  EXPECT_FALSE(through_link);
  FileIdentity id;
  ASSERT_EQ(identify_file(input.get(), id), 0u);
  EXPECT_TRUE(same_file_id(id, named));
  // An open file would also keep Windows from renaming the directory above it, so it is closed
  // before the moves below.
  input.reset(INVALID_HANDLE_VALUE);

  // A file where a directory is to be.
  std::wcscpy(path, (web + L"\\site.css\\x").c_str());
  EXPECT_EQ(resolve_dir(path, walk, held), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  release_dirs(held);
  EXPECT_EQ(held.count, 0);
  ASSERT_TRUE(::MoveFileExW(web.c_str(), (dir_ + L"\\moved").c_str(), 0));
  // Renamed back so that TearDown finds site.css under web.
  ASSERT_TRUE(::MoveFileExW((dir_ + L"\\moved").c_str(), web.c_str(), 0));
}

}  // namespace
