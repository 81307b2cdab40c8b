// The machine's own folders that the uninstaller must never remove, and the
// profiles of its accounts.
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "platform/win/Win32MachineFolders.h"
#include "platform/win/WideText.h"

#include <sddl.h>

namespace kestrelvin {

namespace {

// The profile list is the system's: it lives in the native view, which a
// 32-bit process reaches only by naming it.
const wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// Where Windows records Program Files and Common Files, in each view.
const wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

using Variables = std::vector<std::pair<std::u16string, std::u16string>>;

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Each %NAME% of `variables` replaced by its value; others stay as written.
std::u16string ExpandWith(const std::u16string& text, const Variables& variables) {
  std::u16string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find(u'%', at);
    const std::size_t close = open == std::u16string::npos ? open : text.find(u'%', open + 1);
    if (close == std::u16string::npos) break;
    out += text.substr(at, open - at);
    const std::u16string name = text.substr(open + 1, close - open - 1);
    const auto found = std::find_if(variables.begin(), variables.end(),
                                    [&](const auto& v) { return SameName(v.first, name); });
    if (found != variables.end()) {
      out += found->second;
      at = close + 1;
    } else {
      // Its closing % may open the next reference.
      out += u'%' + name;
      at = close;
    }
  }
  return out + text.substr(at);
}

std::u16string WithoutTrailingSeparator(std::u16string folder) {
  while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  return folder;
}

std::u16string KnownFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return u"";
  return WithoutTrailingSeparator(Utf16(buffer));
}

// A text value of an open key as stored, up to its first NUL, and its type;
// "" when there is none.
std::u16string ReadText(HKEY key, const wchar_t* name, DWORD& type) {
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return u"";
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
      ERROR_SUCCESS)
    return u"";
  return Utf16(buffer.data());
}

// A text value of an open key, REG_EXPAND_SZ expanded from the machine's
// own folders; "" when there is none.
std::u16string ReadFolderValue(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  std::u16string text = ReadText(key, name, type);
  if (type == REG_EXPAND_SZ) text = ExpandFromMachineRecord(text);
  return WithoutTrailingSeparator(text);
}

// A text value of a key under HKEY_LOCAL_MACHINE, in the view `view`,
// expanded as ReadFolderValue does; "" when there is none.
std::u16string MachineFolder(const wchar_t* keyPath, const wchar_t* name, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
    return u"";
  const std::u16string folder = ReadFolderValue(key, name);
  ::RegCloseKey(key);
  return folder;
}

// The Windows folder as the system itself knows it, not as the process's
// environment says.
std::u16string WindowsFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? u"" : WithoutTrailingSeparator(Utf16(buffer));
}

