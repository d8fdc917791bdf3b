#pragma once

#include <cstddef>
#include <memory>

// Names between the tool, which takes them as UTF-8 (the length rule counts
// those bytes), and Windows, which takes them as UTF-16.

// Room for any name the tool accepts, in UTF-16 units: each UTF-8 byte
// makes at most one unit, a name is at most 249 bytes, and ".old" or a
// scratch name may join it.
inline constexpr size_t kWideNameSize = 512;

// Converts the 0-terminated UTF-8 `utf8` into `out` (`size` units, with its
// 0). Returns 0, or the system's error code: ERROR_NO_UNICODE_TRANSLATION
// for bytes that are not UTF-8, ERROR_FILENAME_EXCED_RANGE when too long.
unsigned long utf8_to_wide(const char* utf8, wchar_t* out, size_t size);

// Converts the 0-terminated UTF-16 `wide` into `out` (`size` bytes, with its
// 0). Returns 0 or the system's error code, as utf8_to_wide.
unsigned long wide_to_utf8(const wchar_t* wide, char* out, size_t size);

// The program's arguments in UTF-8, every one of them, each whole: `argv`
// has `count` of them and a null pointer after, in memory of their own.
// One that is not valid UTF-16 (an unpaired surrogate), which no UTF-8
// name can stand for, has U+FFFD in that place; `first_invalid` is the
// index of the first such argument, 0 where there is none.
struct Utf8Args {
  int count = 0;
  char** argv = nullptr;
  int first_invalid = 0;
  std::unique_ptr<char*[]> slots;
  std::unique_ptr<char[]> text;
};
// Fills `args` from the `argc` arguments of `wargv`. Returns false where no
// memory is to be had for them.
bool utf8_args(int argc, wchar_t** wargv, Utf8Args& args);

inline char** argv_of(Utf8Args& args) {
  return args.argv;
}
