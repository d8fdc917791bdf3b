#include "rewrite/minify_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/file_steps.h"
#include "io/unique_fd.h"
#include "rewrite/input_file.h"
#include "rewrite/pass_buffers.h"
#include "rewrite/pass_one.h"
#include "rewrite/pass_two.h"
#include "rewrite/replace_steps.h"
#include "rewrite/scratch_file.h"
#include "rewrite/side_by_side.h"

namespace {

// Opens NAME's directory, following only links the user or root owns.
Status open_place(const char* name, Place& place, DirHold& dir, RewriteResult& result) {
  place.user = current_user();
  PlaceOpened opened;
  const int err = open_dir_of(name, dir, opened);
  place.base = opened.base;
  if (opened.not_a_file != nullptr) {
    result.detail = opened.not_a_file;
    return {Failure::not_a_file_name, 0};
  }
  if (err != 0) {
    if (opened.foreign) return {Failure::foreign_symlink_in_path, 0};
    return {Failure::open_input, err};
  }
  place.dir_fd = dir_ref(dir);
  return {};
}

// Creates the temporary file in the current directory, which the process
// holds whatever is renamed, and makes sure no one else can read it.
Status create_temp(ScratchFile& temp, const Place& place, const InputFile& input,
                   RewriteResult& result) {
  const int err = create_scratch(temp, current_dir(), kTempFileName, false);
  std::memcpy(result.temp_name, temp.name, sizeof temp.name);
  if (err != 0) return {Failure::create_temp, err};
  bool private_enough = false;
  bool foreign = true;
  Status status;
  if (const int check = check_private_file(temp.fd.get(), place.user, input.file, private_enough)) {
    status = {Failure::temp_unchecked, check};
  } else if (const int asked =
                 served_by_another_user(temp.fd.get(), input.file, place.user, foreign)) {
    status = {Failure::temp_unchecked, asked};
  } else if (!private_enough || foreign) {
    status = {Failure::temp_not_private, 0};
  }
  if (status.failure != Failure::none) {
    // Taken back: the message names the template, not a file now gone.
    discard_scratch(temp);
    std::memcpy(result.temp_name, kTempFileName, sizeof kTempFileName);
  }
  return status;
}

// Opens `out`, a new file in NAME's directory, private until it has the
// input's owner, group, mode and ACL, for pass two to write (taken back by
// the caller where this fails). `access` says what it was given.
Status open_output(ScratchFile& out, const Place& place, const InputFile& input,
                   AccessOutcome& access) {
  if (const int err = create_scratch(out, place.dir_fd, kOutputHiddenName)) {
    return {Failure::create_output, err};
  }
  bool private_enough = false;
  if (const int err = check_private_file(out.fd.get(), place.user, input.file, private_enough)) {
    return {Failure::output_unchecked, err};
  }
  if (!private_enough) return {Failure::output_not_private, 0};
  if (const int err = give_access(out.fd.get(), input.fd.get(), input.file, access)) {
    return {access.acl_unreadable ? Failure::read_input_acl : Failure::create_output, err};
  }
  // Root could give any file away: one it cannot is not to become root's.
  if (access.owner_lost && is_superuser(place.user)) {
    return {Failure::give_owner, access.owner_error};
  }
  if (access.too_wide) return {Failure::output_too_wide, 0};
  return {};
}

// Gives the complete output its mode once more, where writing it cleared
// bits of it, names it (hidden) and closes it, or takes it back where
// anything failed.
Status finish_output(ScratchFile& out, FileMode mode, Status status) {
  if (status.failure == Failure::none) {
    bool kept = false;
    if (const int err = settle_mode(out.fd.get(), mode, kept)) {
      status = {Failure::create_output, err};
    } else if (!kept) {
      status = {Failure::mode_not_kept, 0};
    }
  }
  if (status.failure == Failure::none) {
    if (const int err = name_scratch(out)) status = {Failure::create_output, err};
  }
  // Named before it is closed: an unnamed file cannot be named once closed.
  if (out.fd.get() >= 0) {
    if (const int err = out.fd.close_checked(); err != 0 && status.failure == Failure::none) {
      status = {Failure::close_output, pass_error(err)};
    }
  }
  return status;
}

// Pass one into the temporary file, then pass two from it into `out`, a new
// file in NAME's directory, complete and still open on success. The output
// is made first, so that a file system that cannot keep it private, or an
// owner it cannot be given, stops the run before the input is read. A
// large input has the passes run side by side, where a thread can be had;
// whatever fails is reported as if they had run one after the other.
Status run_passes(ScratchFile& out, AccessOutcome& access, const Place& place, InputWatch& w,
                  int temp_fd, FileKind kind, PassBuffers& buffers, const PassChecks& checks) {
  const InputFile& input = w.input;
  if (const Status opened = open_output(out, place, input, access);
      opened.failure != Failure::none) {
    return opened;
  }
  const Implementation& impl = active_implementation();
  SideBySide side_by_side;
  if (file_size(input.file) >= static_cast<uint64_t>(kSideBySideMinSize) &&
      side_by_side.start({temp_fd, out.fd.get(), kind, &buffers.two, &impl, checks})) {
    return side_by_side.finish(run_pass_one(input.fd.get(), temp_fd, kind, buffers.one, impl,
                                            &side_by_side.progress(), checks, &w.read));
  }
  clear_pass_error();
  Status status =
      run_pass_one(input.fd.get(), temp_fd, kind, buffers.one, impl, nullptr, checks, &w.read);
  if (status.failure == Failure::none) {
    status = run_pass_two(temp_fd, out.fd.get(), kind, buffers.one, impl, w.read.temp_size, checks);
  }
  status.error = pass_error(status.error);
  return status;
}

// Without a swap in one step: NAME moves to a hidden name (a move keeps
// every file named), is checked, and the output is linked to NAME, which
// never replaces a file. NAME is missing for that instant. A NAME saved
// meanwhile by another program stays; the input is then in the backup.
Status publish_in_steps(ScratchFile& out, const Place& place, InputWatch& w,
                        RewriteResult& result) {
  char aside[kScratchNameSize];
  std::memcpy(aside, kOutputHiddenName, sizeof kOutputHiddenName);
  if (const int err = move_to_unique_name(place.dir_fd, place.base, aside, kTempFileSuffixLength)) {
    return {
        error_kind(err) == ErrorKind::missing ? Failure::input_removed : Failure::publish_output,
        err};
  }
  int read_err = 0;
  if (!holds_input(place.dir_fd, aside, w.name_id, w, read_err)) {
    // Another program's file: back where it was, or named in the message.
    if (move_no_replace(place.dir_fd, aside, place.base) != 0) {
      std::memcpy(result.left[1], aside, sizeof aside);
    }
    return {Failure::input_changed, 0};
  }
  if (const int err = link_no_replace(place.dir_fd, out.name, place.base)) {
    if (error_kind(err) == ErrorKind::exists) {
      // A new NAME, saved meanwhile: it stays; the input is in the backup.
      // Checked a moment ago, under a name no one else knows.
      if (remove_name(place.dir_fd, aside) != 0) {
        std::memcpy(result.left[1], aside, sizeof aside);
      }
      result.input_in_backup = true;
      return {Failure::input_changed, 0};
    }
    if (move_no_replace(place.dir_fd, aside, place.base) != 0) {
      std::memcpy(result.left[1], aside, sizeof aside);
      result.input_in_backup = true;
    }
    return {Failure::publish_output, err};
  }
  if (const int removed = remove_name(place.dir_fd, aside)) {
    std::memcpy(result.temp_name, aside, sizeof aside);
    return {Failure::remove_temp, removed};
  }
  return {};
}

// Where the link was refused: the output swaps places with the input in
// one step, so that NAME always holds the one or the other, and the input,
// now under the output's hidden name, then moves to NAME.old. Where that
// name was taken meanwhile, the input goes back to NAME, unless a file was
// saved there since: it then keeps the hidden name, which the message gives.
// A run killed between the two steps leaves it there too.
Status swap_then_back_up(ScratchFile& out, const Place& place, InputWatch& w,
                         RewriteResult& result) {
  int read_err = 0;
  if (!holds_input(place.dir_fd, out.name, w.name_id, w, read_err)) {
    // Someone else's file was at NAME: it goes back there.
    if (exchange_names(place.dir_fd, out.name, place.base) != 0) {
      std::memcpy(result.left[0], out.name, sizeof out.name);
      out.named = false;
    }
    return {Failure::input_changed, 0};
  }
  const int err = move_no_replace(place.dir_fd, out.name, place.backup);
  if (err == 0) {
    out.named = false;
    return {};
  }
  FileId named;
  if (identify_name(place.dir_fd, place.base, named) != 0 || !same_file(named, out.id) ||
      exchange_names(place.dir_fd, out.name, place.base) != 0) {
    std::memcpy(result.input_left_as, out.name, sizeof out.name);
    out.named = false;
  }
  return {error_kind(err) == ErrorKind::exists ? Failure::backup_exists : Failure::make_backup,
          err};
}

// Puts the output under NAME, swapping it with the input, which the backup
// holds (or is to hold: `way` after_swap).
Status put_in_place(ScratchFile& out, const Place& place, InputWatch& w, BackupWay& way,
                    RewriteResult& result) {
  // A directory others may write to lets them put a file under the
  // output's hidden name: only the output itself is published.
  FileId hidden;
  if (identify_name(place.dir_fd, out.name, hidden) != 0 || !same_file(hidden, out.id)) {
    return {Failure::output_replaced, 0};
  }
  if (way == BackupWay::move) {
    // NAME is free: the input was moved to the backup. A NAME saved there
    // meanwhile stays.
    const int err = move_no_replace(place.dir_fd, out.name, place.base);
    if (err == 0) out.named = false;
    if (error_kind(err) == ErrorKind::exists) return {Failure::input_changed, 0};
    return {err == 0 ? Failure::none : Failure::publish_output, err};
  }
  const int err = exchange_names(place.dir_fd, out.name, place.base);
  const ErrorKind why = error_kind(err);
  if (why == ErrorKind::unsupported && way == BackupWay::after_swap) {
    // No swap here either: the input moves to the backup after all.
    const Status backup = make_backup(place, w, false, way, result);
    if (backup.failure != Failure::none) return backup;
    return put_in_place(out, place, w, way, result);
  }
  if (why == ErrorKind::unsupported) return publish_in_steps(out, place, w, result);
  if (why == ErrorKind::missing) return {Failure::input_removed, 0};
  if (err != 0) return {Failure::publish_output, err};
  if (way == BackupWay::after_swap) return swap_then_back_up(out, place, w, result);
  // The output's hidden name now holds what NAME held: the input, unless
  // someone put another file there since the check. Theirs goes back.
  int read_err = 0;
  if (!holds_input(place.dir_fd, out.name, w.name_id, w, read_err)) {
    if (exchange_names(place.dir_fd, out.name, place.base) != 0) {
      // Theirs keeps the hidden name; ours stays under NAME.
      std::memcpy(result.left[0], out.name, sizeof out.name);
      out.named = false;
      result.input_in_backup = true;
    }
    return {Failure::input_changed, 0};
  }
  out.named = false;
  if (const int err = remove_name(place.dir_fd, out.name);
      err != 0 && error_kind(err) != ErrorKind::missing) {
    std::memcpy(result.temp_name, out.name, sizeof out.name);
    return {Failure::remove_temp, err};
  }
  return {};
}

// After both passes: the input checked, the backup made, the output named
// and put in place. Anything that may copy the input (a link on overlayfs)
// comes before the output has a name, so that a run killed meanwhile
// leaves none.
Status replace_input(ScratchFile& out, FileMode mode, const Place& place, InputWatch& w,
                     Status status, RewriteResult& result) {
  if (status.failure == Failure::none) {
    if (const int err = allow_input_moves(w.input.fd.get())) status = {Failure::read_input, err};
  }
  if (status.failure == Failure::none) status = check_input(place, w);
  BackupWay way = BackupWay::none;
  if (status.failure == Failure::none) status = make_backup(place, w, true, way, result);
  status = finish_output(out, mode, status);
  if (status.failure == Failure::none) status = put_in_place(out, place, w, way, result);
  const bool published = status.failure == Failure::none || status.failure == Failure::remove_temp;
  if (!published && (way == BackupWay::link || way == BackupWay::move)) {
    take_back_backup(place, w, way == BackupWay::move, result);
  }
  if (const int err = discard_scratch(out); err != 0) {
    if (status.failure == Failure::none) {
      std::memcpy(result.temp_name, out.name, sizeof out.name);
      status = {Failure::remove_temp, err};
    } else {
      std::memcpy(result.left[0], out.name, sizeof out.name);
    }
  }
  return status;
}

}  // namespace

