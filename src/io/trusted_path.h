#pragma once

#include <sys/types.h>

#include <cstddef>

// Paths resolved a component at a time from descriptors, following only
// symbolic links that the effective user or root owns. Someone else's link
// anywhere on the way could point a privileged run at a file only it may
// read or write; a link is read from the very descriptor whose owner was
// checked, so a link swapped in meanwhile is never followed.

// At most this many links on the way to one file, as the kernel allows.
inline constexpr int kMaxLinks = 40;

// One resolution in progress.
struct LinkWalk {
  uid_t trusted_uid = 0;  // the effective user (root is always trusted)
  int links_left = kMaxLinks;
  bool foreign = false;  // stopped at a link owned by another user
};

// Opens (O_PATH) the directory that `path[0, len)` names, relative to
// `start_fd` (AT_FDCWD for the current directory) unless it starts with '/'.
// An empty path is `start_fd` itself. Returns 0 or errno: ELOOP past
// kMaxLinks links, EPERM with `walk.foreign` set at a link owned by another
// user.
int open_dir_path(int start_fd, const char* path, size_t len, LinkWalk& walk, int& dir_fd);

// Opens `base` in `dir_fd` with `flags` (O_NOFOLLOW is added), following it
// while it is a trusted link, each target resolved as open_dir_path does.
// Returns 0 or errno as open_dir_path does.
int open_through_links(int dir_fd, const char* base, int flags, LinkWalk& walk, int& fd);
