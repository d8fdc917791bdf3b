#pragma once

#include <sys/stat.h>

#include <cstddef>

// File-system steps of the in-place rewrite. Each returns 0 or an errno value.

// Creates a new, private (0600) file in the current directory from `name`, a
// template ending in "XXXXXX" followed by `suffix_len` more bytes, which is
// filled in. Never follows a symlink and never opens an existing file.
int create_unique_file(char* name, int suffix_len, int& fd);

// Moves `from` to `to` unless `to` exists, in which case it fails with EEXIST
// and changes nothing. Where the file system refuses the no-replace rename,
// falls back to link then unlink, which can no more replace a file.
int move_no_replace(const char* from, const char* to);

// Creates `name`, which must not exist yet (no symlink is followed), with the
// owner, group (where the process may set them) and permission bits of `like`.
int create_file_like(const char* name, const struct stat& like, int& fd);

// Whether `name` (a symlink followed, as opening it would) is still the file
// `before` was taken of, with the same size and modification time: false for
// a file replaced or rewritten since, and when `name` cannot be looked at.
bool is_same_unchanged(const char* name, const struct stat& before);

// Deletes `name` if it is still the file open as `fd`, so that a file put in
// its place by someone else is left alone. A name already gone is success.
int remove_if_same(const char* name, int fd);
