#include "io/win/trusted_links.h"

#include <aclapi.h>
#include <winioctl.h>

#include <cstring>
#include <cwchar>

#include "io/win/unique_handle.h"
#include "io/win/win_file_ops.h"

namespace {

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Reading a directory's entries takes part in sharing, as reading its
// attributes alone does not: held so, it cannot be renamed or removed.
constexpr DWORD kDirAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL;

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// The reparse data of a symbolic link or a junction, as the file system
// hands it over (the SDK keeps this layout among the driver headers).
struct LinkReparseData {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};
constexpr size_t kSymlinkHeader = sizeof(LinkReparseData) + sizeof(DWORD);  // and its flags
constexpr DWORD kSymlinkRelative = 1;

// What a component opened without following turned out to be.
enum class Kind { plain, link, other_reparse };

DWORD kind_of(HANDLE h, Kind& kind) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    return ::GetLastError();
  }
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    kind = Kind::plain;
  } else if (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
             tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT) {
    kind = Kind::link;
  } else {
    kind = Kind::other_reparse;  // a file's data kept elsewhere, not another name
  }
  return 0;
}

// Whether the first `end` units of `path`, opened following whatever the
// system follows, are the file `unfollowed` is: 0, or
// ERROR_CANT_RESOLVE_FILENAME where they lead elsewhere.
DWORD same_when_followed(wchar_t* path, size_t end, HANDLE unfollowed) {
  const wchar_t saved = path[end];
  path[end] = L'\0';
  UniqueHandle followed(::CreateFileW(path, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  path[end] = saved;
  if (!followed.valid()) return ::GetLastError();
  FileIdentity a;
  FileIdentity b;
  DWORD err = identify_file(unfollowed, a);
  if (err == 0) err = identify_file(followed.get(), b);
  if (err == 0 && !same_file_id(a, b)) err = ERROR_CANT_RESOLVE_FILENAME;
  return err;
}

// Replaces the path `path` (whose component ending at `end` is the link
// open as `link`) with the link's target joined to the rest, after checking
// the link's owner and the walk's budget.
DWORD follow_link(HANDLE link, wchar_t* path, size_t end, LinkWalk& walk) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD err = ::GetSecurityInfo(link, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                      nullptr, nullptr, nullptr, &descriptor);
  if (err != ERROR_SUCCESS) return err;
  const bool trusted = trusted_owner(owner, reinterpret_cast<TOKEN_USER*>(walk.user)->User.Sid);
  ::LocalFree(descriptor);
  if (!trusted) {
    walk.foreign = true;
    return ERROR_ACCESS_DENIED;
  }
  if (walk.links_left-- <= 0) return ERROR_CANT_RESOLVE_FILENAME;
  alignas(DWORD) unsigned char data[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  DWORD got = 0;
  if (!::DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data, sizeof data, &got,
                         nullptr)) {
    return ::GetLastError();
  }
  wchar_t target[kLinkPathSize];
  bool relative = false;
  if (const DWORD bad = link_target(data, got, target, kLinkPathSize, relative)) return bad;
  wchar_t joined[kLinkPathSize];
  if (const DWORD bad = replace_link(path, end, target, relative, joined, kLinkPathSize)) {
    return bad;
  }
  std::wmemcpy(path, joined, std::wcslen(joined) + 1);
  return 0;
}

// Opens the first `end` units of `path` without following a link there.
HANDLE open_prefix(wchar_t* path, size_t end, DWORD access, DWORD flags,
                   DWORD share = kShareReadWrite) {
  const wchar_t saved = path[end];
  path[end] = L'\0';
  const HANDLE h =
      ::CreateFileW(path, access, share, nullptr, OPEN_EXISTING,
                    flags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  path[end] = saved;
  return h;
}

// Where the component of `path` that starts at `pos` ends, and whether it
// is the last.
size_t component_end(const wchar_t* path, size_t pos, bool& last) {
  size_t end = pos;
  while (path[end] != L'\0' && !is_separator(path[end]))
    ++end;
  size_t next = end;
  while (is_separator(path[next]))
    ++next;
  last = path[next] == L'\0';
  return end;
}

// Resolves the directories of `path` (all of it, or all but its last
// component where `skip_last`), holding each in `held`; where a trusted
// link is met, `path` becomes its target and the walk starts over.
DWORD resolve_dirs(wchar_t* path, bool skip_last, LinkWalk& walk, HeldDirs& held) {
  for (;;) {
    release_dirs(held);
    normalize_path(path);
    size_t pos = path_root_length(path);
    if (pos == 0) return ERROR_INVALID_NAME;
    bool restarted = false;
    while (!restarted) {
      while (is_separator(path[pos]))
        ++pos;
      if (path[pos] == L'\0') return 0;
      bool last = false;
      const size_t end = component_end(path, pos, last);
      if (last && skip_last) return 0;
      UniqueHandle h(open_prefix(path, end, kDirAccess, 0));
      if (!h.valid()) return ::GetLastError();
      Kind kind = Kind::plain;
      if (const DWORD err = kind_of(h.get(), kind)) return err;
      if (kind == Kind::link) {
        if (const DWORD err = follow_link(h.get(), path, end, walk)) return err;
        restarted = true;
        continue;
      }
      if (kind == Kind::other_reparse) {
        // A kind the system follows by itself (a mount's, a filter's): held
        // only where following it lands on the very directory, else it acts
        // as a link whose owner cannot be asked.
        if (const DWORD err = same_when_followed(path, end, h.get())) return err;
      }
      FILE_BASIC_INFO basic;
      if (!::GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic)) {
        return ::GetLastError();
      }
      if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_PATH_NOT_FOUND;
      if (held.count == kMaxHeldDirs) return ERROR_FILENAME_EXCED_RANGE;
      held.dirs[held.count++] = h.release();
      pos = end;
    }
  }
}

}  // namespace

