#pragma once

#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include "io/unique_fd.h"

// POSIX's side of io/file_types.h.

// A file as fstat shows it: device and inode tell it apart; size, times
// and links tell of its content and names.
using FileId = struct stat;

// A directory open as a descriptor; every name is looked up relative to it.
using DirRef = int;
struct DirHold {
  UniqueFd fd;
};

using UserId = uid_t;
using FileMode = mode_t;

struct WorkerThread {
  pthread_t thread{};
  void (*run)(void*) = nullptr;
  void* arg = nullptr;
};

inline constexpr int kErrExists = EEXIST;
inline constexpr int kErrNameTooLong = ENAMETOOLONG;