// The SID of the account this process runs as, from its token, as text.
std::wstring OwnSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  std::wstring out;
  wchar_t* text = nullptr;
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    out = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return out;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::vector<std::u16string> Win32MachineFolders::SystemFolders() {
  static const int kFolders[] = {
      CSIDL_WINDOWS,           CSIDL_SYSTEM,
      CSIDL_SYSTEMX86,         CSIDL_PROGRAM_FILES,
      CSIDL_PROGRAM_FILESX86,  CSIDL_PROGRAM_FILES_COMMON,
      CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_COMMON_APPDATA,
      CSIDL_PROFILE,           CSIDL_COMMON_STARTMENU,
      CSIDL_COMMON_PROGRAMS,   CSIDL_COMMON_DESKTOPDIRECTORY,
      CSIDL_COMMON_DOCUMENTS,
  };

  std::vector<std::u16string> folders;
  for (const int csidl : kFolders) folders.push_back(KnownFolder(csidl));
  // As the machine records them, in both views: a 32-bit process is not
  // told about the 64-bit ones, and the environment that names them is the
  // user's to set.
  folders.push_back(WindowsFolder());
  for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
    for (const wchar_t* name : {L"ProgramFilesDir", L"CommonFilesDir"})
      folders.push_back(MachineFolder(kCurrentVersion, name, view));
  folders.push_back(UserProfileFolder());

  // The profiles root holds every user's profile.
  folders.push_back(MachineFolder(kProfileList, L"ProfilesDirectory", KEY_WOW64_64KEY));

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

std::vector<std::u16string> Win32MachineFolders::UserFolders() {
  // Where the account's User Shell Folders put them: any program of the
  // user's can point them anywhere.
  static const int kFolders[] = {
      CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY, CSIDL_APPDATA,
      CSIDL_LOCAL_APPDATA, CSIDL_STARTMENU, CSIDL_PROGRAMS,
  };
  std::vector<std::u16string> out;
  for (const int csidl : kFolders) {
    const std::u16string folder = KnownFolder(csidl);
    if (!folder.empty()) out.push_back(folder);
  }
  return out;
}

std::vector<std::u16string> Win32MachineFolders::SystemTrees() {
  const std::u16string windows = KnownFolder(CSIDL_WINDOWS);
  if (windows.empty()) return {};
  return {windows};
}

std::u16string Win32MachineFolders::UserProfileFolder() {
  // The system's record of the account, reached through the token's SID:
  // neither the environment nor the user's shell folders can move it.
  const std::wstring sid = OwnSid();
  if (sid.empty()) return u"";
  return MachineFolder((std::wstring(kProfileList) + L"\\" + sid).c_str(), L"ProfileImagePath",
                       KEY_WOW64_64KEY);
}

std::u16string ExpandFromMachineRecord(const std::u16string& text) {
  const std::u16string windows = WindowsFolder();
  Variables variables = {{u"SystemRoot", windows}, {u"windir", windows},
                         {u"SystemDrive", windows.substr(0, 2)}};
  // Read in the order they may refer to one another: the profile list's
  // values are written with %SystemDrive%.
  const auto machine = [&](const wchar_t* key, const wchar_t* name, REGSAM view) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS)
      return std::u16string();
    DWORD type = 0;
    const std::u16string value = WithoutTrailingSeparator(ExpandWith(ReadText(handle, name, type), variables));
    ::RegCloseKey(handle);
    return value;
  };
  // The product's record is written by a 32-bit setup: its %ProgramFiles%
  // is the 32-bit view's, which the native view also names "(x86)"; on a
  // 32-bit system there is one view only.
  const struct {
    const char16_t* variable;
    const wchar_t* key;
    const wchar_t* name;
    REGSAM view;
  } recorded[] = {
      {u"ProgramFiles", kCurrentVersion, L"ProgramFilesDir", KEY_WOW64_32KEY},
      {u"ProgramFiles", kCurrentVersion, L"ProgramFilesDir (x86)", KEY_WOW64_64KEY},
      {u"ProgramFiles", kCurrentVersion, L"ProgramFilesDir", KEY_WOW64_64KEY},
      {u"ProgramFiles(x86)", kCurrentVersion, L"ProgramFilesDir (x86)", KEY_WOW64_64KEY},
      {u"ProgramW6432", kCurrentVersion, L"ProgramFilesDir", KEY_WOW64_64KEY},
      {u"CommonProgramFiles", kCurrentVersion, L"CommonFilesDir", KEY_WOW64_32KEY},
      {u"CommonProgramFiles", kCurrentVersion, L"CommonFilesDir (x86)", KEY_WOW64_64KEY},
      {u"CommonProgramFiles", kCurrentVersion, L"CommonFilesDir", KEY_WOW64_64KEY},
      {u"CommonProgramFiles(x86)", kCurrentVersion, L"CommonFilesDir (x86)", KEY_WOW64_64KEY},
      {u"CommonProgramW6432", kCurrentVersion, L"CommonFilesDir", KEY_WOW64_64KEY},
      {u"ProgramData", kProfileList, L"ProgramData", KEY_WOW64_64KEY},
      {u"ALLUSERSPROFILE", kProfileList, L"ProgramData", KEY_WOW64_64KEY},
      {u"PUBLIC", kProfileList, L"Public", KEY_WOW64_64KEY},
  };
  // The first value found for a variable is its own.
  for (const auto& r : recorded) {
    const bool known = std::any_of(variables.begin(), variables.end(),
                                   [&](const auto& v) { return v.first == r.variable; });
    const std::u16string value = known ? u"" : machine(r.key, r.name, r.view);
    if (!value.empty()) variables.emplace_back(r.variable, value);
  }
  return ExpandWith(text, variables);
}