HeldDirs::~HeldDirs() {
  release_dirs(*this);
}

void release_dirs(HeldDirs& held) {
  while (held.count > 0)
    ::CloseHandle(held.dirs[--held.count]);
}

DWORD start_link_walk(LinkWalk& walk) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return ::GetLastError();
  DWORD got = 0;
  const BOOL have = ::GetTokenInformation(token, TokenUser, walk.user, sizeof walk.user, &got);
  const DWORD err = have ? 0 : ::GetLastError();
  ::CloseHandle(token);
  return err;
}

bool trusted_owner(PSID owner, PSID user) {
  if (owner == nullptr || !::IsValidSid(owner)) return false;
  return ::EqualSid(owner, user) || ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
         ::IsWellKnownSid(owner, WinLocalSystemSid);
}

namespace {

// Past `n` components of `path` from `at`, each but a last one at the end
// with its separator; 0 where there are fewer.
size_t skip_components(const wchar_t* path, size_t at, int n) {
  for (int i = 0; i < n; ++i) {
    const size_t start = at;
    while (path[at] != L'\0' && !is_separator(path[at]))
      ++at;
    if (at == start) return 0;
    if (path[at] == L'\0') return i + 1 == n ? at : 0;
    ++at;
  }
  return at;
}

}  // namespace

size_t path_root_length(const wchar_t* path) {
  if (std::wcsncmp(path, L"\\\\?\\", 4) == 0 || std::wcsncmp(path, L"\\\\.\\", 4) == 0) {
    if (std::wcsncmp(path + 4, L"UNC\\", 4) == 0) return skip_components(path, 8, 2);
    return skip_components(path, 4, 1);
  }
  if (is_separator(path[0]) && is_separator(path[1])) return skip_components(path, 2, 2);
  if (path[0] != L'\0' && path[1] == L':' && is_separator(path[2])) return 3;
  return 0;
}

void normalize_path(wchar_t* path) {
  const size_t root = path_root_length(path);
  if (root == 0) return;
  for (wchar_t* p = path; *p != L'\0'; ++p)
    if (*p == L'/') *p = L'\\';
  size_t write = root;
  size_t read = root;
  while (path[read] != L'\0') {
    while (path[read] == L'\\')
      ++read;
    const size_t start = read;
    while (path[read] != L'\0' && path[read] != L'\\')
      ++read;
    const size_t len = read - start;
    if (len == 0 || (len == 1 && path[start] == L'.')) continue;
    if (len == 2 && path[start] == L'.' && path[start + 1] == L'.') {
      // Back over the last component written, never into the root.
      while (write > root && path[write - 1] != L'\\')
        --write;
      if (write > root) --write;
      continue;
    }
    // Each component goes after a separator; the skipped ones leave room.
    if (path[write - 1] != L'\\') path[write++] = L'\\';
    std::wmemmove(path + write, path + start, len);
    write += len;
  }
  path[write] = L'\0';
}

