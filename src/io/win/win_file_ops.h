#pragma once

#include <windows.h>

#include <cstddef>

// Windows' file operations under the file steps (io/win/file_steps.cpp),
// free functions over HANDLEs and UTF-16 names (see wide_names.h). Each
// returns 0 or the system's error code (a GetLastError value, see
// system_message.h).

// What tells a file apart, and its contents at one moment.
struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  // The full 128-bit file ID and 64-bit volume serial (FILE_ID_INFO), where
  // the system gives them: ReFS keeps 64-bit indexes unique no more.
  bool full_id = false;
  ULONGLONG volume_serial = 0;
  unsigned char id[16] = {};
  ULONGLONG size = 0;
  FILETIME last_write{};
  // Moved by every write and every change of the file's times or
  // attributes, and set by the system alone: a rewrite whose last write
  // time was put back still moves it. 0 where the file system keeps none.
  LARGE_INTEGER change{};
  DWORD links = 0;  // names the file has
  DWORD attributes = 0;
};

// Reads the identity of the file open as `h`.
DWORD identify_file(HANDLE h, FileIdentity& id);

// Whether `a` and `b` are the same file (volume and file ID, the full ones
// where both have them).
bool same_file_id(const FileIdentity& a, const FileIdentity& b);

// Whether the file `before` describes has kept its size, last write time
// and change time in `now`.
bool same_contents_stamp(const FileIdentity& before, const FileIdentity& now);

// Creates pass one's temporary file from `name`, a template whose "XXXXXX"
// ends `suffix_len` units before its end (filled in with a unique suffix):
// new, private to this user, removed by the system when its last handle
// closes, even when pare is killed.
DWORD create_temp_file(wchar_t* name, size_t suffix_len, HANDLE& out);

// Opens a second handle on the temporary file `temp`, for reading it from
// another thread while it is written: a handle of its own keeps its own
// position, which reads at an offset move on Windows.
DWORD reopen_for_reading(HANDLE temp, HANDLE& out);

// Reads the identity of what `name` holds, a link itself rather than what
// it points to; `found` is false, and 0 returned, where nothing has that name.
DWORD identify_name(const wchar_t* name, FileIdentity& id, bool& found);

// Marks the file open as `out` (with DELETE access) to be removed once its
// last handle closes, whatever its name by then.
DWORD discard_output(HANDLE out);

// Removes `name`, whatever file it is, a read-only one too (a link itself,
// not its target).
DWORD remove_name(const wchar_t* name);

// Removes `name` where it is the file `expected` describes (volume and file
// index); leaves any other file, and no file, alone.
DWORD remove_if_same(const wchar_t* name, const FileIdentity& expected);

// Whether the output open as `out`, as read back from the file system,
// lets everyone in (no DACL) where `like` does not. A file system that
// keeps no security descriptor shows none on either.
DWORD check_access(HANDLE out, HANDLE like, bool& wider);

// Fills the six X's that end `suffix_len` units before the end of `name`
// with letters and digits that differ from one try to the next and from one
// process to another; creating the file new makes sure of the rest.
void fill_unique_suffix(wchar_t* name, size_t suffix_len, unsigned try_number);

// Creates a new file from the template `name` (as create_temp_file), hidden
// and private to this user, shared with no writer, for reading, writing,
// deleting and giving its security descriptor.
DWORD create_private_file(wchar_t* name, size_t suffix_len, HANDLE& out);

// Marks the file open as `h` to be removed when its last handle closes
// (`gone`), or takes that back. Unlike a file opened to be deleted on
// close, one so marked can be kept.
DWORD set_delete_disposition(HANDLE h, bool gone);

// Whether the new file open as `h` shows, read back, a DACL of its own: a
// file system that keeps none lets everyone in.
DWORD check_private_security(HANDLE h, bool& private_enough);

// Gives the new file `out` the owner (where it may), DACL and DACL
// protection of `like`, then reads it back: `wider` where it lets everyone
// in and `like` does not.
DWORD give_security(HANDLE out, HANDLE like, bool& wider);

// The attributes the output of `input` is to have: the input's, and marked
// for archiving as any changed file.
DWORD final_attributes(const FileIdentity& input);

// Flushes the complete output `out` and gives it `attributes`, read back
// (`kept`).
DWORD settle_attributes(HANDLE out, DWORD attributes, bool& kept);
