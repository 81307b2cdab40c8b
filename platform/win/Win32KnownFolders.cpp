// The machine's own folders that the uninstaller must never remove, and the
// profiles of its accounts.
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "platform/win/Win32Platform.h"

namespace kestrelvin {

namespace {

// The profile list is the system's: it lives in the native view, which a
// 32-bit process reaches only by naming it.
const wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

std::u16string WithoutTrailingSeparator(std::u16string folder) {
  while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  return folder;
}

std::u16string KnownFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return u"";
  return WithoutTrailingSeparator(Utf16(buffer));
}

std::u16string EnvironmentFolder(const wchar_t* name) {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? u"" : WithoutTrailingSeparator(Utf16(buffer));
}

// A text value of an open key, REG_EXPAND_SZ expanded; "" when there is none.
std::u16string ReadFolderValue(HKEY key, const wchar_t* name, Win32Platform& platform) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return u"";
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
      ERROR_SUCCESS)
    return u"";
  std::u16string text = Utf16(buffer.data());  // up to the first NUL
  if (type == REG_EXPAND_SZ) text = platform.ExpandEnvironmentText(text);
  return WithoutTrailingSeparator(text);
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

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

  std::vector<std::u16string> folders;
  for (const int csidl : kFolders) folders.push_back(KnownFolder(csidl));
  // The 64-bit view's folders, which a 32-bit process is not told about.
  folders.push_back(EnvironmentFolder(L"ProgramW6432"));
  folders.push_back(EnvironmentFolder(L"CommonProgramW6432"));

  // The profiles root holds every user's profile.
  const std::u16string own = KnownFolder(CSIDL_PROFILE);
  const std::size_t cut = own.find_last_of(u'\\');
  if (cut != std::u16string::npos && cut > 0)
    folders.push_back(WithoutTrailingSeparator(own.substr(0, cut == 2 ? 3 : cut)));

  std::vector<std::u16string> out;
  for (const std::u16string& folder : folders) {
    if (folder.empty()) continue;
    const bool duplicate = std::any_of(out.begin(), out.end(), [&](const std::u16string& s) {
      return SamePath(Wide(s), Wide(folder));
    });
    if (!duplicate) out.push_back(folder);
  }
  return out;
}

std::vector<std::u16string> Win32Platform::SystemTrees() {
  const std::u16string windows = KnownFolder(CSIDL_WINDOWS);
  if (windows.empty()) return {};
  return {windows};
}

std::u16string Win32Platform::UserProfileFolder() { return KnownFolder(CSIDL_PROFILE); }

std::vector<std::u16string> Win32Platform::ProfileFolders() {
  std::vector<std::u16string> out;
  std::u16string root;
  HKEY list = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileList, 0,
                    KEY_READ | KEY_WOW64_64KEY, &list) == ERROR_SUCCESS) {
    root = ReadFolderValue(list, L"ProfilesDirectory", *this);
    for (const wchar_t* shared : {L"Default", L"Public", L"AllUsersProfile"}) {
      const std::u16string folder = ReadFolderValue(list, shared, *this);
      if (!folder.empty()) out.push_back(folder);
    }
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
      DWORD length = 256;
      const LSTATUS status =
          RegEnumKeyExW(list, index, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_MORE_DATA) continue;  // no SID is that long
      if (status != ERROR_SUCCESS) break;
      HKEY profile = nullptr;
      if (RegOpenKeyExW(list, name, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &profile) !=
          ERROR_SUCCESS)
        continue;
      const std::u16string folder = ReadFolderValue(profile, L"ProfileImagePath", *this);
      ::RegCloseKey(profile);
      if (!folder.empty()) out.push_back(folder);
    }
    ::RegCloseKey(list);
  }
  // Without a recorded profiles root, the one that holds the user's own.
  if (root.empty()) {
    const std::u16string own = UserProfileFolder();
    const std::size_t cut = own.find_last_of(u'\\');
    if (cut != std::u16string::npos && cut > 2) root = own.substr(0, cut);
  }
  if (root.empty()) return out;

  // Every folder there is some account's profile, or Windows' own. Links
  // are left out: they are no profile, and lead where the other rules look.
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileExW((Wide(root) + L"\\*").c_str(), FindExInfoBasic, &found,
                                       FindExSearchLimitToDirectories, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && name != L"." && name != L"..")
      out.push_back(root + u"\\" + Utf16(name));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return out;
}

std::vector<std::u16string> Win32Platform::SharedDataFolders() {
  std::vector<std::u16string> out;
  for (const std::u16string& folder :
       {KnownFolder(CSIDL_COMMON_APPDATA), KnownFolder(CSIDL_PROGRAM_FILES_COMMON),
        KnownFolder(CSIDL_PROGRAM_FILES_COMMONX86),
        // The 64-bit view's, which a 32-bit process is not told about.
        EnvironmentFolder(L"CommonProgramW6432")})
    if (!folder.empty()) out.push_back(folder);
  return out;
}

}  // namespace kestrelvin
