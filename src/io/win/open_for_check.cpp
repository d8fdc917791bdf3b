#include "io/open_for_check.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "io/win/wide_names.h"
#include "io/win/win_file_ops.h"

int open_for_check(const char* name, int& fd, bool& regular) {
  fd = -1;
  regular = false;
  wchar_t wide[kWideNameSize];
  if (const unsigned long error = utf8_to_wide(name, wide, kWideNameSize); error != 0) {
    return static_cast<int>(error);
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  FileIdentity id;
  if (const DWORD error = open_input_file(wide, h, id, regular); error != 0) {
    return static_cast<int>(error);
  }
  if (!regular) {
    ::CloseHandle(h);
    return 0;
  }
  fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    regular = false;
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  return 0;
}
