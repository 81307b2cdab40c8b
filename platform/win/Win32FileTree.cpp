// FileTree on Win32: folders opened once, listed through their handles, and
// every entry below them opened and deleted relative to its parent's handle,
// as itself.
#include <winternl.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/ExtendedPath.h"
#include "platform/win/DeleteByHandle.h"
#include "platform/win/Win32FileTree.h"

namespace kestrelvin {

namespace {

// A folder being emptied is held without sharing delete access, so that no
// other program can rename it away or put a link in its place meanwhile.
constexpr DWORD kPinningShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kAnyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Attribute access clears a folder's read-only bit where the system cannot
// delete it regardless; it is asked for only where it is granted.
constexpr ACCESS_MASK kFolderAccess = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES |
                                      FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK kFileAccess =
    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
FileHandle AsFileHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// One name, never a path: a relative open must not reach past its folder.
bool IsSingleName(const std::u16string& name) {
  return !name.empty() && name != u"." && name != u".." && name.size() <= 32767 &&
         name.find_first_of(u"\\/") == std::u16string::npos && !HasNul(name);
}

// Opens `name` inside `parent` by the name exactly as given: no path rules,
// and a link is opened as itself. Null on failure, with the last error set.
HANDLE OpenRelative(HANDLE parent, const std::u16string& name, ACCESS_MASK access,
                    ULONG share) {
  if (!IsSingleName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  UNICODE_STRING ntName;
  ntName.Buffer = const_cast<PWSTR>(reinterpret_cast<const wchar_t*>(name.data()));
  ntName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  ntName.MaximumLength = ntName.Length;
  // No OBJ_CASE_INSENSITIVE: the name is the one the listing gave.
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &ntName, 0, parent, nullptr);
  IO_STATUS_BLOCK status;
  HANDLE handle = nullptr;
  const NTSTATUS result =
      NtOpenFile(&handle, access, &attributes, &status, share,
                 FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                     FILE_SYNCHRONOUS_IO_NONALERT);
  if (result < 0) {
    SetLastError(RtlNtStatusToDosError(result));
    return nullptr;
  }
  return handle;
}

DWORD AttributesOf(HANDLE handle) {
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return 0;
  return info.FileAttributes;
}

// Neither is declared by the SDK's headers; ntdll has both.
extern "C" NTSYSAPI NTSTATUS NTAPI RtlGetLastNtStatus(void);
extern "C" NTSYSAPI ULONG NTAPI RtlIsDosDeviceName_U(PCWSTR path);

constexpr NTSTATUS kStatusDeletePending = static_cast<NTSTATUS>(0xC0000056);

// A path that Windows takes for a device (CON, NUL, COM1, also at the end of
// a longer path): it names no file or folder.
bool NamesADevice(const std::wstring& path) { return RtlIsDosDeviceName_U(path.c_str()) != 0; }

// Opens with delete access, pinned, and attribute access where the folder's
// permissions grant it; where another program holds the folder so that this
// is refused, opens it to empty it without removing it.
template <class Open>
OpenedFolder OpenFolder(Open open) {
  OpenedFolder folder;
  HANDLE handle = open(kFolderAccess, kPinningShare);
  if (!handle && GetLastError() == ERROR_ACCESS_DENIED)
    handle = open(kFolderAccess & ~FILE_WRITE_ATTRIBUTES, kPinningShare);
  folder.deletable = handle != nullptr;
  if (!handle) handle = open(kFolderAccess & ~(DELETE | FILE_WRITE_ATTRIBUTES), kAnyShare);
  if (!handle) return {};
  folder.handle = AsFileHandle(handle);
  folder.attributes = AttributesOf(handle);
  return folder;
}

// The name the system gives the object open as `handle`, from where it
// really is: "\Device\HarddiskVolume2\x" on Windows, "\??\C:\x" under
// Wine, which names what a link leads to when it followed one. Empty when it
// cannot be told.
std::wstring ObjectNameOf(HANDLE handle, std::vector<ULONGLONG>& buffer) {
  ULONG needed = 0;
  const NTSTATUS status =
      NtQueryObject(handle, ObjectNameInformation, buffer.data(),
                    static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG)), &needed);
  if (status < 0) return L"";
  const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
  return std::wstring(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
}

// `name` without the dots and spaces that end it.
std::wstring_view WithoutTrailingDotsAndSpaces(std::wstring_view name) {
  std::size_t kept = name.size();
  while (kept > 0 && (name[kept - 1] == L'.' || name[kept - 1] == L' ')) --kept;
  return name.substr(0, kept);
}

bool EndsInDotOrSpace(std::u16string_view name) {
  return !name.empty() && (name.back() == u'.' || name.back() == u' ');
}

// True when `entry` is the folder's name `folder`, a backslash and `last`.
bool IsNameIn(const std::wstring& entry, const std::wstring& folder, std::wstring_view last) {
  if (folder.empty()) return false;
  const std::size_t separator = folder.back() == L'\\' ? 0 : 1;
  return entry.size() == folder.size() + separator + last.size() &&
         entry.compare(0, folder.size(), folder) == 0 &&
         (separator == 0 || entry[folder.size()] == L'\\') &&
         entry.compare(folder.size() + separator, last.size(), last) == 0;
}

// True when `entry`, the name the system gives what was opened as the entry
// `name` of an open folder, is that entry's. Windows names it exactly: the
// folder's name, a backslash and `name`. Wine names a file from where it
// really is, dropping one dot that ends each folder's name on the way and
// every dot and space that ends the last name; so the folder part is
// compared exactly with the folder's name as Wine gives it, and the last
// name without those dots and spaces only where the listed name ends in
// them. (That a look-alike folder or name may be named the same is for the
// caller to rule out.)
bool IsEntryOf(const std::wstring& entry, const std::wstring& folder,
               const std::wstring& folderDotDropped, const std::u16string& name) {
  const std::wstring wide = Wide(name);
  if (IsNameIn(entry, folder, wide)) return true;
  const std::wstring_view last =
      EndsInDotOrSpace(name) ? WithoutTrailingDotsAndSpaces(wide) : std::wstring_view(wide);
  return IsNameIn(entry, folderDotDropped, last);
}

// The one other name that Wine gives, inside a path, the same name as the
// folder `name`: with one dot more at its end, or one fewer.
std::u16string DotLookAlikeOf(const std::u16string& name) {
  return name.back() == u'.' ? name.substr(0, name.size() - 1) : name + u'.';
}

// True when beside the open folder `top`, or beside a folder on the way to
// it, there may be a folder whose name differs only by one dot at its end:
// Wine names what lies in that folder as what lies here. (Beside a folder
// inside the tree, such a folder is the tree's own.) What cannot be told
// counts as there.
bool HasDotLookAlikeOnTheWay(HANDLE top) {
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = 0;
  for (;;) {
    length = GetFinalPathNameByHandleW(top, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return true;
    if (length < buffer.size()) break;
    buffer.resize(length + 1);
  }
  const std::wstring path(buffer.data(), length);  // "\\?\C:\a\b" or "\\?\UNC\s\share\a"
  std::size_t at = 0;
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    at = path.find(L'\\', 8);
    if (at != std::wstring::npos) at = path.find(L'\\', at + 1);
  } else if (path.compare(0, 4, L"\\\\?\\") == 0) {
    at = path.find(L'\\', 4);
  } else {
    return true;
  }
  while (at != std::wstring::npos && at + 1 < path.size()) {
    const std::size_t end = path.find(L'\\', at + 1);
    const std::size_t stop = end == std::wstring::npos ? path.size() : end;
    const std::u16string name = Utf16(path.substr(at + 1, stop - at - 1));
    const std::u16string other = DotLookAlikeOf(name);
    if (IsSingleName(other)) {
      const DWORD attributes =
          GetFileAttributesW((path.substr(0, at + 1) + Wide(other)).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES ? PresenceAfterFailure() != Presence::kAbsent
                                                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    }
    at = end;
  }
  return false;
}

}  // namespace

Presence PresenceAfterFailure() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:  // a file on the way
      return Presence::kAbsent;
    case ERROR_ACCESS_DENIED:
      // So Windows reports a name pending deletion, which is as good as gone;
      // only the status beneath tells it from a refusal.
      return RtlGetLastNtStatus() == kStatusDeletePending ? Presence::kAbsent
                                                           : Presence::kUnknown;
    default:
      return Presence::kUnknown;
  }
}

