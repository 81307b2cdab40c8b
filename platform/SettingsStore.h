// The per-user settings store of the program and its product.
#pragma once

#include <string>

#include "platform/Presence.h"

namespace kestrelvin {

/// One entry of the store as read: its text when it is there as text;
/// kAbsent when there is no such entry; kUnknown when it is there but cannot
/// be read as text (another type, access refused).
struct SettingLookup {
  Presence presence = Presence::kAbsent;
  std::u16string text;
};

/// Settings kept per user, by application, section and key. Its keys are
/// opened as themselves: one that is a registry link, which any program of
/// the user's can make, is never followed. Settings behind a link count as
/// missing, and deleting deletes the link alone.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  /// The entry, told absent from unreadable.
  virtual SettingLookup LookUpSetting(const std::u16string& appName,
                                      const std::u16string& section,
                                      const std::u16string& key) = 0;

  /// The stored text of the entry, or `defaultValue` when there is none or
  /// it cannot be read.
  std::u16string ReadSetting(const std::u16string& appName, const std::u16string& section,
                             const std::u16string& key, const std::u16string& defaultValue) {
    const SettingLookup found = LookUpSetting(appName, section, key);
    return found.presence == Presence::kThere ? found.text : defaultValue;
  }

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
