/*
 * Converts names between UTF-8 and UTF-16 and checks both directions against each other, with 0
 * for success and a Windows error code otherwise. The later tests pass a wide argument list
 * through utf8_args and read it back with argv_of, as a null-terminated list of UTF-8 strings that
 * classify_file_kind can take.
 */
#include "io/win/wide_names.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "cli/classify_file_kind.h"

namespace {

TEST(WideNames, RoundTrips) {
  struct Case {
    const char* name;
    const char* utf8;
    std::wstring wide;
  };
  // The sizes differ by form: the surrogate pair is 4 bytes in UTF-8 but 2 units in UTF-16.
  const Case cases[] = {
      {"ascii", "site.css", L"site.css"},
      {"two-byte", "caf\xc3\xa9.css", L"caf\u00e9.css"},
      {"three-byte", "\xe7\xab\x99.js", L"\u7ad9.js"},
      {"surrogate pair", "\xf0\x9f\x8e\xa8.css", L"\xd83c\xdfa8.css"},
      {"directory", "dir\\sub/app.js", L"dir\\sub/app.js"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wchar_t wide[kWideNameSize];
    ASSERT_EQ(utf8_to_wide(c.utf8, wide, kWideNameSize), 0u);
    EXPECT_EQ(std::wstring(wide), c.wide);
    char back[kWideNameSize];
    ASSERT_EQ(wide_to_utf8(wide, back, sizeof back), 0u);
    EXPECT_STREQ(back, c.utf8);
  }
}

// The byte 0xff occurs nowhere in UTF-8, 0xc3 lacks its second byte, and 0xd800 is a high
// surrogate with no low one after it. A name that does not fit is an error too, not cut to size.
TEST(WideNames, RefusesWhatIsNotUnicodeOrTooLong) {
  wchar_t wide[kWideNameSize];
  EXPECT_EQ(utf8_to_wide("bad\xff.css", wide, kWideNameSize), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(utf8_to_wide("\xc3", wide, kWideNameSize), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(utf8_to_wide("site.css", wide, 4), ERROR_FILENAME_EXCED_RANGE);
  char utf8[16];
  const wchar_t lone[] = {L'a', 0xd800, L'.', L'j', L's', 0};
  EXPECT_EQ(wide_to_utf8(lone, utf8, sizeof utf8), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(wide_to_utf8(L"long-name.css", utf8, 4), ERROR_FILENAME_EXCED_RANGE);
}

// The length rule counts the bytes of the name's UTF-8 form, not its UTF-16
// units: 123 e-acute and ".js" are 249 bytes in 126 units.
TEST(WideNames, ArgumentsAsUtf8ForTheLengthRule) {
  struct Case {
    const char* name;
    std::wstring arg;
    FileKind kind;
  };
  // The second case is 124 * 2 + 3 = 251 bytes and is refused, though it has just 127 units.
  const Case cases[] = {
      {"249 bytes", std::wstring(123, L'\u00e9') + L".js", FileKind::js},
      {"251 bytes", std::wstring(124, L'\u00e9') + L".js", FileKind::none},
      {"ascii", L"site.css", FileKind::css},
      {"far too long", std::wstring(4000, L'\u7ad9') + L".css", FileKind::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring prog = L"pare.exe";
    wchar_t* wargv[] = {prog.data(), const_cast<wchar_t*>(c.arg.c_str()), nullptr};
    Utf8Args args;
    ASSERT_TRUE(utf8_args(2, wargv, args));
    ASSERT_EQ(args.count, 2);
    EXPECT_STREQ(argv_of(args)[0], "pare.exe");
    EXPECT_EQ(argv_of(args)[2], nullptr);
    EXPECT_EQ(classify_file_kind(argv_of(args)[1]), c.kind);
  }
}

// Every argument is taken, whole however long; one that is not valid
// UTF-16 is kept, with U+FFFD for its unpaired surrogate, and said to be.
TEST(WideNames, EveryArgumentWhole) {
  const std::wstring long_arg = std::wstring(4000, L'\u7ad9') + L".css";  // three bytes each
  wchar_t lone[] = {L'x', 0xdc00, L'.', L'c', L's', L's', 0};
  std::wstring prog = L"pare.exe";
  // Owns the text that wargv points to, so it must outlive the utf8_args call.
  std::wstring names[9];
  // The slots are the program at 0, the long name at 1, extra0 to extra8 at 2 to 10 and the
  // invalid name at 11. No null follows them: the count passed sets the end.
  wchar_t* wargv[12] = {prog.data(), const_cast<wchar_t*>(long_arg.c_str())};
  for (int i = 0; i < 9; ++i) {
    names[i] = L"extra" + std::to_wstring(i);
    wargv[2 + i] = names[i].data();
  }
  wargv[11] = lone;
  Utf8Args args;
  ASSERT_TRUE(utf8_args(12, wargv, args));
  ASSERT_EQ(args.count, 12);
  EXPECT_EQ(std::string(argv_of(args)[1]).size(), 4000u * 3 + 4);
  EXPECT_STREQ(argv_of(args)[10], "extra8");
  EXPECT_STREQ(argv_of(args)[11], "x\xef\xbf\xbd.css");
  EXPECT_EQ(argv_of(args)[12], nullptr);
  EXPECT_EQ(args.first_invalid, 11);

  wchar_t* as_name[] = {prog.data(), lone};
  // The same args is filled again, so first_invalid must move from 11 to 1 and not keep the
  // earlier result.
  ASSERT_TRUE(utf8_args(2, as_name, args));
  EXPECT_EQ(args.first_invalid, 1);
}

}  // namespace
