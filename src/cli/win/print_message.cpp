#include "cli/print_message.h"

#include <windows.h>

#include "cli/report_failure.h"
#include "io/text_writer.h"

// A console shows text in its own code page, which UTF-8 bytes need not
// be: there the message goes as UTF-16. A pipe or a file takes the bytes,
// lines ended as Windows ends them (the runtime's text mode).
void print_message(const char* text, size_t len) {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  wchar_t wide[kMessageSize];
  if (len > 0 && len < kMessageSize && ::GetConsoleMode(err, &mode)) {
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(len), wide,
                                            static_cast<int>(kMessageSize));
    DWORD written = 0;
    if (units > 0 && ::WriteConsoleW(err, wide, static_cast<DWORD>(units), &written, nullptr)) {
      return;
    }
  }
  (void)write_all(2, reinterpret_cast<const unsigned char*>(text), len);
}
