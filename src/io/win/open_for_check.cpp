#include "io/open_for_check.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "io/win/not_a_file.h"
#include "io/win/wide_names.h"

int open_for_check(const char* name, CheckOpened& opened) {
  opened = CheckOpened{};
  opened.not_a_file = not_a_file(last_component(name));
  if (opened.not_a_file != nullptr) return 0;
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
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  opened.regular = true;
  opened.fd = fd;
  return 0;
}
