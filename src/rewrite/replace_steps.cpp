#include "rewrite/replace_steps.h"

#include <cerrno>

#include "io/content_digest.h"
#include "io/file_steps.h"
#include "io/unique_fd.h"

bool holds_input(DirRef dir, const char* name, const FileId& expected, InputWatch& w, int& err) {
  err = 0;
  FileId st;
  if (identify_name(dir, name, st) != 0) return false;
  if (same_file(st, expected)) return true;
  if (!w.renumbered) return false;
  const FileId& in = w.input.file;
  if (!is_regular_file(st) || !is_regular_file(w.input.named) || file_size(st) != file_size(in) ||
      !same_write_time(st, in)) {
    return false;
  }
  UniqueFd fd;
  if ((err = open_for_reading(dir, name, fd)) != 0) return false;
  const uint64_t size = file_size(in);
  uint64_t theirs = 0;
  err = digest_file_start(fd.get(), size, w.buffer, w.capacity, theirs);
  if (err == 0 && !w.input_digest_known) {
    // The input's own bytes, read at most once a run however many names
    // are compared with it.
    err = digest_file_start(w.input.fd.get(), size, w.buffer, w.capacity, w.input_digest);
    w.input_digest_known = err == 0;
  }
  err = pass_error(err);
  return err == 0 && theirs == w.input_digest;
}

namespace {

// Where the input's times are too coarse to tell a change, its bytes: read
// again, they must be what pass one read.
Status check_racy_content(InputWatch& w) {
  if (!w.racy) return {};
  uint64_t digest = 0;
  if (const int err =
          digest_file_start(w.input.fd.get(), w.read.input_read, w.buffer, w.capacity, digest)) {
    return {err == EIO ? Failure::input_changed : Failure::read_input,
            err == EIO ? 0 : pass_error(err)};
  }
  if (digest != w.read.digest) return {Failure::input_changed, 0};
  return {};
}

}  // namespace

Status check_input(const Place& place, InputWatch& w) {
  const InputFile& input = w.input;
  FileId named;
  if (const int err = identify_name(place.dir_fd, place.base, named)) {
    if (error_kind(err) == ErrorKind::missing) return {Failure::input_removed, 0};
    return {Failure::read_input, err};
  }
  if (!same_file(named, input.named)) return {Failure::input_changed, 0};
  FileId now;
  if (const int err = identify_file(input.fd.get(), now)) return {Failure::read_input, err};
  if (!same_content_times(input.file, now)) {
    // Only the change time moved: a link made or removed (as another run
    // on another name of the file does), or attributes set. Not to be
    // blamed on its bytes where they are known to be the same, or where
    // its number of links moved too.
    if (!only_change_time_moved(input.file, now)) return {Failure::input_changed, 0};
    if (w.racy) {
      const Status content = check_racy_content(w);
      return content.failure == Failure::none ? Status{Failure::input_relinked, 0} : content;
    }
    return {link_count(now) != link_count(input.file) ? Failure::input_relinked
                                                      : Failure::input_changed,
            0};
  }
  if (w.read.input_read > file_size(now)) {
    // More than the file's size, which did not change: made up as it was
    // read, as the files of /proc are.
    return {Failure::pseudo_file, 0};
  }
  if (w.read.ctrl_z_at < 0 && w.read.input_read < file_size(now)) {
    // Less, and no Ctrl-Z ended the text: a read that said "end" early,
    // as a failing network or FUSE file system may. Not the whole input.
    return {Failure::input_cut_short, 0};
  }
  return check_racy_content(w);
}

void take_back_backup(const Place& place, InputWatch& w, bool moved, RewriteResult& result) {
  if (moved) {
    if (move_no_replace(place.dir_fd, place.backup, place.base) != 0) result.input_in_backup = true;
    return;
  }
  int read_err = 0;
  if (result.input_in_backup || !holds_input(place.dir_fd, place.base, w.name_id, w, read_err)) {
    result.input_in_backup = true;
    return;
  }
  if (remove_if_same(place.dir_fd, place.backup, w.backup_id) != 0) result.backup_left = true;
}

Status make_backup(const Place& place, InputWatch& w, bool may_swap, BackupWay& way,
                   RewriteResult& result) {
  way = BackupWay::none;
  w.name_id = w.input.named;
  int err = link_no_replace(place.dir_fd, place.base, place.backup);
  const ErrorKind why = error_kind(err);
  // Refused (protected_hardlinks on another user's file, a file at its
  // link limit, a file system without links).
  const bool refused = why == ErrorKind::link_refused || why == ErrorKind::unsupported;
  if (refused && may_swap) {
    way = BackupWay::after_swap;
    return {};
  }
  bool moved = false;
  if (refused) {
    err = move_no_replace(place.dir_fd, place.base, place.backup);
    moved = err == 0;
  }
  if (err != 0) {
    return {error_kind(err) == ErrorKind::exists ? Failure::backup_exists : Failure::make_backup,
            err};
  }
  if (const int stat_err = identify_name(place.dir_fd, place.backup, w.backup_id)) {
    result.backup_left = !moved;
    if (moved) take_back_backup(place, w, moved, result);
    return {Failure::make_backup, stat_err};
  }
  way = moved ? BackupWay::move : BackupWay::link;
  if (same_file(w.backup_id, w.input.named)) return {};
  // Another number: NAME changed hands between the check and the link, or
  // the file system numbers names, not files (sshfs; overlayfs, whose link
  // copied the file up). Its bytes tell.
  w.renumbered = true;
  int read_err = 0;
  if (holds_input(place.dir_fd, place.backup, w.input.named, w, read_err) &&
      (moved || (holds_input(place.dir_fd, place.base, w.input.named, w, read_err) &&
                 identify_name(place.dir_fd, place.base, w.name_id) == 0))) {
    return {};
  }
  way = BackupWay::none;
  w.renumbered = false;
  if (moved) {
    take_back_backup(place, w, moved, result);
  } else if (remove_if_same(place.dir_fd, place.backup, w.backup_id) != 0) {
    result.backup_left = true;
  }
  if (read_err != 0) return {Failure::backup_unverifiable, read_err};
  return {Failure::input_changed, 0};
}
