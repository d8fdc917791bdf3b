#pragma once

#include <cstddef>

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

// The program's arguments in UTF-8, each in a slot of its own. An argument
// too long for its slot is cut at a character, still longer than any name
// the tool accepts, so that it is refused as the whole would be.
struct Utf8Args {
  static constexpr int kMaxArgs = 4;
  static constexpr size_t kArgSize = 512;
  int count = 0;
  char* argv[kMaxArgs + 1] = {};
  char text[kMaxArgs][kArgSize] = {};
};
// Fills `args` from the first `argc` (at most kMaxArgs) of `wargv`. Returns
// false when an argument is not valid UTF-16 (a lone surrogate), which no
// UTF-8 name can stand for.
bool utf8_args(int argc, wchar_t** wargv, Utf8Args& args);

inline char** argv_of(Utf8Args& args) {
  return args.argv;
}

// A cut argument must still be refused for its length.
static_assert(Utf8Args::kArgSize - 4 > 249);
