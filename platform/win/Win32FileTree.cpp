// FileTree on Win32: folders opened once, listed through their handles, and
// every entry below them opened and deleted relative to its parent's handle,
// as itself.
#include <winternl.h>

#include <algorithm>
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

// `name` with the dots and spaces that end each of its parts dropped, and
// the parts left empty then.
std::wstring WithoutTrailingDotsAndSpaces(const std::wstring& name) {
  std::wstring out;
  out.reserve(name.size());
  std::size_t kept = 0;  // of `out`, up to the last character that stays
  for (const wchar_t c : name) {
    if (c == L'\\') {
      out.resize(kept);
      if (!out.empty() && out.back() == L'\\') continue;
    }
    out.push_back(c);
    if (c != L'.' && c != L' ') kept = out.size();
  }
  out.resize(kept);
  return out;
}

// True when `entry`, the name the system gives what was opened as the entry
// `name` of the folder it names `folder`, is that entry: the folder's name,
// a backslash and `name`. Wine drops dots and spaces that end a part of a
// name (not always all of them, and a part of dots alone may go whole);
// compared without them, the name still names nothing but an entry of that
// folder, of a folder of dots alone inside it, or of a namesake of it that
// differs only in those dots and spaces.
bool IsEntryOf(const std::wstring& entry, const std::wstring& folder,
               const std::u16string& name) {
  if (folder.empty() || entry.empty()) return false;
  const std::wstring separator = folder.back() == L'\\' ? L"" : L"\\";
  const std::size_t cut = folder.size() + separator.size();
  if (entry.size() == cut + name.size() && entry.compare(0, folder.size(), folder) == 0 &&
      entry.compare(folder.size(), separator.size(), separator) == 0 &&
      std::equal(name.begin(), name.end(), entry.begin() + static_cast<std::ptrdiff_t>(cut)))
    return true;
  return WithoutTrailingDotsAndSpaces(entry) ==
         WithoutTrailingDotsAndSpaces(folder + L"\\" + Wide(name));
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
  // Wine follows a link even when asked to open it as itself; its path
  // lookup still shows the link for what it is.
  const DWORD byPath = GetFileAttributesW(win32->c_str());
  if (folder.handle != kNoFile && byPath != INVALID_FILE_ATTRIBUTES)
    folder.attributes |= byPath & FILE_ATTRIBUTE_REPARSE_POINT;
  if (folder.handle != kNoFile)
    Remember(folder.handle, std::make_shared<const FolderName>(FolderName{
                                nullptr, ObjectNameOf(AsHandle(folder.handle), nameBuffer_)}));
  return folder;
}

void Win32FileTree::Remember(FileHandle folder, std::shared_ptr<const FolderName> name) {
  if (folder == fullNameOf_) fullNameOf_ = kNoFile;
  folderNames_[folder] = std::move(name);
}

const std::wstring& Win32FileTree::FullNameOf(FileHandle folder) {
  if (folder == fullNameOf_) return fullName_;
  fullNameOf_ = folder;
  fullName_.clear();
  const auto found = folderNames_.find(folder);
  if (found == folderNames_.end()) return fullName_;
  std::vector<const FolderName*> chain;
  for (const FolderName* at = found->second.get(); at; at = at->above.get()) chain.push_back(at);
  if (chain.back()->part.empty()) return fullName_;  // the top's name is not known
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (at != chain.rbegin() && (fullName_.empty() || fullName_.back() != L'\\'))
      fullName_ += L'\\';
    fullName_ += (*at)->part;
  }
  return fullName_;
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
  if (!IsEntryOf(ObjectNameOf(AsHandle(folder.handle), nameBuffer_), FullNameOf(parent), name)) {
    CloseHandle(AsHandle(folder.handle));
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return {};
  }
  // Named by its listed name: Wine drops dots and spaces at the end of a
  // name, and keeps them in the names of what lies inside.
  auto record = std::make_shared<const FolderName>(FolderName{above->second, Wide(name)});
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

std::vector<FolderEntry> Win32FileTree::ListFolderEntries(FileHandle folder,
                                                          std::uint32_t attributeMask) {
  std::vector<FolderEntry> entries;
  // Entries are aligned on 8 bytes; a buffer of 64 KB holds some hundreds.
  std::vector<ULONGLONG> buffer(64 * 1024 / sizeof(ULONGLONG));
  const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG));
  // A handle keeps its place in the listing: without the restart, a second
  // listing of the same open folder would go on from the end of the first
  // and find nothing, which passes for an empty folder.
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(AsHandle(folder), kind, buffer.data(), bytes)) {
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
  if (GetLastError() != ERROR_NO_MORE_FILES) return {};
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
  const bool itself = IsEntryOf(ObjectNameOf(handle, nameBuffer_), FullNameOf(parent), name);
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
