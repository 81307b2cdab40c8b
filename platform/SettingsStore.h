// The per-user settings store of the program and its product.
#pragma once

#include <string>

namespace kestrelvin {

/// Settings kept per user, by application, section and key. Its keys are
/// opened as themselves: one that is a registry link, which any program of
/// the user's can make, is never followed. Settings behind a link count as
/// missing, and deleting deletes the link alone.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  /// The stored text of the entry, or `defaultValue` when there is none.
  virtual std::u16string ReadSetting(const std::u16string& appName,
                                     const std::u16string& section,
                                     const std::u16string& key,
                                     const std::u16string& defaultValue) = 0;

  /// Removes every section and key of `appName`. False when nothing was
  /// removed, for instance when the application has no settings.
  virtual bool DeleteAllSettings(const std::u16string& appName) = 0;

  /// True when `appName` still has any settings at all.
  virtual bool SettingsExist(const std::u16string& appName) = 0;

  /// Where the settings of `appName` live, as a user would look for them.
  virtual std::u16string DescribeSettingsLocation(
      const std::u16string& appName) = 0;
};

}  // namespace kestrelvin
