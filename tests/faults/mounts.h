#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// File systems with unusual behaviour for the fault suite, each mounted on
// a TestMount's `path` (a directory under a ScratchDir) for its life. When
// one cannot be made here, `mounted` is false and `why_not` says why in one
// line, for GTEST_SKIP. What a mount needs besides (images, keys, a lower
// layer) lives in WHERE.parts, so tests running side by side share nothing.
// The destructor unmounts lazily, detaches loop devices, stops servers and
// removes WHERE.parts.

// What a mount made, undone in reverse order when it goes away.
struct MountParts {
  std::string dir;                        // WHERE.parts
  std::vector<std::string> mount_points;  // in the order mounted
  std::vector<std::string> loop_devices;
  pid_t server = -1;  // sshd
};
void release(MountParts& parts);

// A file system mounted on `path` by one of the mount_* functions below,
// for the life of the object: whether it is there (and why not), what it
// made, released when it goes, and what some of them add. Never copied, so
// that only one owner releases it.
struct TestMount {
  explicit TestMount(const std::string& where) : path(where) {}
  ~TestMount() { release(parts); }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;
  std::string path;
  bool mounted = false;
  std::string why_not;
  MountParts parts;
  std::string lower;     // mount_overlay: the lower layer's directory
  std::string upper;     // mount_overlay: the upper layer's directory
  std::string exported;  // mount_sshfs, mount_fickle: the server's directory that `path` shows
};

// exFAT through exfat-fuse on a loop device (root makes it a block device
// mount). Every file shows mode 0777 and owner root, whatever was asked:
// fchmod and chmod succeed and change nothing, chown fails with EPERM.
// No hard links (EPERM), no symlinks (ENOSYS), no O_TMPFILE (EOPNOTSUPP).
void mount_exfat(TestMount& mount, const std::string& size);

// ext4 served by fuse2fs from an image file: hard links (the new name has
// the same inode), modes and owners as on ext4, but O_TMPFILE fails with
// EOPNOTSUPP and renameat2 with RENAME_NOREPLACE or RENAME_EXCHANGE with
// EINVAL.
void mount_fuse2fs(TestMount& mount, const std::string& size);

// ext4 with 128-byte inodes on a loop device: timestamps in whole seconds
// (tv_nsec is always 0), so two writes within a second leave one mtime.
void mount_coarse_ext4(TestMount& mount, const std::string& size);

// ext4 as mkfs.ext4 makes it, on a loop device: 5% of the blocks reserved
// for root, which only root may fill.
void mount_small_ext4(TestMount& mount, const std::string& size);

// Free space as statvfs reports it, in bytes: `available` to anyone but
// root, `free` to root (the difference is the reserve).
struct FreeSpace {
  uint64_t available = 0;  // f_bavail * f_frsize
  uint64_t free = 0;       // f_bfree * f_frsize
  bool ok = false;         // statvfs succeeded
};
FreeSpace free_space(const std::string& path);

// overlayfs as a live system has it: the lower layer on a loop-mounted
// ext4, filled by `fill_lower(lower_dir)` before the overlay is mounted,
// the upper layer and work directory on a tmpfs (another file system).
// Changing a lower file copies it up; a lower file with one link keeps its
// st_dev and st_ino through that, one with more links gets the upper
// file's.
void mount_overlay(TestMount& mount,
                   const std::function<void(const std::string& lower_dir)>& fill_lower = {});

// The fault suite's own FUSE file system (faults/fickle_fs.cpp) over a
// directory anyone may write (`exported`), started by root with
// `options` (--statfs-fails, --reads-end-at=N, --owner-is-caller,
// --as-user=UID, --log=FILE), mounted with allow_other.
void mount_fickle(TestMount& mount, const std::string& options);

// sshfs with its default options from a local sshd on a free loopback port,
// started for this mount with a throwaway host key and client key. Hard
// links work on the server (link count 2 there) but sshfs numbers inodes
// by name: the new name gets another st_ino and both show one link. No
// O_TMPFILE (EOPNOTSUPP), renameat2 flags fail with EINVAL.
void mount_sshfs(TestMount& mount);