// "\\?\C:\x" as "C:\x", "\\?\UNC\server\share" as "\\server\share"; no
// trailing backslash except on a drive root.
std::wstring PlainPath(std::wstring path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    path = L"\\\\" + path.substr(8);
  else if (path.compare(0, 4, L"\\\\?\\") == 0)
    path = path.substr(4);
  while (path.size() > 1 && path.back() == L'\\' &&
         !(path.size() == 3 && path[1] == L':'))
    path.pop_back();
  return path;
}

std::optional<std::wstring> FilePath(const std::u16string& path) {
  const std::optional<std::u16string> win32 = ToWin32Path(path);
  if (!win32 || win32->empty()) return std::nullopt;
  return Wide(*win32);
}

std::u16string FinalPathOf(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(
        handle, buffer.data(), static_cast<DWORD>(buffer.size()),
        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return u"";
    if (length < buffer.size()) return Utf16(PlainPath(std::wstring(buffer.data(), length)));
    buffer.resize(length + 1);
  }
}

OpenedFolder Win32FileTree::OpenFolderForRemoval(const std::u16string& path) {
  const std::optional<std::wstring> win32 = FilePath(path);
  if (!win32) return {};
  OpenedFolder folder = OpenFolder([&](ACCESS_MASK access, DWORD share) -> HANDLE {
    const HANDLE handle = CreateFileW(
        win32->c_str(), access, share, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  });
  if (folder.handle == kNoFile) return {};
  const HANDLE handle = AsHandle(folder.handle);
  // Wine opens what a link leads to even when asked for the link itself;
  // its path lookup still shows the link for what it is. What was opened
  // then lies elsewhere, and is left alone, with the link.
  const DWORD byPath = GetFileAttributesW(win32->c_str());
  if (byPath != INVALID_FILE_ATTRIBUTES && (byPath & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !(folder.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(handle);
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return {};
  }
  Remember(folder.handle, std::make_shared<const FolderName>(FolderName{
                              nullptr, ObjectNameOf(handle, nameBuffer_),
                              HasDotLookAlikeOnTheWay(handle)}));
  return folder;
}

void Win32FileTree::Remember(FileHandle folder, std::shared_ptr<const FolderName> name) {
  if (folder == fullNameOf_) fullNameOf_ = kNoFile;
  folderNames_[folder] = std::move(name);
}

const Win32FileTree::WholeName& Win32FileTree::FullNameOf(FileHandle folder) {
  if (folder == fullNameOf_) return fullName_;
  fullNameOf_ = folder;
  fullName_.exact.clear();
  fullName_.dotDropped.clear();
  const auto found = folderNames_.find(folder);
  if (found == folderNames_.end()) return fullName_;
  std::vector<const FolderName*> chain;
  for (const FolderName* at = found->second.get(); at; at = at->above.get()) chain.push_back(at);
  if (chain.back()->part.empty()) return fullName_;  // the top's name is not known
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    const std::wstring& part = (*at)->part;
    if (at == chain.rbegin()) {
      fullName_.exact = fullName_.dotDropped = part;
      continue;
    }
    for (std::wstring* name : {&fullName_.exact, &fullName_.dotDropped})
      if (name->empty() || name->back() != L'\\') *name += L'\\';
    fullName_.exact += part;
    fullName_.dotDropped.append(part, 0, part.back() == L'.' ? part.size() - 1 : part.size());
  }
  return fullName_;
}

bool Win32FileTree::IsOpenedEntry(FileHandle parent, const std::u16string& name, HANDLE opened) {
  const auto above = folderNames_.find(parent);
  if (above == folderNames_.end() || above->second->lookAlike) return false;
  const WholeName& folder = FullNameOf(parent);
  return IsEntryOf(ObjectNameOf(opened, nameBuffer_), folder.exact, folder.dotDropped, name);
}

OpenedFolder Win32FileTree::OpenFolderEntry(FileHandle parent,
                                            const std::u16string& name) {
  const auto above = folderNames_.find(parent);
  if (above == folderNames_.end()) return {};
  const OpenedFolder folder = OpenFolder([&](ACCESS_MASK access, DWORD share) {
    return OpenRelative(AsHandle(parent), name, access, share);
  });
  if (folder.handle == kNoFile) return {};
  // Wine follows a link whatever it is asked; what it opened then lies
  // elsewhere, and is left alone.
  if (!IsOpenedEntry(parent, name, AsHandle(folder.handle))) {
    CloseHandle(AsHandle(folder.handle));
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return {};
  }
  // Named by its listed name: Wine drops dots and spaces at the end of a
  // name, and keeps them in the names of what lies inside (but one dot).
  auto record = std::make_shared<const FolderName>(
      FolderName{above->second, Wide(name), above->second->lookAlike});
  Remember(folder.handle, std::move(record));
  return folder;
}

std::u16string Win32FileTree::RealPathOf(FileHandle folder) {
  return FinalPathOf(AsHandle(folder));
}

namespace {

// Whether a listed entry passes the mask the way Dir lets it: plain and
// read-only files always, hidden, system and folders only when asked for.
bool PassesMask(DWORD attributes, std::uint32_t mask) {
  const DWORD restricted =
      attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                    FILE_ATTRIBUTE_DIRECTORY);
  return (restricted & ~static_cast<DWORD>(mask)) == 0;
}

}  // namespace

FolderListing Win32FileTree::ListFolderEntries(FileHandle folder, std::uint32_t attributeMask) {
  std::vector<FolderEntry> entries;
  // Entries are aligned on 8 bytes; a buffer of 64 KB holds some hundreds.
  std::vector<ULONGLONG> buffer(64 * 1024 / sizeof(ULONGLONG));
  const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG));
  // A handle keeps its place in the listing: without the restart, a second
  // listing of the same open folder would go on from the end of the first
  // and find nothing, which passes for an empty folder.
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (readDirectory_(AsHandle(folder), kind, buffer.data(), bytes)) {
    kind = FileIdBothDirectoryInfo;
    const auto* at = reinterpret_cast<const BYTE*>(buffer.data());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      if (PassesMask(info->FileAttributes, attributeMask)) {
        const auto* name = reinterpret_cast<const char16_t*>(info->FileName);
        entries.push_back({std::u16string(name, info->FileNameLength / sizeof(wchar_t)),
                           info->FileAttributes});
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  // The listing ends with "no more files"; one that fails before then is
  // dropped whole, never taken for all there is.
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  return entries;
}

bool Win32FileTree::RemoveFile(FileHandle parent, const std::u16string& name) {
  if (!folderNames_.count(parent)) return false;
  HANDLE handle = OpenRelative(AsHandle(parent), name, kFileAccess, kAnyShare);
  // Attribute access is only needed to clear a read-only bit; some files
  // grant delete without it.
  if (!handle && GetLastError() == ERROR_ACCESS_DENIED)
    handle = OpenRelative(AsHandle(parent), name, kFileAccess & ~FILE_WRITE_ATTRIBUTES,
                          kAnyShare);
  if (!handle) return false;
  // Wine follows a link whatever it is asked, and lists a link to a file as
  // a plain file: deleting through the handle would delete what it leads to.
  const bool itself = IsOpenedEntry(parent, name, handle);
  const bool deleted = itself && DeleteByHandle(handle);
  CloseHandle(handle);
  return deleted;
}

bool Win32FileTree::RemoveFolder(FileHandle folder) {
  return notEmptyRetry_.Run([&] { return DeleteByHandle(AsHandle(folder)); });
}

void Win32FileTree::CloseFolder(FileHandle folder) {
  if (folder == kNoFile) return;
  folderNames_.erase(folder);
  // A handle's value may come back for another folder.
  if (folder == fullNameOf_) fullNameOf_ = kNoFile;
  CloseHandle(AsHandle(folder));
}

AttributesLookup Win32FileTree::ReadAttributes(const std::u16string& path) {
  const std::optional<std::wstring> win32 = FilePath(path);
  if (!win32 || NamesADevice(*win32)) return {Presence::kAbsent, 0};
  const DWORD attributes = GetFileAttributesW(win32->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {PresenceAfterFailure(), 0};
  return {Presence::kThere, attributes};
}

FolderLookup Win32FileTree::ResolveFolder(const std::u16string& path) {
  const std::optional<std::wstring> win32 = FilePath(path);
  if (!win32 || NamesADevice(*win32)) return {Presence::kAbsent, u""};
  const HANDLE handle = CreateFileW(
      win32->c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {PresenceAfterFailure(), u""};
  FolderLookup found;
  FILE_BASIC_INFO info;
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) {
    if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      found.presence = Presence::kAbsent;  // a file is no folder
    } else {
      // An existing folder whose real path cannot be read stays unknown.
      found.real = FinalPathOf(handle);
      if (!found.real.empty()) found.presence = Presence::kThere;
    }
  }
  CloseHandle(handle);
  return found;
}

}  // namespace kestrelvin
