// PlatformServices on Win32. The user-interface half lives in
// Win32Ui.cpp, the storage half in Win32Storage.cpp.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/PlatformServices.h"
#include "platform/win/Win32Form.h"

namespace kestrelvin {


class Win32Platform final : public PlatformServices {
 public:
  explicit Win32Platform(HINSTANCE instance);
  ~Win32Platform() override;

  /// Pumps messages until no form is loaded.
  void RunMessageLoop();

  int ShowMessage(const std::u16string& text, int style) override;
  void SetApplicationTitle(const std::u16string& title) override;
  bool IsPreviousInstanceRunning() override;
  bool LoadForm(const FormSpec& spec, FormEvents& events) override;
  void SetControlText(const std::string& formName,
                      const std::string& controlName,
                      const std::u16string& text) override;
  void UnloadForm(const std::string& formName) override;
  void SetWaitPointer() override;
  void SetDefaultPointer() override;

  std::u16string ReadSetting(const std::u16string& appName,
                             const std::u16string& section,
                             const std::u16string& key,
                             const std::u16string& defaultValue) override;
  bool DeleteAllSettings(const std::u16string& appName) override;
  bool SettingsExist(const std::u16string& appName) override;
  std::u16string DescribeSettingsLocation(const std::u16string& appName) override;

  std::int32_t RegOpenKeyExA(RegKey key, const std::string& subKey,
                             std::uint32_t options, std::uint32_t access,
                             RegKey& result) override;
  std::int32_t RegQueryValueExA(RegKey key, const std::string& valueName,
                                std::uint32_t& type, std::uint8_t* data,
                                std::uint32_t& size) override;
  std::int32_t RegCloseKey(RegKey key) override;
  std::int32_t RegDeleteKeyA(RegKey key, const std::string& subKey) override;
  std::string ToAnsi(const std::u16string& text) override;
  std::u16string FromAnsi(const std::string& text) override;
  std::int32_t RegQueryValueExW(RegKey key, const std::u16string& valueName,
                                std::uint32_t& type, std::uint8_t* data,
                                std::uint32_t& size) override;
  std::u16string ExpandEnvironmentText(const std::u16string& text) override;

  std::u16string ListFolderEntries(const std::u16string& pattern,
                                   std::uint32_t attributeMask) override;
  std::u16string NextFolderEntry() override;
  std::optional<std::uint32_t> ReadAttributes(const std::u16string& path) override;
  bool WriteAttributes(const std::u16string& path, std::uint32_t bits) override;
  bool RemoveFile(const std::u16string& path) override;
  bool RemoveFolder(const std::u16string& path) override;
  std::u16string ResolveFolder(const std::u16string& path) override;
  std::vector<std::u16string> SystemFolders() override;
  std::vector<std::u16string> SystemTrees() override;
  std::u16string UserProfileFolder() override;
  std::vector<std::u16string> ProfileFolders() override;
  std::vector<std::u16string> SharedDataFolders() override;

 private:
  void CloseListing();
  void KeepListed(const WIN32_FIND_DATAW& found);
  std::optional<std::uint32_t> TakeListed(const std::u16string& path);
  void ForgetListed(const std::u16string& path);

  HINSTANCE instance_;
  std::wstring title_;
  HANDLE instanceMutex_ = nullptr;
  HWND hiddenOwner_ = nullptr;
  std::map<std::string, std::unique_ptr<Win32Form>> forms_;
  std::vector<std::unique_ptr<Win32Form>> unloaded_;

  // The folder listing in progress.
  HANDLE findHandle_ = INVALID_HANDLE_VALUE;
  std::uint32_t findMask_ = 0;
  std::u16string findFolder_;  // its folder, with the trailing separator

  // Attributes that listings returned, by folder (with its trailing
  // separator) and name, each until it is read once or the entry is written
  // to or removed (see Win32Storage.cpp).
  std::map<std::u16string, std::map<std::u16string, std::uint32_t>> listedAttributes_;
  // The entry whose attributes were last read, and what they were.
  std::u16string lastReadPath_;
  std::uint32_t lastReadAttributes_ = 0;
  // A file whose attribute reset was found unneeded and skipped.
  std::u16string skippedResetPath_;
  std::uint32_t skippedResetBits_ = 0;
};

/// Wide-string views of the core's UTF-16 text; wchar_t is 16 bits here.
inline std::wstring Wide(const std::u16string& s) {
  return std::wstring(s.begin(), s.end());
}
inline std::u16string Utf16(const wchar_t* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}

}  // namespace kestrelvin
