#include "io/win/wide_names.h"

#include <windows.h>

#include <climits>

unsigned long utf8_to_wide(const char* utf8, wchar_t* out, size_t size) {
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
  const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, out,
                                      static_cast<int>(size), nullptr, nullptr);
  if (n > 0) return 0;
  const DWORD err = ::GetLastError();
  return err == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : err;
}

namespace {

// Converts as much of `wide` as fits `size` bytes (with its 0), never
// splitting a character. Returns false when `wide` is not valid UTF-16.
bool put_utf8_prefix(const wchar_t* wide, char* out, size_t size) {
  const unsigned long err = wide_to_utf8(wide, out, size);
  if (err != ERROR_FILENAME_EXCED_RANGE) return err == 0;
  // The longest run of whole characters that fits, one character at a time.
  int units = 0;
  int used = 0;
  for (;;) {
    const int next = units + (wide[units] >= 0xD800 && wide[units] <= 0xDBFF ? 2 : 1);
    const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, next, nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return false;
    if (static_cast<size_t>(n) >= size) break;
    units = next;
    used = n;
  }
  ::WideCharToMultiByte(CP_UTF8, 0, wide, units, out, used, nullptr, nullptr);
  out[used] = '\0';
  return true;
}

}  // namespace

bool utf8_args(int argc, wchar_t** wargv, Utf8Args& args) {
  args = Utf8Args{};
  for (int i = 0; i < argc && i < Utf8Args::kMaxArgs; ++i) {
    if (!put_utf8_prefix(wargv[i], args.text[i], Utf8Args::kArgSize)) return false;
    args.argv[args.count++] = args.text[i];
  }
  return true;
}
