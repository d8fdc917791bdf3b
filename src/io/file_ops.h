#pragma once

#include <sys/stat.h>

#include <cstddef>

// File-system steps of the in-place rewrite, each relative to a directory
// opened once, so that nothing swapped into a path afterwards changes what
// they do. Each returns 0 or an errno value.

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

// Makes `to` a second name of `from` (a symlink itself, not its target),
// unless `to` exists: EEXIST then, and nothing changed.
int link_no_replace(int dir_fd, const char* from, const char* to);

// Moves `from` to `to` unless `to` exists, in which case it fails with EEXIST
// and changes nothing. Where the file system refuses the no-replace rename,
// falls back to link then unlink, which can no more replace a file.
int move_no_replace(int dir_fd, const char* from, const char* to);

// Moves `from` to a new, unique name in `dir_fd` made from `name`, a
// template as for create_unique_file, which is filled in. Where the file
// system cannot refuse to replace, a plain rename to the random name is as
// good: no one else can have made it.
int move_to_unique_name(int dir_fd, const char* from, char* name, int suffix_len);

// Swaps the files under `a` and `b` in one step. ENOTSUP where the file
// system cannot.
int exchange_names(int dir_fd, const char* a, const char* b);

// Whether `a` and `b` describe the same file.
bool same_file(const struct stat& a, const struct stat& b);

// Whether the file described by `before` has kept its size, modification and
// change times in `now`: ctime moves with every write and no program can put
// it back.
bool same_content_times(const struct stat& before, const struct stat& now);

// Whether, of what same_content_times compares, only the change time moved
// from `before` to `now`, with the mode and owners kept too: a link made or
// removed, or attributes set back as they were, but not a write.
bool only_change_time_moved(const struct stat& before, const struct stat& now);

// What kind of file system holds a file.
struct FileSystemKind {
  // A pseudo file system (/proc, /sys and the like, whose files show a size
  // of 0 and content that depends on who reads them): its name ("proc").
  const char* pseudo = nullptr;
  // One whose client may cache a file's times and bytes (NFS, CIFS, FUSE,
  // sshfs among them), so that they may not show another machine's change.
  bool remote = false;
  // Served by a FUSE daemon, which sees every byte written.
  bool fuse = false;
  // A local one that stamps times to the nanosecond from this kernel's
  // clock (ext2/3/4, XFS, Btrfs, F2FS, tmpfs), so that a change made once
  // that clock is past a stamp gets a later one.
  bool kernel_stamped = false;
};
int file_system_kind(int fd, FileSystemKind& kind);

// The user whose FUSE daemon serves the file system of device `dev`, from
// the mount's "user_id=" in /proc/self/mountinfo. Returns 0, or an errno
// (ENOENT where the mount or the option is not found).
int fuse_server_user(dev_t dev, uid_t& uid);

// Deletes `name` from `dir_fd` if it is still the file `expected` describes
// (a symlink not followed), so that a file put in its place by someone else
// is left alone. A name already gone is success.
int remove_if_same(int dir_fd, const char* name, const struct stat& expected);