std::vector<std::u16string> Win32MachineFolders::ProfileFolders() {
  std::vector<std::u16string> out;
  std::u16string root;
  HKEY list = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileList, 0,
                    KEY_READ | KEY_WOW64_64KEY, &list) == ERROR_SUCCESS) {
    root = ReadFolderValue(list, L"ProfilesDirectory");
    for (const wchar_t* shared : {L"Default", L"Public", L"AllUsersProfile"}) {
      const std::u16string folder = ReadFolderValue(list, shared);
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
      const std::u16string folder = ReadFolderValue(profile, L"ProfileImagePath");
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

std::vector<std::u16string> Win32MachineFolders::ProgramFilesFolders() {
  std::vector<std::u16string> out;
  for (const std::u16string& folder :
       {KnownFolder(CSIDL_PROGRAM_FILES), KnownFolder(CSIDL_PROGRAM_FILESX86),
        // The 64-bit view's, which a 32-bit process is not told about.
        MachineFolder(kCurrentVersion, L"ProgramFilesDir", KEY_WOW64_64KEY),
        MachineFolder(kCurrentVersion, L"ProgramFilesDir (x86)", KEY_WOW64_64KEY),
        MachineFolder(kCurrentVersion, L"ProgramFilesDir", KEY_WOW64_32KEY)}) {
    const bool duplicate = std::any_of(out.begin(), out.end(), [&](const std::u16string& s) {
      return SamePath(Wide(s), Wide(folder));
    });
    if (!folder.empty() && !duplicate) out.push_back(folder);
  }
  return out;
}

std::vector<std::u16string> Win32MachineFolders::ComputerNames() {
  std::vector<std::u16string> out;
  for (const COMPUTER_NAME_FORMAT format :
       {ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
    wchar_t buffer[256] = {};
    DWORD size = 256;
    if (!GetComputerNameExW(format, buffer, &size) || buffer[0] == L'\0') continue;
    const std::u16string name = Utf16(buffer);
    if (std::none_of(out.begin(), out.end(),
                     [&](const std::u16string& s) { return SamePath(Wide(s), Wide(name)); }))
      out.push_back(name);
  }
  return out;
}

std::vector<DriveVolume> Win32MachineFolders::DriveVolumes() {
  std::vector<DriveVolume> out;
  const DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(drives & (1u << i))) continue;
    const wchar_t letter = static_cast<wchar_t>(L'A' + i);
    const wchar_t device[] = {letter, L':', L'\0'};
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    // A network drive's volume is the share's: nothing is asked of it.
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_REMOTE || type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) continue;
    DriveVolume volume{static_cast<char16_t>(letter), {}};
    // What the letter stands for in the table of devices, such as
    // \Device\HarddiskVolume3: a look-up, no device is opened.
    wchar_t target[1024] = {};
    if (QueryDosDeviceW(device, target, 1024) != 0 && target[0] != L'\0')
      volume.names.push_back(Utf16(target));
    // The mount manager's name for a fixed disk's volume; removable drives
    // are left to the table above, so that no drive is made to spin up.
    wchar_t name[MAX_PATH] = {};
    if ((type == DRIVE_FIXED || type == DRIVE_RAMDISK) &&
        GetVolumeNameForVolumeMountPointW(root, name, MAX_PATH)) {
      // "\\?\Volume{GUID}\" -> "Volume{GUID}"
      std::u16string text = Utf16(name);
      if (text.size() > 5 && text.compare(0, 4, u"\\\\?\\") == 0) text = text.substr(4);
      while (!text.empty() && text.back() == u'\\') text.pop_back();
      if (!text.empty()) volume.names.push_back(text);
    }
    if (!volume.names.empty()) out.push_back(volume);
  }
  return out;
}

std::vector<std::u16string> Win32MachineFolders::SharedDataFolders() {
  std::vector<std::u16string> out;
  for (const std::u16string& folder :
       {KnownFolder(CSIDL_COMMON_APPDATA), KnownFolder(CSIDL_PROGRAM_FILES_COMMON),
        KnownFolder(CSIDL_PROGRAM_FILES_COMMONX86),
        // The 64-bit view's, which a 32-bit process is not told about.
        MachineFolder(kCurrentVersion, L"CommonFilesDir", KEY_WOW64_64KEY),
        MachineFolder(kCurrentVersion, L"CommonFilesDir", KEY_WOW64_32KEY)})
    if (!folder.empty()) out.push_back(folder);
  return out;
}

}  // namespace kestrelvin
