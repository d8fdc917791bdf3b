#include "io/open_for_check.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "io/win/wide_names.h"

int open_for_check(const char* name, int& fd, bool& regular) {
  fd = -1;
  regular = false;
  wchar_t wide[kWideNameSize];
  if (const unsigned long error = utf8_to_wide(name, wide, kWideNameSize); error != 0) {
    return static_cast<int>(error);
  }
  // Read only, and shared with every other user of the file: checking it
  // must not stand in anyone's way. A directory opens too, to be told apart.
  const HANDLE h = ::CreateFileW(
      wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    return static_cast<int>(error);
  }
  if (::GetFileType(h) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    ::CloseHandle(h);
    return 0;
  }
  fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  regular = true;
  return 0;
}
