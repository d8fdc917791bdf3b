/*
 * Fetches the system's wording for an error code, trims and flattens it in UTF-16, then converts
 * it to UTF-8 or falls back to the number.
 */
#include "io/win/system_message.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "io/win/wide_names.h"

size_t system_message(unsigned long code, char* out, size_t size) {
  if (size == 0) return 0;
  wchar_t text[512];
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text / sizeof text[0], nullptr);
  // The text ends with ".\r\n"; some span lines.
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ' ||
                   text[n - 1] == L'.')) {
    --n;
  }
  // In bounds: n excludes the terminator FormatMessageW wrote, and is 0 on failure.
  text[n] = L'\0';
  for (DWORD i = 0; i < n; ++i) {
    if (text[i] == L'\r' || text[i] == L'\n') text[i] = L' ';
  }
  if (n == 0 || wide_to_utf8(text, out, size) != 0) {
    const int len = std::snprintf(out, size, "error %lu", code);
    if (len < 0) return 0;
    // snprintf returns the untruncated length: "error 1234" in 8 bytes gives 10, so 7 is returned.
    return static_cast<size_t>(len) < size ? static_cast<size_t>(len) : size - 1;
  }
  return std::strlen(out);
}
