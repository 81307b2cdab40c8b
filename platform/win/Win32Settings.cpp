// The per-user settings store of Win32Platform: the registry keys that
// Visual Basic's GetSetting and DeleteSetting use, under HKEY_CURRENT_USER.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/Win32Platform.h"

namespace kestrelvin {

namespace {

const wchar_t kSettingsRoot[] = L"Software\\VB and VBA Program Settings";

}  // namespace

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

}  // namespace kestrelvin
