// The storage half of Win32Platform: the settings store, the registry entry
// points, text conversion and the known folders.
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/Win32Platform.h"

namespace kestrelvin {

namespace {

const wchar_t kSettingsRoot[] = L"Software\\VB and VBA Program Settings";

// The calls below take NUL-terminated strings, so text with a NUL inside would be cut there:
// "App\0x" would name the key "App". Callers test for it before converting.
bool HasNul(const std::u16string& text) {
  return text.find(u'\0') != std::u16string::npos;
}

// The core numbers the root keys as 32-bit values; HKEY_* are those values
// sign-extended, which differs from a plain cast on 64-bit builds.
HKEY ToHkey(RegKey key) {
  // For example 0x80000001 turns negative as a LONG and widens to 0xFFFFFFFF80000001 on a 64-bit
  // build. The step through LONG is what carries the sign up.
  if (key >= 0x80000000u && key <= 0x800000FFu)
    return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(
        static_cast<LONG>(static_cast<DWORD>(key))));
  // Anything else is taken for a handle that RegOpenKeyExA stored in a RegKey, and goes back
  // unchanged.
  return reinterpret_cast<HKEY>(key);
}

// Compares ordinally and without regard to case, independent of the user's locale. Only the
// spelling counts: the same folder with a trailing backslash is a different path here.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring EnvironmentVariable(const wchar_t* name) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // The result has two meanings: on success the length without the NUL, and for a short buffer
    // the size needed with it. So a value of 260 characters does not fit the first buffer, reports
    // 261 and succeeds on the second turn.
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
    // Set afresh on each turn, because the call overwrites it with the byte count.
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
  // Only REG_SZ counts as a setting; a REG_EXPAND_SZ or a number under the same name gives the
  // default.
  if (status != ERROR_SUCCESS || type != REG_SZ) return defaultValue;

  // A stored string may lack its NUL or carry several, so the length comes from the byte count and
  // trailing NULs are dropped afterwards. "ab" stored with its NUL is 6 bytes, 3 units, then 2; an
  // odd last byte is ignored.
  std::u16string text(buffer.size() / sizeof(char16_t), u'\0');
  if (!text.empty())
    std::memcpy(&text[0], buffer.data(), text.size() * sizeof(char16_t));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  // A value that is present but empty returns empty text, not the default.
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
  // Takes the key with all its values and sub-keys. False also covers a key that was not there,
  // and after a failure part of the tree may already be gone.
  const LSTATUS status = RegDeleteTreeW(root, Wide(appName).c_str());
  ::RegCloseKey(root);
  return status == ERROR_SUCCESS;
}

// Tells whether the key can be opened, so a key without any values counts as existing and one that
// denies KEY_QUERY_VALUE does not.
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
  // On failure `result` keeps its old value. On success the caller owns the handle and must pass
  // it to RegCloseKey.
  if (status == ERROR_SUCCESS) result = reinterpret_cast<RegKey>(handle);
  return status;
}

std::int32_t Win32Platform::RegQueryValueExA(RegKey key,
                                             const std::string& valueName,
                                             std::uint32_t& type,
                                             std::uint8_t* data,
                                             std::uint32_t& size) {
  DWORD valueType = 0;
  // `size` goes in as the room in `data` and comes out as the value's byte count. The copies are
  // needed because DWORD and uint32_t are different types on Windows, so a reference to one cannot
  // bind to the other.
  DWORD byteCount = size;
  const LSTATUS status =
      ::RegQueryValueExA(ToHkey(key), valueName.c_str(), nullptr, &valueType,
                         data, &byteCount);
  // Written back on failure too: after ERROR_MORE_DATA the caller needs the size to try again.
  type = valueType;
  size = byteCount;
  return status;
}

std::int32_t Win32Platform::RegCloseKey(RegKey key) {
  return ::RegCloseKey(ToHkey(key));
}

// Removes one key with its values; a key that still has sub-keys is refused, so callers must
// delete from the bottom up.
std::int32_t Win32Platform::RegDeleteKeyA(RegKey key, const std::string& subKey) {
  // For a 32-bit process this is exactly RegDeleteKeyA; see above.
  return ::RegDeleteKeyExA(ToHkey(key), subKey.c_str(), KEY_WOW64_32KEY, 0);
}

// Runs the conversion twice, first for the length and then for the bytes. A character the code
// page lacks is replaced, so text may not survive the way back through FromAnsi.
std::string Win32Platform::ToAnsi(const std::u16string& text) {
  if (text.empty()) return "";
  const std::wstring wide = Wide(text);
  // Passing the length instead of -1 keeps the NUL out of the count and lets NULs inside the text
  // through.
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

// As RegQueryValueExA, but text values arrive as UTF-16; `size` still counts bytes, not
// characters.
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
  // A first guess only; a longer result reports the size it needs and gets another turn.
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

// Gathers the folders in a fixed order and returns each path once, in its first spelling. A folder
// the system cannot name is left out rather than reported.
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
    // C:\Users\me is cut at 8 and gives C:\Users.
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
    // Several entries can name one folder, such as CSIDL_SYSTEM and CSIDL_SYSTEMX86 on 32-bit
    // Windows.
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
