#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "io/file_steps.h"

// Who may read and write the files the rewrite makes. Each function returns
// 0 or an errno value.

// Whether the new file `fd` is private enough to hold a copy of `like`: it
// belongs to `owner` and grants its group and others nothing that `like`'s
// mode does not grant them, and has no access ACL (one inherited from the
// directory's default ACL is removed). A file system that
// ignores modes (FAT, exFAT) shows the same fixed mode for every file, which
// passes only where the input shows it too. `private_enough` is false where
// it is not.
int check_private(int fd, uid_t owner, mode_t like_mode, bool& private_enough);

// Gives the new file `fd`, without an ACL as check_private leaves it, the
// access of `like` (open as `like_fd`): owner,
// group, permission bits and access ACL, nothing inherited. Where the
// owner cannot be given, the owner bits stay; where the group cannot, the
// new group gets no more than the input's others; without the owner and
// group, or where the ACL cannot be set, there is no ACL and the group bits
// are no more than the others'. Then reads it all back: `outcome.too_wide`
// where the file grants anyone more than `like` did. An ACL that cannot be
// read, as opposed to one the file system does not keep or the file does
// not have, is an error (`outcome.acl_unreadable`).
int give_access(int fd, int like_fd, const struct stat& like, AccessOutcome& outcome);

// Once the last byte is written to `fd`: sets `mode` again where it holds
// set-user-ID or set-group-ID bits, which an unprivileged write clears, and
// reads it back (`kept` false where the file system did not keep it).
int settle_mode(int fd, mode_t mode, bool& kept);