RewriteResult minify_file(const char* name, FileKind kind) {
  RewriteResult result;
  std::memcpy(result.temp_name, kTempFileName, sizeof kTempFileName);
  auto finish = [&result](Status status) {
    result.failure = status.failure;
    result.error = status.error;
    return result;
  };

  const PassBuffersHold buffers = map_pass_buffers();
  if (!buffers) return finish({Failure::out_of_memory, pass_error(errno)});

  // Every later step is relative to this directory, so that a directory
  // swapped into the path meanwhile changes nothing.
  Place place;
  DirHold dir;
  if (const Status s = open_place(name, place, dir, result); s.failure != Failure::none) {
    return finish(s);
  }
  const int backup_len =
      std::snprintf(place.backup, sizeof place.backup, kBackupSuffixFormat, place.base);
  if (backup_len < 0 || static_cast<size_t>(backup_len) >= sizeof place.backup) {
    return finish({Failure::make_backup, kErrNameTooLong});
  }
  // A taken backup name would stop the run later: say so before any work.
  FileId taken;
  if (identify_name(place.dir_fd, place.backup, taken) == 0) {
    return finish({Failure::backup_exists, kErrExists});
  }

  InputFile input;
  if (const Status s = open_input(place.dir_fd, place.base, input, result.detail);
      s.failure != Failure::none) {
    return finish(s);
  }

  ScratchFile temp;
  if (const Status s = create_temp(temp, place, input, result); s.failure != Failure::none) {
    return finish(s);
  }
  prepare_pass_buffers(buffers->one, file_size(input.file));

  InputWatch watch{input,
                   {},
                   input.times_untrusted || changed_recently(input.file, input.kernel_stamped),
                   false,
                   {},
                   {},
                   buffers->one.read,
                   sizeof buffers->one.read,
                   false,
                   0};
  PassChecks checks;
  checks.keep_root_reserve = is_superuser(place.user);
  checks.digest_input = watch.racy;
  // Pass two reads this very descriptor back, so a file swapped in under a
  // temporary name is never what gets published.
  ScratchFile out;
  AccessOutcome access;
  Status status = run_passes(out, access, place, watch, temp.fd.get(), kind, *buffers, checks);
  const int64_t ctrl_z_at = watch.read.ctrl_z_at;
  const auto size = static_cast<int64_t>(file_size(input.file));
  if (status.failure == Failure::none && ctrl_z_at >= 0 && ctrl_z_at < size) {
    result.ctrl_z_offset = ctrl_z_at;
    result.bytes_after_ctrl_z = static_cast<uint64_t>(size - ctrl_z_at - 1);
  }
  status = replace_input(out, access.mode, place, watch, status, result);
  if (const int err = discard_scratch(temp); err != 0) {
    if (status.failure == Failure::none) {
      status = {Failure::remove_temp, err};
    } else {
      std::memcpy(result.left[2], temp.name, sizeof temp.name);
    }
  }
  return finish(status);
}
