/*
 * Converts 0-terminated names between UTF-8 and UTF-16, and packs the wide argument vector into
 * one UTF-8 block. The two name converters refuse malformed text, while utf8_args lets it through
 * with U+FFFD in place and notes where it was. It goes over the arguments twice, first to measure,
 * then to convert into a block of exactly the summed size.
 */
#include "io/win/wide_names.h"

#include <windows.h>

#include <climits>

unsigned long utf8_to_wide(const char* utf8, wchar_t* out, size_t size) {
  // With a size of 0 the call would only measure and return a positive length, which would pass
  // for success with nothing written.
  if (size == 0 || size > INT_MAX) return ERROR_INVALID_PARAMETER;
  // -1: the terminating 0 is converted too.
  const int n =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out, static_cast<int>(size));
  if (n > 0) return 0;
  const DWORD err = ::GetLastError();
  return err == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : err;
}

unsigned long wide_to_utf8(const wchar_t* wide, char* out, size_t size) {
  if (size == 0 || size > INT_MAX) return ERROR_INVALID_PARAMETER;
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, out,
                                      static_cast<int>(size), nullptr, nullptr);
  if (n > 0) return 0;
  const DWORD err = ::GetLastError();
  return err == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : err;
}

namespace {

// The UTF-8 length of `wide` with its 0, unpaired surrogates as U+FFFD;
// `valid` false where there were any.
int utf8_size(const wchar_t* wide, bool& valid) {
  valid = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr,
                                nullptr) > 0;
  return ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
}

}  // namespace

bool utf8_args(int argc, wchar_t** wargv, Utf8Args& args) {
  args.count = 0;
  args.first_invalid = 0;
  size_t total = 0;
  for (int i = 0; i < argc; ++i) {
    bool valid = true;
    const int size = utf8_size(wargv[i], valid);
    // The size counts the 0, so even an empty argument gives 1.
    if (size <= 0) return false;
    if (!valid && args.first_invalid == 0) args.first_invalid = i;
    total += static_cast<size_t>(size);
  }
  // Once, at the start: every argument is counted and none is cut.
  args.text.reset(new (std::nothrow) char[total == 0 ? 1 : total]);
  args.slots.reset(new (std::nothrow) char*[static_cast<size_t>(argc) + 1]);
  if (!args.text || !args.slots) return false;
  char* at = args.text.get();
  for (int i = 0; i < argc; ++i) {
    // Flags of 0, as when measuring, keep the sizes equal: "ab" and "c" take 3 + 2 = 5 bytes, the
    // second written at offset 3 with 2 left.
    const int size = ::WideCharToMultiByte(
        CP_UTF8, 0, wargv[i], -1, at,
        static_cast<int>(total - static_cast<size_t>(at - args.text.get())), nullptr, nullptr);
    if (size <= 0) return false;
    args.slots[i] = at;
    at += size;
  }
  args.slots[argc] = nullptr;
  args.argv = args.slots.get();
  // Set last, so that a failed call leaves the count at 0.
  args.count = argc;
  return true;
}
