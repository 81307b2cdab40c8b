// PlatformServices on Win32, one job to a file: the user interface in
// Win32Ui.cpp (the window in Win32Form.cpp), the settings store in
// Win32Settings.cpp, the registry entry points in Win32Registry.cpp, text
// conversion in Win32Text.cpp, the file system in Win32FileTree.cpp (deletion
// by handle in DeleteByHandle.cpp), this program's own file in
// Win32OwnFile.cpp, and the machine's known folders in Win32KnownFolders.cpp.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/PlatformServices.h"
#include "platform/win/NotEmptyRetry.h"
#include "platform/win/Win32Form.h"
#include "platform/win/WideText.h"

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
  std::u16string ExpandSystemText(const std::u16string& text) override;

  OpenedFolder OpenFolderForRemoval(const std::u16string& path) override;
  OpenedFolder OpenFolderEntry(FileHandle parent, const std::u16string& name) override;
  std::u16string RealPathOf(FileHandle folder) override;
  std::vector<FolderEntry> ListFolderEntries(FileHandle folder,
                                             std::uint32_t attributeMask) override;
  bool RemoveFile(FileHandle parent, const std::u16string& name) override;
  bool RemoveFolder(FileHandle folder) override;
  void CloseFolder(FileHandle folder) override;
  AttributesLookup ReadAttributes(const std::u16string& path) override;
  void LeaveCurrentFolder() override;
  std::u16string OwnProgramFile() override;
  bool IsOwnProgramFile(const std::u16string& path) override;
  bool DeleteAtRestart(const std::u16string& path) override;
  FolderLookup ResolveFolder(const std::u16string& path) override;
  std::vector<std::u16string> SystemFolders() override;
  std::vector<std::u16string> SystemTrees() override;
  std::u16string UserProfileFolder() override;
  std::vector<std::u16string> ProfileFolders() override;
  std::vector<std::u16string> SharedDataFolders() override;

 private:
  HINSTANCE instance_;
  std::wstring title_;
  HANDLE instanceMutex_ = nullptr;
  HWND hiddenOwner_ = nullptr;
  std::map<std::string, std::unique_ptr<Win32Form>> forms_;
  std::vector<std::unique_ptr<Win32Form>> unloaded_;
  // The name of each folder open for removal, as the system gives it from
  // where the folder really is; what is opened inside it must be named so
  // too, with its own name added. Kept as a chain, a folder's own part
  // after the name of the one it was opened in, so that a tree of any depth
  // costs memory in proportion to its depth, not to its square.
  struct FolderName {
    std::shared_ptr<const FolderName> above;  // null for a top folder
    std::wstring part;                        // the whole name for a top folder
  };
  void Remember(FileHandle folder, std::shared_ptr<const FolderName> name);
  /// The whole name of the open folder `folder`; empty when unknown.
  const std::wstring& FullNameOf(FileHandle folder);
  std::unordered_map<FileHandle, std::shared_ptr<const FolderName>> folderNames_;
  FileHandle fullNameOf_ = kNoFile;  // the folder whose whole name is below
  std::wstring fullName_;
  std::vector<ULONGLONG> nameBuffer_ = std::vector<ULONGLONG>(64 * 1024 / sizeof(ULONGLONG) + 2);
  // Folders still "not empty" right after their last entry went wait at
  // most a second in all.
  NotEmptyRetry notEmptyRetry_{1000};
  // This program's own file, as OwnProgramFile found it.
  DWORD ownVolume_ = 0;
  ULONGLONG ownIndex_ = 0;
};

/// A path as GetFinalPathNameByHandleW gives it, in the plain form:
/// "\\?\C:\x" as "C:\x", "\\?\UNC\server\share" as "\\server\share", no
/// trailing backslash except on a drive root.
std::wstring PlainPath(std::wstring path);

/// `path` as a wide file call takes it (extended-length from MAX_PATH on);
/// empty when there is none: an empty path, or one holding a NUL.
std::optional<std::wstring> FilePath(const std::u16string& path);

/// What the look-up by path that just failed, by its last error, says of
/// the name: kAbsent for "not found" in its forms (an invalid or overlong
/// name, a file on the way) and for a name pending deletion; kUnknown for
/// anything else.
Presence PresenceAfterFailure();

/// The real full path of what `handle` refers to, in the plain form; empty
/// when it cannot be told.
std::u16string FinalPathOf(HANDLE handle);

}  // namespace kestrelvin
