#pragma once

#include <cstddef>
#include <cstdint>

#include "io/file_types.h"
#include "io/unique_fd.h"

// The file steps the in-place rewrite is made of, declared once with a body
// per system (io/posix/, io/win/; a test links a scripted one of its own).
// The rewrite's order, checks and roll-back are written once over these,
// in rewrite/. Each name is relative to a directory held open (DirRef), so
// that nothing swapped into a path afterwards changes what a step does.
// Each step returns 0 or the system's own error code (errno, or
// GetLastError), which error_kind sorts for the rewrite and a message
// shows in the system's own words. Files are the C runtime's descriptors,
// which the passes read and write on every system.

// What the rewrite tells apart among the system's error codes.
enum class ErrorKind : unsigned char {
  other,
  exists,        // the name is taken
  missing,       // nothing has that name
  unsupported,   // the file system cannot do this step at all
  link_refused,  // no second name for this file here (policy, link limit)
};
ErrorKind error_kind(int err);

// The passes report a failed read or write as an errno; this makes it the
// system's own code, as the last failed call of this thread left it (see
// clear_pass_error, called before each pass on its thread).
int pass_error(int err);
void clear_pass_error();

// --- The place: NAME's directory, held for the run. ---

// What opening NAME's directory found, besides the error.
struct PlaceOpened {
  const char* base = nullptr;        // the file's name in it, within the path given
  bool foreign = false;              // a link on the way belongs to another user
  const char* not_a_file = nullptr;  // the system takes the name for something else: what
};

// Opens the directory of the file `path` names (the current directory for a
// bare name), following only links this user or the system's
// administrators own. A name the system would take for a device or a part
// of a file rather than a file is refused before anything is opened.
int open_dir_of(const char* path, DirHold& dir, PlaceOpened& opened);
DirRef dir_ref(const DirHold& dir);
// The process's current directory, which it holds whatever is renamed.
DirRef current_dir();

// The user the run acts as, and whether it may give files to anyone.
UserId current_user();
bool is_superuser(UserId user);

// --- What tells files apart. ---

// What `name` in `dir` holds, a link itself rather than its target.
int identify_name(DirRef dir, const char* name, FileId& id);
// What the file open as `fd` is, now.
int identify_file(int fd, FileId& id);

bool same_file(const FileId& a, const FileId& b);
// Size, write time and change time kept from `before` to `now`.
bool same_content_times(const FileId& before, const FileId& now);
// Of those, only the change time moved (a link made or removed, attributes
// set back), with the mode and owners kept too.
bool only_change_time_moved(const FileId& before, const FileId& now);
bool is_regular_file(const FileId& id);
uint64_t file_size(const FileId& id);
uint64_t link_count(const FileId& id);
bool same_write_time(const FileId& a, const FileId& b);
// Changed so recently that its times could not show a change made now, on
// a file system whose times come from this kernel's clock or not
// (`kernel_stamped`, InputOpened): its bytes are to be compared once read.
// Where waiting until they would show one costs less, waits and says no.
bool changed_recently(const FileId& id, bool kernel_stamped);

// --- The input. ---

// What opening the input found, besides the error.
struct InputOpened {
  bool foreign = false;          // a link on the way belongs to another user
  bool regular = true;           // a plain file (not a directory, device, FIFO)
  const char* pseudo = nullptr;  // on a pseudo file system: its name
  bool remote = false;           // whose client may cache its times and bytes
  bool kernel_stamped = false;   // whose times come from this kernel's clock
  bool kind_unknown = false;     // what file system holds it could not be asked
  // Its times or IDs may not show a change (coarse or cached times, IDs
  // renumbered): its bytes are compared instead, whenever it was changed.
  bool times_untrusted = false;
};

// Opens `name` in `dir` for reading without blocking, following it while
// it is a trusted link; `file` is what was opened, `named` what the name
// itself holds (the link, where one was followed). Where the system can
// refuse them, no one may write to it while it is held, nor move or remove
// it until allow_input_moves.
int open_input_file(DirRef dir, const char* name, UniqueFd& fd, FileId& file, FileId& named,
                    InputOpened& opened);