DWORD link_target(const void* data, size_t size, wchar_t* out, size_t room, bool& relative) {
  relative = false;
  if (size < sizeof(LinkReparseData)) return ERROR_INVALID_REPARSE_DATA;
  LinkReparseData head;
  std::memcpy(&head, data, sizeof head);
  size_t names_at = 0;
  if (head.tag == IO_REPARSE_TAG_SYMLINK) {
    if (size < kSymlinkHeader) return ERROR_INVALID_REPARSE_DATA;
    DWORD flags = 0;
    std::memcpy(&flags, static_cast<const unsigned char*>(data) + sizeof head, sizeof flags);
    relative = (flags & kSymlinkRelative) != 0;
    names_at = kSymlinkHeader;
  } else if (head.tag == IO_REPARSE_TAG_MOUNT_POINT) {
    names_at = sizeof head;
  } else {
    return ERROR_NOT_A_REPARSE_POINT;
  }
  const size_t at = names_at + head.substitute_offset;
  const size_t units = head.substitute_length / sizeof(wchar_t);
  if (head.substitute_length % sizeof(wchar_t) != 0 || at + head.substitute_length > size ||
      units == 0) {
    return ERROR_INVALID_REPARSE_DATA;
  }
  if (units + 1 > room) return ERROR_FILENAME_EXCED_RANGE;
  std::memcpy(out, static_cast<const unsigned char*>(data) + at, head.substitute_length);
  out[units] = L'\0';
  // The NT form of a full path, "\??\C:\dir", is "\\?\C:\dir" to Win32.
  if (!relative && std::wcsncmp(out, L"\\??\\", 4) == 0) out[1] = L'\\';
  return 0;
}

DWORD replace_link(const wchar_t* path, size_t link_end, const wchar_t* target, bool relative,
                   wchar_t* out, size_t room) {
  size_t len = 0;
  auto append = [&](const wchar_t* s, size_t n) {
    if (len + n + 1 > room) return false;
    std::wmemcpy(out + len, s, n);
    len += n;
    out[len] = L'\0';
    return true;
  };
  bool fits = true;
  if (relative) {
    size_t dir_end = link_end;
    while (dir_end > 0 && !is_separator(path[dir_end - 1]))
      --dir_end;
    if (is_separator(target[0])) {
      // From the root of the link's own volume.
      size_t root = path_root_length(path);
      if (root > 0 && is_separator(path[root - 1])) --root;
      fits = append(path, root);
    } else {
      fits = append(path, dir_end);
    }
  }
  fits = fits && append(target, std::wcslen(target));
  const wchar_t* rest = path + link_end;
  if (fits && *rest != L'\0') fits = append(L"\\", 1) && append(rest, std::wcslen(rest));
  if (!fits) return ERROR_FILENAME_EXCED_RANGE;
  if (path_root_length(out) == 0) return ERROR_INVALID_REPARSE_DATA;
  normalize_path(out);
  return 0;
}

DWORD resolve_dir(wchar_t* dir, LinkWalk& walk, HeldDirs& held) {
  return resolve_dirs(dir, false, walk, held);
}

DWORD open_through_links(wchar_t* path, DWORD access, DWORD flags, LinkWalk& walk, HANDLE& out,
                         FileIdentity& named, bool& through_link, DWORD share) {
  out = INVALID_HANDLE_VALUE;
  through_link = false;
  HeldDirs chain;
  for (;;) {
    normalize_path(path);
    const size_t end = std::wcslen(path);
    UniqueHandle h(
        open_prefix(path, end, access | READ_CONTROL | FILE_READ_ATTRIBUTES, flags, share));
    if (!h.valid()) return ::GetLastError();
    Kind kind = Kind::plain;
    if (const DWORD err = kind_of(h.get(), kind)) return err;
    if (!through_link) {
      if (const DWORD err = identify_file(h.get(), named)) return err;
    }
    if (kind == Kind::plain) {
      out = h.release();
      return 0;
    }
    if (kind == Kind::other_reparse) {
      // Its data is the system's to fetch: opened again, followed, and
      // checked to be the same file.
      const HANDLE data = ::CreateFileW(path, access, share, nullptr, OPEN_EXISTING,
                                        flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (data == INVALID_HANDLE_VALUE) return ::GetLastError();
      FileIdentity a;
      FileIdentity b;
      DWORD err = identify_file(h.get(), a);
      if (err == 0) err = identify_file(data, b);
      if (err == 0 && !same_file_id(a, b)) err = ERROR_CANT_RESOLVE_FILENAME;
      if (err != 0) {
        ::CloseHandle(data);
        return err;
      }
      out = data;
      return 0;
    }
    through_link = true;
    if (const DWORD err = follow_link(h.get(), path, end, walk)) return err;
    h.reset(INVALID_HANDLE_VALUE);
    // The target's directories, then its last component in turn.
    if (const DWORD err = resolve_dirs(path, true, walk, chain)) return err;
  }
}
