// The storage half of Win32Platform: the settings store, the registry entry
// points, text conversion and the file system.
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ExtendedPath.h"
#include "platform/win/Win32Platform.h"

namespace kestrelvin {

namespace {

const wchar_t kSettingsRoot[] = L"Software\\VB and VBA Program Settings";

std::u16string Utf16(const std::wstring& s) {
  return std::u16string(s.begin(), s.end());
}

bool HasNul(const std::u16string& text) {
  return text.find(u'\0') != std::u16string::npos;
}

// The core numbers the root keys as 32-bit values; HKEY_* are those values
// sign-extended, which differs from a plain cast on 64-bit builds.
HKEY ToHkey(RegKey key) {
  if (key >= 0x80000000u && key <= 0x800000FFu)
    return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(
        static_cast<LONG>(static_cast<DWORD>(key))));
  return reinterpret_cast<HKEY>(key);
}

// The path to hand to a wide file call; empty when there is none.
std::optional<std::wstring> FilePath(const std::u16string& path) {
  const std::optional<std::u16string> win32 = ToWin32Path(path);
  if (!win32) return std::nullopt;
  return Wide(*win32);
}

// Whether a listed entry passes the mask the way Dir lets it: plain and
// read-only files always, hidden, system and folders only when asked for.
bool PassesMask(DWORD attributes, std::uint32_t mask) {
  const DWORD restricted =
      attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                    FILE_ATTRIBUTE_DIRECTORY);
  return (restricted & ~static_cast<DWORD>(mask)) == 0;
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

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring EnvironmentVariable(const wchar_t* name) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(
        name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return L"";
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length);
  }
}

}  // namespace

// ---- Per-user settings store ---------------------------------------------

std::u16string Win32Platform::ReadSetting(const std::u16string& appName,
                                          const std::u16string& section,
                                          const std::u16string& key,
                                          const std::u16string& defaultValue) {
  if (HasNul(appName) || HasNul(section) || HasNul(key)) return defaultValue;
  const std::wstring keyPath =
      std::wstring(kSettingsRoot) + L"\\" + Wide(appName) + L"\\" + Wide(section);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_QUERY_VALUE,
                    &handle) != ERROR_SUCCESS)
    return defaultValue;

  const std::wstring valueName = Wide(key);
  std::vector<BYTE> buffer(256);
  DWORD type = 0;
  LSTATUS status;
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    status = ::RegQueryValueExW(handle, valueName.c_str(), nullptr, &type,
                              buffer.data(), &size);
    if (status == ERROR_MORE_DATA) {
      // The value may have grown since; ask again with room for what it says.
      buffer.resize(std::max<std::size_t>(size, buffer.size() * 2));
      continue;
    }
    buffer.resize(status == ERROR_SUCCESS ? size : 0);
    break;
  }
  ::RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ) return defaultValue;

  std::u16string text(buffer.size() / sizeof(char16_t), u'\0');
  if (!text.empty())
    std::memcpy(&text[0], buffer.data(), text.size() * sizeof(char16_t));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

bool Win32Platform::DeleteAllSettings(const std::u16string& appName) {
  // An empty name would make RegDeleteTreeW empty the whole settings root.
  if (appName.empty() || HasNul(appName)) return false;
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsRoot, 0,
                    KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE |
                        DELETE,
                    &root) != ERROR_SUCCESS)
    return false;
  const LSTATUS status = RegDeleteTreeW(root, Wide(appName).c_str());
  ::RegCloseKey(root);
  return status == ERROR_SUCCESS;
}

bool Win32Platform::SettingsExist(const std::u16string& appName) {
  if (appName.empty() || HasNul(appName)) return false;
  const std::wstring keyPath = std::wstring(kSettingsRoot) + L"\\" + Wide(appName);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_QUERY_VALUE,
                    &handle) != ERROR_SUCCESS)
    return false;
  ::RegCloseKey(handle);
  return true;
}

std::u16string Win32Platform::DescribeSettingsLocation(
    const std::u16string& appName) {
  return u"HKEY_CURRENT_USER\\" + Utf16(kSettingsRoot) + u"\\" + appName;
}