// Once the input is read: from here on this run moves its names (to the
// backup, aside), which some systems let no one do while it was read.
int allow_input_moves(int fd);

// Opens `name` in `dir` for reading, not following a link.
int open_for_reading(DirRef dir, const char* name, UniqueFd& fd);

// --- Scratch files: pass one's temporary file and the output. ---

// Creates a private file in `dir` that is gone if the run dies before
// keep_transient_file: with no name, or under a unique name from `pattern`
// (a template of kTempFileName's shape) marked for deletion, as the system
// allows. Where neither can be had, fails: a named file is then made with
// create_unique_file. `may_keep` is false for a file never kept.
int create_transient_file(DirRef dir, const char* pattern, int suffix_len, bool may_keep, int& fd);

// Keeps the transient file `fd`: named in `dir` from the template `name`
// (filled in), from now on surviving the run.
int keep_transient_file(int fd, DirRef dir, char* name, int suffix_len);

// Creates a new, private file in `dir` from the template `name` (filled
// in); never follows a link nor opens an existing file.
int create_unique_file(DirRef dir, char* name, int suffix_len, int& fd);

// A second handle on the scratch file `fd` for another thread to read it
// while it is written, at offsets of its own.
int open_second_reader(int fd, UniqueFd& reader);

// --- Names. ---

// Makes `to` a second name of `from` unless `to` exists (the exists kind).
int link_no_replace(DirRef dir, const char* from, const char* to);
// Moves `from` to `to` unless `to` exists (the exists kind), changing nothing then.
int move_no_replace(DirRef dir, const char* from, const char* to);
// Moves `from` to a new unique name from the template `name` (filled in).
int move_to_unique_name(DirRef dir, const char* from, char* name, int suffix_len);
// Swaps the files under `a` and `b` in one step; the unsupported kind where
// the system cannot.
int exchange_names(DirRef dir, const char* a, const char* b);
// Removes `name`, whatever it holds.
int remove_name(DirRef dir, const char* name);
// Removes `name` if it is still the file `expected`; a name gone is success.
int remove_if_same(DirRef dir, const char* name, const FileId& expected);

// --- Access. ---

// Whether the new file `fd` is private enough to hold a copy of `like`,
// as the file system shows it read back.
int check_private_file(int fd, UserId user, const FileId& like, bool& private_enough);

// Whether the new file `fd` lies where a daemon other than the input's own
// serves it, which would see every byte: then it is not to hold the input.
// Returns 0, or the error of a question that could not be asked, which the
// caller takes for "yes".
int served_by_another_user(int fd, const FileId& input, UserId user, bool& foreign);

// What give_access could not keep of the input's access.
struct AccessOutcome {
  bool owner_lost = false;  // the output belongs to someone else than the input
  int owner_error = 0;      // the error of the call that would have kept it
  bool group_lost = false;
  bool too_wide = false;  // read back, the output grants more than `like`
  // The input's access list could not be read (the error returned): not
  // taken for none, which could widen what the output grants.
  bool acl_unreadable = false;
  FileMode mode = 0;  // the permission bits given, for settle_mode
};

// Gives the new file `fd` the access of `like` (open as `like_fd`) and
// reads it back (io/file_access.h says how on POSIX).
int give_access(int fd, int like_fd, const FileId& like, AccessOutcome& outcome);

// Once the last byte is written to `fd`: sets `mode` again where writing
// cleared bits of it, and reads it back (`kept` false where the file
// system did not keep it).
int settle_mode(int fd, FileMode mode, bool& kept);

// --- A worker thread, for the passes side by side. ---

// Starts `run(arg)` on a thread of its own; false where none can be had.
bool start_worker(WorkerThread& thread, void (*run)(void*), void* arg);
void join_worker(WorkerThread& thread);

// How many processors this process may run on (at least 1): a second
// thread that waits by looking gains nothing on one.
unsigned usable_processors();
