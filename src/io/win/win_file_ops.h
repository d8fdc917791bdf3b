#pragma once

#include <windows.h>

#include <cstddef>

// File-system steps of the in-place rewrite on Windows, free functions over
// HANDLEs and UTF-16 names (see wide_names.h). Each returns 0 or the
// system's error code (a GetLastError value, see system_message.h).
//
// Every file pare opens shares reading and writing, never deleting or
// renaming: while pare holds it, no one can take its name away.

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

// Whether the file `before` describes, given a new name since (`moved`
// there, or a second name), is unchanged in `now`: the new name moves its
// change time, so that alone is put down to the name where the file has
// one name more, or was moved, and its size and last write time held.
bool same_after_new_name(const FileIdentity& before, const FileIdentity& now, bool moved);

// Writes into `out` (`size` units) the name of a file beside `name`, in
// the same directory, called `base`.
DWORD name_beside(const wchar_t* name, const wchar_t* base, wchar_t* out, size_t size);

// Creates pass one's temporary file from `name`, a template whose "XXXXXX"
// ends `suffix_len` units before its end (filled in with a unique suffix):
// new, private to this user, removed by the system when its last handle
// closes, even when pare is killed.
DWORD create_temp_file(wchar_t* name, size_t suffix_len, HANDLE& out);

// Opens a second handle on the temporary file `temp`, for reading it from
// another thread while it is written: a handle of its own keeps its own
// position, which reads at an offset move on Windows.
DWORD reopen_for_reading(HANDLE temp, HANDLE& out);

// Opens `name` for reading, its identity in `id`. `regular` is false for a
// directory or a device, which is then not to be read.
DWORD open_input_file(const wchar_t* name, HANDLE& out, FileIdentity& id, bool& regular);

// Creates the output from `name`, a template as for create_temp_file in
// NAME's directory, hidden and private until it is complete, then gives it
// the owner and DACL of `like`. Where the owner cannot be given (another
// user's file), the DACL alone decides who may use it, as it does `like`.
DWORD create_output_file(wchar_t* name, size_t suffix_len, HANDLE like, HANDLE& out);

// Gives the complete output its final attributes, those of the input.
DWORD reveal_output(HANDLE out, const FileIdentity& input);

// Makes `backup` a second name of `name`, never replacing a file
// (ERROR_ALREADY_EXISTS then). Where the volume has no hard links, moves
// `name` there instead, never replacing either, and sets `moved`.
DWORD make_backup(const wchar_t* name, const wchar_t* backup, bool& moved);

// Reads the identity of what `name` holds, a link itself rather than what
// it points to; `found` is false, and 0 returned, where nothing has that name.
DWORD identify_name(const wchar_t* name, FileIdentity& id, bool& found);

// Moves `name` to `backup`, never replacing a file (ERROR_ALREADY_EXISTS
// then): a link at `name` is moved itself, not what it points to.
DWORD move_to_backup(const wchar_t* name, const wchar_t* backup);

// Whether `name` still holds the file `expected` describes, unchanged.
DWORD still_named(const wchar_t* name, const FileIdentity& expected, bool& same);

// Puts the output open as `out` (in NAME's directory) under `name`, in one
// step, replacing what is there.
DWORD replace_with_output(HANDLE out, const wchar_t* name);

// Puts the output open as `out` under `name`, where no file has that name
// (ERROR_ALREADY_EXISTS otherwise, and nothing changes).
DWORD name_output(HANDLE out, const wchar_t* name);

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
