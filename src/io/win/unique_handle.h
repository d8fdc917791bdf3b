#pragma once

#include <windows.h>

// Owns a HANDLE and closes it when it goes out of scope, as UniqueFd does a
// descriptor. Closing a delete-on-close file is what deletes it.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(INVALID_HANDLE_VALUE); }

  // Takes `h`, closing the one held before.
  void reset(HANDLE h) {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = h;
  }

  HANDLE get() const { return h_; }
  // Hands the handle over to the caller, who closes it.
  HANDLE release() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

  // Closes now; returns 0 or the system's error code.
  DWORD close_checked() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (h != INVALID_HANDLE_VALUE && !::CloseHandle(h)) return ::GetLastError();
    return 0;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};
