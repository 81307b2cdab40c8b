// SettingsStore on Win32: the registry keys of the per-user settings under
// HKEY_CURRENT_USER.
#pragma once

#include <windows.h>

#include <string>

#include "platform/SettingsStore.h"

namespace kestrelvin {

class Win32Settings final : public SettingsStore {
 public:
  SettingLookup LookUpSetting(const std::u16string& appName, const std::u16string& section,
                              const std::u16string& key) override;
  bool DeleteAllSettings(const std::u16string& appName) override;
  bool SettingsExist(const std::u16string& appName) override;
  std::u16string DescribeSettingsLocation(const std::u16string& appName) override;
};

}  // namespace kestrelvin
