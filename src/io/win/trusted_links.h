#pragma once

#include <windows.h>

#include <cstddef>

// Paths resolved a component at a time, following only symbolic links and
// junctions that the current user, the Administrators group or SYSTEM own.
// Someone else's link anywhere on the way could point the run at a file
// only its owner may read or write. A link's target is read from the very
// handle whose owner was checked, and every directory of the resolved path
// is held open without sharing deletion, so that none of them can be
// renamed, removed or swapped for a link while pare works in it.

// At most this many links on the way to one file, as on Linux.
inline constexpr int kMaxLinksFollowed = 40;
// Room for a path being resolved, in UTF-16 units.
inline constexpr size_t kLinkPathSize = 1024;
// Directories one resolved path may hold open.
inline constexpr int kMaxHeldDirs = 128;

// The directories of a resolved path, held open; closed when it goes.
struct HeldDirs {
  HANDLE dirs[kMaxHeldDirs];
  int count = 0;

  HeldDirs() = default;
  HeldDirs(const HeldDirs&) = delete;
  HeldDirs& operator=(const HeldDirs&) = delete;
  ~HeldDirs();
};

// Closes every directory `held` holds.
void release_dirs(HeldDirs& held);

// One resolution in progress.
struct LinkWalk {
  int links_left = kMaxLinksFollowed;
  bool foreign = false;  // stopped at a link owned by another user
  // The current user's SID, as the process token has it.
  alignas(DWORD) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
};

// Reads the current user into `walk`. Returns 0 or the system's error code.
DWORD start_link_walk(LinkWalk& walk);

// Whether a link owned by `owner` may be followed for `user`: it is the
// user's own, the Administrators group's or SYSTEM's.
bool trusted_owner(PSID owner, PSID user);

// How many units of the full path `path` are its root, which no link can
// be: "C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\",
// "\\?\Volume{...}\". 0 where `path` is not a full path.
size_t path_root_length(const wchar_t* path);

// Removes "." and ".." components and doubled separators from the full
// path `path` in place, as Windows reads a name: ".." goes up from the
// name before it, never above the root. Separators become '\'.
void normalize_path(wchar_t* path);

// Reads the target of the symbolic link or junction whose reparse data is
// `data[0, size)` into `out` (`room` units, with its 0), as a Win32 path
// ("\??\" becomes "\\?\"). `relative` is set for a target relative to the
// link's directory. Returns 0, ERROR_NOT_A_REPARSE_POINT for another kind
// of reparse point, ERROR_INVALID_REPARSE_DATA for data that does not
// hold together.
DWORD link_target(const void* data, size_t size, wchar_t* out, size_t room, bool& relative);

// Writes into `out` (`room` units) the full path that `path` stands for
// once its component ending at `link_end`, a link, is replaced by the
// link's `target`: the rest of `path` joined to the target, a relative
// target read from the link's directory. Normalized.
DWORD replace_link(const wchar_t* path, size_t link_end, const wchar_t* target, bool relative,
                   wchar_t* out, size_t room);

// Resolves the directory whose full path is `dir` (`kLinkPathSize` units,
// rewritten in place to the resolved path), holding each directory of it
// in `held`. Returns 0 or the system's error code: ERROR_CANT_RESOLVE_FILENAME
// past kMaxLinksFollowed links, ERROR_ACCESS_DENIED with `walk.foreign` set
// at a link owned by another user.
DWORD resolve_dir(wchar_t* dir, LinkWalk& walk, HeldDirs& held);

// Opens the file whose full path is `path` (`kLinkPathSize` units, rewritten
// in place to the resolved path) with `access` and `flags`, sharing reading
// and writing, following it while it is a trusted link, each target
// resolved as resolve_dir does. `named` receives the identity of what the
// path itself names (the link where there is one), `through_link` whether
// a link was followed. `share` is what others may do with the file while
// it is open. Returns 0 or an error code as resolve_dir does.
struct FileIdentity;
DWORD open_through_links(wchar_t* path, DWORD access, DWORD flags, LinkWalk& walk, HANDLE& out,
                         FileIdentity& named, bool& through_link,
                         DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE);
