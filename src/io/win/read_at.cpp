/*
 * Reads from a descriptor at a given offset through its Windows handle, reporting failures through
 * errno.
 */
#include "io/read_at.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

long long read_at(int fd, unsigned char* to, size_t n, uint64_t offset) {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  // Capped at 1 GiB so the count fits a DWORD; a larger request comes back short.
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (::ReadFile(h, to, want, &got, &at)) return got;
  switch (::GetLastError()) {
    // With an OVERLAPPED offset, reading at the end fails with this code.
    case ERROR_HANDLE_EOF:
      return 0;
    case ERROR_ACCESS_DENIED:
      errno = EACCES;
      break;
    case ERROR_INVALID_HANDLE:
      errno = EBADF;
      break;
    default:
      errno = EIO;
  }
  return -1;
}