// ---- Registry --------------------------------------------------------------
//
// The product's setup is 32-bit, so its keys live in the 32-bit view. This
// program is 32-bit too and gets that view anyway; naming it explicitly
// keeps a 64-bit build of the same sources on the same keys.

std::int32_t Win32Platform::RegOpenKeyExA(RegKey key, const std::string& subKey,
                                          std::uint32_t options,
                                          std::uint32_t access, RegKey& result) {
  HKEY handle = nullptr;
  const LSTATUS status = ::RegOpenKeyExA(ToHkey(key), subKey.c_str(), options,
                                         access | KEY_WOW64_32KEY, &handle);
  if (status == ERROR_SUCCESS) result = reinterpret_cast<RegKey>(handle);
  return status;
}

std::int32_t Win32Platform::RegQueryValueExA(RegKey key,
                                             const std::string& valueName,
                                             std::uint32_t& type,
                                             std::uint8_t* data,
                                             std::uint32_t& size) {
  DWORD valueType = 0;
  DWORD byteCount = size;
  const LSTATUS status =
      ::RegQueryValueExA(ToHkey(key), valueName.c_str(), nullptr, &valueType,
                         data, &byteCount);
  type = valueType;
  size = byteCount;
  return status;
}

std::int32_t Win32Platform::RegCloseKey(RegKey key) {
  return ::RegCloseKey(ToHkey(key));
}

std::int32_t Win32Platform::RegDeleteKeyA(RegKey key, const std::string& subKey) {
  // For a 32-bit process this is exactly RegDeleteKeyA; see above.
  return ::RegDeleteKeyExA(ToHkey(key), subKey.c_str(), KEY_WOW64_32KEY, 0);
}

std::string Win32Platform::ToAnsi(const std::u16string& text) {
  if (text.empty()) return "";
  const std::wstring wide = Wide(text);
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(),
                                         static_cast<int>(wide.size()), nullptr,
                                         0, nullptr, nullptr);
  if (length <= 0) return "";
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                      &out[0], length, nullptr, nullptr);
  return out;
}

std::u16string Win32Platform::FromAnsi(const std::string& text) {
  if (text.empty()) return u"";
  const int length = MultiByteToWideChar(
      CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return u"";
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                      &out[0], length);
  return Utf16(out);
}

std::int32_t Win32Platform::RegQueryValueExW(RegKey key,
                                             const std::u16string& valueName,
                                             std::uint32_t& type,
                                             std::uint8_t* data,
                                             std::uint32_t& size) {
  DWORD valueType = 0;
  DWORD byteCount = size;
  const LSTATUS status =
      ::RegQueryValueExW(ToHkey(key), Wide(valueName).c_str(), nullptr, &valueType,
                         data, &byteCount);
  type = valueType;
  size = byteCount;
  return status;
}

std::u16string Win32Platform::ExpandEnvironmentText(const std::u16string& text) {
  if (text.empty() || HasNul(text)) return u"";
  const std::wstring in = Wide(text);
  std::vector<wchar_t> buffer(in.size() + MAX_PATH);
  for (;;) {
    const DWORD length = ExpandEnvironmentStringsW(in.c_str(), buffer.data(),
                                                   static_cast<DWORD>(buffer.size()));
    if (length == 0) return u"";
    // The length counts the terminating NUL.
    if (length <= buffer.size()) return Utf16(std::wstring(buffer.data(), length - 1));
    buffer.resize(length);
  }
}

// ---- File system -------------------------------------------------------------
//
// A removal lists a folder, then at once asks for the attributes of every
// entry the listing returned, resets them and deletes the file. The listing
// has already read those attributes, so they are kept, by folder and name,
// and the first question about each entry is answered from there without
// another call; a second question, or one after the entry was written to,
// goes to the file system. An entry is dropped when it is read, written or
// removed, a folder's entries when the folder is removed, and a new listing
// drops those of every folder that does not hold the new one: what is kept
// is at most the listings of the folders on one path, one per level.
//
// A file whose read-only, hidden and system bits are already what a reset
// asks for needs no SetFileAttributesW. Should the file have changed since
// it was read and refuse to go, RemoveFile makes the skipped reset after all
// and tries again, so the outcome is the same as with the call made. The
// archive bit is left alone by such a skipped reset: it says nothing about
// whether a file can be changed or removed.

