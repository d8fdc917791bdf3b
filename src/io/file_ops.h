#pragma once

#include <sys/stat.h>

#include <cstddef>

// File-system steps of the in-place rewrite, each relative to a directory
// opened once, so that nothing swapped into a path afterwards changes what
// they do. Each returns 0 or an errno value.

// Opens the directory that `name` lies in (its part up to the last '/', or
// the current directory) for use with the *at calls, and points `base` at
// the rest of `name`.
int open_parent_dir(const char* name, int& dir_fd, const char*& base);

// Creates a file with no name in `dir_fd`, owner-only, for reading and
// writing. Fails where the kernel or file system cannot, with an errno that
// says little (EOPNOTSUPP, EISDIR, even EPERM in a removed directory).
int create_unnamed_file(int dir_fd, int& fd);

// Creates a new, private (0600) file in `dir_fd` from `name`, a template with
// "XXXXXX" ending `suffix_len` bytes before its end, which is filled in with
// a random suffix. Never follows a symlink and never opens an existing file.
int create_unique_file(int dir_fd, char* name, int suffix_len, int& fd);

// Gives the unnamed file open as `fd` a new name in `dir_fd` from `name`, a
// template as for create_unique_file, which is filled in.
int name_unnamed_file(int fd, int dir_fd, char* name, int suffix_len);

// Gives the new file `fd` the owner, group and permission bits of `like`
// (open as `like_fd`), and its access ACL if it has one. Where the owner,
// group or ACL cannot be given, `fd` keeps only the owner's permission bits,
// so that no one may read it who could not read `like`.
int copy_access(int fd, int like_fd, const struct stat& like);

// Makes `to` a second name of `from` (a symlink itself, not its target),
// unless `to` exists: EEXIST then, and nothing changed.
int link_no_replace(int dir_fd, const char* from, const char* to);

// Moves `from` to `to` unless `to` exists, in which case it fails with EEXIST
// and changes nothing. Where the file system refuses the no-replace rename,
// falls back to link then unlink, which can no more replace a file.
int move_no_replace(int dir_fd, const char* from, const char* to);

// Swaps the files under `a` and `b` in one step. ENOTSUP where the file
// system cannot.
int exchange_names(int dir_fd, const char* a, const char* b);

// Whether `a` and `b` describe the same file.
bool same_file(const struct stat& a, const struct stat& b);

// Whether the file described by `before` has kept its size, modification and
// change times in `now`: ctime moves with every write and no program can put
// it back.
bool same_content_times(const struct stat& before, const struct stat& now);

// Deletes `name` from `dir_fd` if it is still the file `expected` describes
// (a symlink not followed), so that a file put in its place by someone else
// is left alone. A name already gone is success.
int remove_if_same(int dir_fd, const char* name, const struct stat& expected);
