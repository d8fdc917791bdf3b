#pragma once

#include <windows.h>

#include "io/win/trusted_links.h"
#include "io/win/win_file_ops.h"

// Windows' side of io/file_types.h.

// A file as its handle shows it: volume and file index tell it apart; size,
// times, links and attributes tell of its content and names.
using FileId = FileIdentity;

// NAME's directory: its full path as resolved through trusted links, every
// directory of which the run holds open (HeldDirs), so that none can be
// renamed or swapped for a link meanwhile. Names are joined to it; an
// empty path is the current directory.
struct WinDir {
  wchar_t path[kLinkPathSize] = {};
};
using DirRef = const WinDir*;
struct DirHold {
  WinDir dir;
  HeldDirs held;
};

// Windows decides who may use a file by its DACL, not by who runs pare:
// no user is privileged over the steps here.
using UserId = unsigned long;
// The file attributes the output is to end with (FILE_ATTRIBUTE_*).
using FileMode = unsigned long;

struct WorkerThread {
  HANDLE thread = nullptr;
  void (*run)(void*) = nullptr;
  void* arg = nullptr;
};

inline constexpr int kErrExists = ERROR_ALREADY_EXISTS;
inline constexpr int kErrNameTooLong = ERROR_FILENAME_EXCED_RANGE;
