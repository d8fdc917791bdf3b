#include "io/win/win_file_ops.h"

#include <aclapi.h>

#include <cstring>
#include <cwchar>

#include "io/win/unique_handle.h"

namespace {

// File attributes a copy carries over from its original.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr int kUniqueNameTries = 100;

// A security descriptor whose DACL lets only this user in, for a file that
// no one else may open while pare writes it.
struct PrivateSecurity {
  SECURITY_DESCRIPTOR descriptor;
  SECURITY_ATTRIBUTES attributes;
  alignas(DWORD) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  alignas(
      DWORD) unsigned char acl[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
};

DWORD make_private_security(PrivateSecurity& s) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return ::GetLastError();
  DWORD got = 0;
  const BOOL have = ::GetTokenInformation(token, TokenUser, s.user, sizeof s.user, &got);
  const DWORD err = have ? 0 : ::GetLastError();
  ::CloseHandle(token);
  if (err != 0) return err;
  PSID const sid = reinterpret_cast<TOKEN_USER*>(s.user)->User.Sid;
  auto* const acl = reinterpret_cast<ACL*>(s.acl);
  if (!::InitializeAcl(acl, sizeof s.acl, ACL_REVISION) ||
      !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
      !::InitializeSecurityDescriptor(&s.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&s.descriptor, TRUE, acl, FALSE) ||
      !::SetSecurityDescriptorControl(&s.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return ::GetLastError();
  }
  s.attributes = {sizeof s.attributes, &s.descriptor, FALSE};
  return 0;
}

// Creates a new file from the template `name`, as create_temp_file says,
// with `access`, `flags` and `security`.
DWORD create_unique(wchar_t* name, size_t suffix_len, DWORD access, DWORD flags,
                    SECURITY_ATTRIBUTES* security, HANDLE& out, DWORD share = kShareReadWrite) {
  const size_t len = std::wcslen(name);
  if (len < suffix_len + 6 || std::wmemcmp(name + len - suffix_len - 6, L"XXXXXX", 6) != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  for (unsigned i = 0; i < kUniqueNameTries; ++i) {
    fill_unique_suffix(name, suffix_len, i);
    out = ::CreateFileW(name, access, share, security, CREATE_NEW, flags, nullptr);
    if (out != INVALID_HANDLE_VALUE) return 0;
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return err;
  }
  return ERROR_FILE_EXISTS;
}

}  // namespace

void fill_unique_suffix(wchar_t* name, size_t suffix_len, unsigned try_number) {
  static constexpr wchar_t kDigits[] =
      L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  unsigned long long bits = static_cast<unsigned long long>(now.QuadPart) * 0x9E3779B97F4A7C15ull ^
                            (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                            try_number;
  wchar_t* const x = name + std::wcslen(name) - suffix_len - 6;
  for (int i = 0; i < 6; ++i) {
    x[i] = kDigits[bits % 62];
    bits /= 62;
  }
}

DWORD identify_file(HANDLE h, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return ::GetLastError();
  id.volume = info.dwVolumeSerialNumber;
  id.index_high = info.nFileIndexHigh;
  id.index_low = info.nFileIndexLow;
  id.size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  id.last_write = info.ftLastWriteTime;
  id.attributes = info.dwFileAttributes;
  id.links = info.nNumberOfLinks;
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    return ::GetLastError();
  }
  id.change = basic.ChangeTime;
  FILE_ID_INFO full{};
  id.full_id = ::GetFileInformationByHandleEx(h, FileIdInfo, &full, sizeof full) != 0;
  if (id.full_id) {
    id.volume_serial = full.VolumeSerialNumber;
    std::memcpy(id.id, full.FileId.Identifier, sizeof id.id);
  }
  return 0;
}

bool same_file_id(const FileIdentity& a, const FileIdentity& b) {
  if (a.full_id && b.full_id) {
    return a.volume_serial == b.volume_serial && std::memcmp(a.id, b.id, sizeof a.id) == 0;
  }
  return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
}

bool same_contents_stamp(const FileIdentity& before, const FileIdentity& now) {
  return before.size == now.size &&
         before.last_write.dwLowDateTime == now.last_write.dwLowDateTime &&
         before.last_write.dwHighDateTime == now.last_write.dwHighDateTime &&
         before.change.QuadPart == now.change.QuadPart;
}

DWORD create_temp_file(wchar_t* name, size_t suffix_len, HANDLE& out) {
  PrivateSecurity security;
  if (const DWORD err = make_private_security(security)) return err;
  return create_unique(name, suffix_len, GENERIC_READ | GENERIC_WRITE,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, &security.attributes,
                       out);
}

DWORD reopen_for_reading(HANDLE temp, HANDLE& out) {
  // The file is to be deleted on close, which a new handle must allow.
  out = ::ReOpenFile(temp, GENERIC_READ, kShareReadWrite | FILE_SHARE_DELETE, 0);
  return out == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
}

DWORD identify_name(const wchar_t* name, FileIdentity& id, bool& found) {
  found = false;
  // Sharing deletion too, so that this look does not stop the replace.
  UniqueHandle h(::CreateFileW(name, FILE_READ_ATTRIBUTES, kShareReadWrite | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND ? 0 : err;
  }
  found = true;
  return identify_file(h.get(), id);
}

namespace {

// Reads the DACL of the file open as `h` into `acl` (LocalFree'd by the
// caller through `descriptor`).
DWORD read_dacl(HANDLE h, PACL& acl, PSECURITY_DESCRIPTOR& descriptor) {
  return ::GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                           nullptr, &descriptor);
}

}  // namespace

DWORD discard_output(HANDLE out) {
  // A read-only file is removed as well (the output has the input's
  // attributes once revealed); systems before that flag know only the
  // plain request, which a read-only file refuses: its attribute is then
  // cleared for the request and put back, for the file's other names.
  constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  constexpr DWORD kDelete = 0x1;
  constexpr DWORD kPosixSemantics = 0x2;
  constexpr DWORD kIgnoreReadOnly = 0x10;
  DWORD flags = kDelete | kPosixSemantics | kIgnoreReadOnly;
  if (::SetFileInformationByHandle(out, kFileDispositionInfoEx, &flags, sizeof flags)) return 0;
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  if (::SetFileInformationByHandle(out, FileDispositionInfo, &gone, sizeof gone)) return 0;
  const DWORD err = ::GetLastError();
  FILE_BASIC_INFO basic{};
  if (err != ERROR_ACCESS_DENIED ||
      !::GetFileInformationByHandleEx(out, FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return err;
  }
  FILE_BASIC_INFO writable{};  // times of 0 stay as they are
  writable.FileAttributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(out, FileBasicInfo, &writable, sizeof writable)) return err;
  const bool done = ::SetFileInformationByHandle(out, FileDispositionInfo, &gone, sizeof gone);
  const DWORD why = done ? 0 : ::GetLastError();
  FILE_BASIC_INFO back{};
  back.FileAttributes = basic.FileAttributes;
  ::SetFileInformationByHandle(out, FileBasicInfo, &back, sizeof back);
  return why;
}

DWORD remove_name(const wchar_t* name) {
  UniqueHandle h(::CreateFileW(name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               kShareReadWrite | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return ::GetLastError();
  return discard_output(h.get());
}

DWORD remove_if_same(const wchar_t* name, const FileIdentity& expected) {
  // Opened by its own name, not followed: what is removed is what was looked at.
  UniqueHandle h(::CreateFileW(name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               kShareReadWrite | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND ? 0 : err;
  }
  FileIdentity now;
  if (const DWORD err = identify_file(h.get(), now)) return err;
  if (!same_file_id(expected, now)) return 0;
  return discard_output(h.get());
}

DWORD check_access(HANDLE out, HANDLE like, bool& wider) {
  wider = false;
  PACL ours = nullptr;
  PACL theirs = nullptr;
  PSECURITY_DESCRIPTOR our_descriptor = nullptr;
  PSECURITY_DESCRIPTOR their_descriptor = nullptr;
  DWORD err = read_dacl(out, ours, our_descriptor);
  if (err == ERROR_SUCCESS) err = read_dacl(like, theirs, their_descriptor);
  // No DACL at all lets everyone in.
  if (err == ERROR_SUCCESS) wider = ours == nullptr && theirs != nullptr;
  ::LocalFree(our_descriptor);
  ::LocalFree(their_descriptor);
  return err;
}

DWORD create_private_file(wchar_t* name, size_t suffix_len, HANDLE& out) {
  PrivateSecurity security;
  if (const DWORD err = make_private_security(security)) return err;
  // Read by no one else, written by no one else: the output is shared for
  // reading alone until it is published.
  const DWORD access =
      GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER;
  return create_unique(name, suffix_len, access, FILE_ATTRIBUTE_HIDDEN, &security.attributes, out,
                       FILE_SHARE_READ);
}

DWORD set_delete_disposition(HANDLE h, bool gone) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = gone ? TRUE : FALSE;
  if (!::SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info)) {
    return ::GetLastError();
  }
  return 0;
}

DWORD check_private_security(HANDLE h, bool& private_enough) {
  private_enough = false;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD err = read_dacl(h, dacl, descriptor);
  // A file system that keeps no security descriptor shows none: no DACL,
  // which lets everyone in.
  if (err == ERROR_SUCCESS) private_enough = dacl != nullptr;
  ::LocalFree(descriptor);
  return err == ERROR_SUCCESS ? 0 : err;
}

DWORD give_security(HANDLE out, HANDLE like, bool& wider) {
  wider = false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD err = ::GetSecurityInfo(like, SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor);
  if (err != ERROR_SUCCESS) return err;
  // The input's protection bit too: a DACL that inherits from its folder
  // goes on inheriting, one that does not stays as it is.
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION protection = (control & SE_DACL_PROTECTED) != 0
                                              ? PROTECTED_DACL_SECURITY_INFORMATION
                                              : UNPROTECTED_DACL_SECURITY_INFORMATION;
  err = ::SetSecurityInfo(out, SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | protection,
                          owner, nullptr, dacl, nullptr);
  if (err != ERROR_SUCCESS) {
    // Giving a file to another user takes a privilege; who may use it is
    // the DACL's to say either way.
    err = ::SetSecurityInfo(out, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection, nullptr,
                            nullptr, dacl, nullptr);
  }
  ::LocalFree(descriptor);
  if (err != ERROR_SUCCESS) return err;
  return check_access(out, like, wider);
}

DWORD final_attributes(const FileIdentity& input) {
  // Marked for archiving as any file just written is; the rest as the input.
  return (input.attributes & kCopiedAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) |
         FILE_ATTRIBUTE_ARCHIVE;
}

DWORD settle_attributes(HANDLE out, DWORD attributes, bool& kept) {
  kept = false;
  if (!::FlushFileBuffers(out)) return ::GetLastError();
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  basic.FileAttributes = attributes;
  if (!::SetFileInformationByHandle(out, FileBasicInfo, &basic, sizeof basic)) {
    return ::GetLastError();
  }
  FileIdentity now;
  if (const DWORD err = identify_file(out, now)) return err;
  // Wine takes any name that starts with a dot for hidden, whatever is set:
  // the bits compared are the others.
  constexpr DWORD kKept = kCopiedAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
  kept = (now.attributes & kKept) == (attributes & kKept);
  return 0;
}