namespace {

// The bits a reset compares: those the core reads and sets.
constexpr DWORD kResetBits =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Where the folder part of a path or listing pattern ends: just after its
// last separator; 0 when it has none.
std::size_t FolderPartLength(const std::u16string& path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? 0 : cut + 1;
}

bool StartsWith(const std::u16string& text, const std::u16string& start) {
  return text.compare(0, start.size(), start) == 0;
}

}  // namespace

void Win32Platform::CloseListing() {
  if (findHandle_ != INVALID_HANDLE_VALUE) FindClose(findHandle_);
  findHandle_ = INVALID_HANDLE_VALUE;
}

void Win32Platform::KeepListed(const WIN32_FIND_DATAW& found) {
  // Folders are asked about afresh: whether one is a link is decided right
  // before the removal descends into it, not from a listing made earlier.
  if (!findFolder_.empty() && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    listedAttributes_[findFolder_][Utf16(found.cFileName)] = found.dwFileAttributes;
}

std::u16string Win32Platform::ListFolderEntries(const std::u16string& pattern,
                                                std::uint32_t attributeMask) {
  CloseListing();
  // Only the folders that hold this one may still be asked about.
  findFolder_ = pattern.substr(0, FolderPartLength(pattern));
  for (auto it = listedAttributes_.begin(); it != listedAttributes_.end();)
    it = StartsWith(findFolder_, it->first) && findFolder_ != it->first
             ? std::next(it)
             : listedAttributes_.erase(it);

  const std::optional<std::wstring> path = FilePath(pattern);
  if (!path) return u"";
  WIN32_FIND_DATAW found;
  findHandle_ = FindFirstFileExW(path->c_str(), FindExInfoBasic, &found,
                                 FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (findHandle_ == INVALID_HANDLE_VALUE) return u"";
  findMask_ = attributeMask;
  if (PassesMask(found.dwFileAttributes, findMask_)) {
    KeepListed(found);
    return Utf16(found.cFileName);
  }
  return NextFolderEntry();
}

std::u16string Win32Platform::NextFolderEntry() {
  if (findHandle_ == INVALID_HANDLE_VALUE) return u"";
  WIN32_FIND_DATAW found;
  while (FindNextFileW(findHandle_, &found)) {
    if (PassesMask(found.dwFileAttributes, findMask_)) {
      KeepListed(found);
      return Utf16(found.cFileName);
    }
  }
  CloseListing();
  return u"";
}

std::optional<std::uint32_t> Win32Platform::TakeListed(const std::u16string& path) {
  const std::size_t cut = FolderPartLength(path);
  const auto folder = listedAttributes_.find(path.substr(0, cut));
  if (folder == listedAttributes_.end()) return std::nullopt;
  const auto entry = folder->second.find(path.substr(cut));
  if (entry == folder->second.end()) return std::nullopt;
  const std::uint32_t attributes = entry->second;
  folder->second.erase(entry);
  return attributes;
}

void Win32Platform::ForgetListed(const std::u16string& path) {
  TakeListed(path);
  if (lastReadPath_ == path) lastReadPath_.clear();
}

std::optional<std::uint32_t> Win32Platform::ReadAttributes(
    const std::u16string& path) {
  std::optional<std::uint32_t> attributes = TakeListed(path);
  if (!attributes) {
    lastReadPath_.clear();
    const std::optional<std::wstring> win32 = FilePath(path);
    if (!win32) return std::nullopt;
    const DWORD read = GetFileAttributesW(win32->c_str());
    if (read == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    attributes = read;
  }
  lastReadPath_ = path;
  lastReadAttributes_ = *attributes;
  return attributes;
}

bool Win32Platform::WriteAttributes(const std::u16string& path,
                                    std::uint32_t bits) {
  const bool known = !lastReadPath_.empty() && lastReadPath_ == path;
  const DWORD before = lastReadAttributes_;
  ForgetListed(path);
  skippedResetPath_.clear();
  const std::optional<std::wstring> win32 = FilePath(path);
  if (!win32) return false;
  if (known && !(before & FILE_ATTRIBUTE_DIRECTORY) && (bits & ~kResetBits) == 0 &&
      (before & kResetBits) == bits) {
    skippedResetPath_ = path;
    skippedResetBits_ = bits;
    return true;
  }
  return SetFileAttributesW(win32->c_str(), bits);
}

bool Win32Platform::RemoveFile(const std::u16string& path) {
  ForgetListed(path);
  const bool resetSkipped = !skippedResetPath_.empty() && skippedResetPath_ == path;
  skippedResetPath_.clear();
  const std::optional<std::wstring> win32 = FilePath(path);
  if (!win32) return false;
  if (DeleteFileW(win32->c_str())) return true;
  if (!resetSkipped || GetLastError() != ERROR_ACCESS_DENIED) return false;
  // Changed since it was read: make the reset after all.
  return SetFileAttributesW(win32->c_str(), skippedResetBits_) &&
         DeleteFileW(win32->c_str());
}

bool Win32Platform::RemoveFolder(const std::u16string& path) {
  ForgetListed(path);
  // What was listed inside is gone with it, or no longer of interest.
  const std::u16string inside = path + u"\\";
  auto first = listedAttributes_.lower_bound(inside);
  auto last = first;
  while (last != listedAttributes_.end() && StartsWith(last->first, inside)) ++last;
  listedAttributes_.erase(first, last);
  const std::optional<std::wstring> win32 = FilePath(path);
  return win32 && RemoveDirectoryW(win32->c_str());
}

std::u16string Win32Platform::ResolveFolder(const std::u16string& path) {
  const std::optional<std::wstring> win32 = FilePath(path);
  if (!win32 || win32->empty()) return u"";
  const HANDLE handle = CreateFileW(
      win32->c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return u"";

  std::wstring resolved;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      const DWORD length = GetFinalPathNameByHandleW(
          handle, buffer.data(), static_cast<DWORD>(buffer.size()),
          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (length == 0) break;
      if (length < buffer.size()) {
        resolved = PlainPath(std::wstring(buffer.data(), length));
        break;
      }
      buffer.resize(length + 1);
    }
  }
  CloseHandle(handle);
  return Utf16(resolved);
}

std::vector<std::u16string> Win32Platform::SystemFolders() {
  static const int kFolders[] = {
      CSIDL_WINDOWS,           CSIDL_SYSTEM,
      CSIDL_SYSTEMX86,         CSIDL_PROGRAM_FILES,
      CSIDL_PROGRAM_FILESX86,  CSIDL_PROGRAM_FILES_COMMON,
      CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_COMMON_APPDATA,
      CSIDL_PROFILE,           CSIDL_PERSONAL,
      CSIDL_DESKTOPDIRECTORY,  CSIDL_APPDATA,
      CSIDL_LOCAL_APPDATA,     CSIDL_STARTMENU,
      CSIDL_PROGRAMS,          CSIDL_COMMON_STARTMENU,
      CSIDL_COMMON_PROGRAMS,   CSIDL_COMMON_DESKTOPDIRECTORY,
      CSIDL_COMMON_DOCUMENTS,
  };

  std::vector<std::wstring> folders;
  for (const int csidl : kFolders) {
    wchar_t buffer[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT,
                                   buffer)))
      folders.push_back(PlainPath(buffer));
  }
  // The 64-bit view's folders, which a 32-bit process is not told about.
  folders.push_back(PlainPath(EnvironmentVariable(L"ProgramW6432")));
  folders.push_back(PlainPath(EnvironmentVariable(L"CommonProgramW6432")));

  // The profiles root holds every user's profile.
  wchar_t profile[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr,
                                 SHGFP_TYPE_CURRENT, profile))) {
    const std::wstring own = PlainPath(profile);
    const std::size_t cut = own.find_last_of(L'\\');
    if (cut != std::wstring::npos && cut > 0) {
      std::wstring parent = own.substr(0, cut);
      if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
      folders.push_back(parent);
    }
  }

  std::vector<std::u16string> out;
  std::vector<std::wstring> seen;
  for (const std::wstring& folder : folders) {
    if (folder.empty()) continue;
    const bool duplicate =
        std::any_of(seen.begin(), seen.end(),
                    [&](const std::wstring& s) { return SamePath(s, folder); });
    if (duplicate) continue;
    seen.push_back(folder);
    out.push_back(Utf16(folder));
  }
  return out;
}

}  // namespace kestrelvin
