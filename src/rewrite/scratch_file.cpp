/*
 * Makes, names and removes scratch files, preferring one that goes away with the run and falling
 * back to a uniquely named one. Whoever sets `named` also records `id`, by which discard_scratch
 * later removes this file and not another put under its name.
 */
#include "rewrite/scratch_file.h"

#include <cstring>

int create_scratch(ScratchFile& file, DirRef dir, const char* pattern, bool may_keep) {
  const size_t len = std::strlen(pattern);
  // At most 31 characters fit, as the NUL takes the last of the 32 bytes.
  if (len >= sizeof file.name) return kErrNameTooLong;
  std::memcpy(file.name, pattern, len + 1);
  file.dir_fd = dir;
  int fd = -1;
  int err = create_transient_file(dir, pattern, kTempFileSuffixLength, may_keep, fd);
  if (err != 0) {
    // A named file says better why it cannot be, where it cannot.
    err = create_unique_file(dir, file.name, kTempFileSuffixLength, fd);
    file.named = err == 0;
  }
  if (err != 0) {
    // No file was made: the message shows the template, not a name tried.
    std::memcpy(file.name, pattern, len + 1);
    return err;
  }
  file.fd.reset(fd);
  if (file.named) {
    err = identify_file(fd, file.id);
    if (err != 0) {
      // Without an id the file could not be recognised later, so its name goes now.
      remove_name(dir, file.name);
      file.named = false;
    }
  }
  return err;
}

int name_scratch(ScratchFile& file) {
  if (file.named) return 0;
  char tried[sizeof file.name];
  std::memcpy(tried, file.name, sizeof tried);
  if (const int err =
          keep_transient_file(file.fd.get(), file.dir_fd, file.name, kTempFileSuffixLength)) {
    std::memcpy(file.name, tried, sizeof tried);
    return err;
  }
  file.named = true;
  if (const int err = identify_file(file.fd.get(), file.id)) {
    remove_name(file.dir_fd, file.name);
    file.named = false;
    return err;
  }
  return 0;
}

int discard_scratch(ScratchFile& file) {
  // Also makes a second call after a successful removal harmless.
  if (!file.named) return 0;
  const int err = remove_if_same(file.dir_fd, file.name, file.id);
  if (err == 0) file.named = false;
  return err;
}
