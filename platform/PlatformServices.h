// The narrow set of operating-system operations the uninstaller relies on.
//
// The core (app/) never includes windows.h; everything it does outside its
// own memory goes through this interface. Text is UTF-16 throughout, except
// for the registry entry points named with an A, which take and give text in
// the system's ANSI code page exactly like their advapi32 namesakes.
//
// No operation throws. Failures come back as values: false, an empty
// optional, a non-zero status, an empty listing, kNoFile, or a look-up
// whose answer is Presence::kUnknown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FormSpec.h"

namespace kestrelvin {

/// A registry key handle as the registry entry points see it. Root keys are
/// the predefined values below; 0 is "no key".
using RegKey = std::uintptr_t;
constexpr RegKey kHkeyCurrentUser = 0x80000001u;
constexpr RegKey kHkeyLocalMachine = 0x80000002u;

/// Registry value types the core knows by number.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegDword = 4;

/// Message-box styles and results, as Windows numbers them.
namespace mb {
constexpr int kOk = 0;
constexpr int kOkCancel = 1;
constexpr int kIconQuestion = 32;
constexpr int kIconExclamation = 48;
constexpr int kIconInformation = 64;
constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;
}  // namespace mb

/// File attribute bits the core looks at.
namespace attr {
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kNormal = 0x0;
constexpr std::uint32_t kReparsePoint = 0x400;
}  // namespace attr

/// An open folder of the platform's; kNoFile is none.
using FileHandle = std::uintptr_t;
constexpr FileHandle kNoFile = 0;

/// A folder opened for removal and what it is.
struct OpenedFolder {
  FileHandle handle = kNoFile;
  /// The attribute bits of what the handle refers to, read through it.
  std::uint32_t attributes = 0;
  /// Opened with delete access: the folder itself can be removed.
  bool deletable = false;
};

/// What a look-up by path found. Only "not found" is kAbsent: anything that
/// could not be read for another reason (access refused, a drive or file
/// system that does not answer) is kUnknown, and counts as still there.
enum class Presence {
  kThere,
  kAbsent,   // nothing there, or only something pending deletion
  kUnknown,  // could not tell
};

/// A folder looked up by path.
struct FolderLookup {
  Presence presence = Presence::kUnknown;
  /// Its real full path, when it is there.
  std::u16string real;
};

/// The attribute bits of a file, folder or link looked up by path.
struct AttributesLookup {
  Presence presence = Presence::kUnknown;
  std::uint32_t attributes = 0;
};

/// One name of a folder listing, without the folder part, with its
/// attribute bits as the listing read them.
struct FolderEntry {
  std::u16string name;
  std::uint32_t attributes = 0;
};

class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  // ---- User interface -----------------------------------------------------

  /// Shows a modal message box titled with the current application title and
  /// returns the button pressed (1 OK, 2 Cancel; Esc on OK/Cancel gives 2).
  /// Returns 0 when the box could not be shown.
  virtual int ShowMessage(const std::u16string& text, int style) = 0;

  /// Sets the title that every later message box carries.
  virtual void SetApplicationTitle(const std::u16string& title) = 0;

  /// True when another copy of this program is already running.
  virtual bool IsPreviousInstanceRunning() = 0;

  /// Creates the window described by `spec`, raises `events.OnLoad`, then
  /// shows it (centred, focus on the first tab stop) without waiting. The
  /// window stays loaded until UnloadForm. Returns false if it could not be
  /// created; no window is left behind then.
  virtual bool LoadForm(const FormSpec& spec, FormEvents& events) = 0;

  /// Sets the text of one control of a loaded form; labels that size
  /// themselves to their text are resized here.
  virtual void SetControlText(const std::string& formName,
                              const std::string& controlName,
                              const std::u16string& text) = 0;

  /// Closes and destroys a loaded form. When no form remains loaded, the
  /// program ends once the current event has returned.
  virtual void UnloadForm(const std::string& formName) = 0;

  /// Shows the wait (hourglass) pointer while the mouse is over a loaded
  /// form of this program, until SetDefaultPointer; over message boxes and
  /// other programs' windows the pointer stays as they set it.
  virtual void SetWaitPointer() = 0;

  /// Shows the system's default pointer over the loaded forms again.
  virtual void SetDefaultPointer() = 0;

  // ---- Per-user settings store ------------------------------------------
  //
  // Its keys are opened as themselves: one that is a registry link, which
  // any program of the user's can make, is never followed. Settings behind
  // a link count as missing, and deleting deletes the link alone.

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

  // ---- Registry (ANSI, as advapi32 names them) ----------------------------

  /// Status 0 and an open handle in `result` on success.
  virtual std::int32_t RegOpenKeyExA(RegKey key, const std::string& subKey,
                                     std::uint32_t options,
                                     std::uint32_t access, RegKey& result) = 0;

  /// With `data` null, asks for type and byte size only. Otherwise reads at
  /// most `size` bytes into `data`; `size` then holds the bytes written.
  virtual std::int32_t RegQueryValueExA(RegKey key, const std::string& valueName,
                                        std::uint32_t& type, std::uint8_t* data,
                                        std::uint32_t& size) = 0;

  /// Releases a handle from RegOpenKeyExA.
  virtual std::int32_t RegCloseKey(RegKey key) = 0;

  /// Deletes a key that has no sub-keys. Status 0 when it is gone.
  virtual std::int32_t RegDeleteKeyA(RegKey key, const std::string& subKey) = 0;

  /// Converts UTF-16 text to the system's ANSI code page.
  virtual std::string ToAnsi(const std::u16string& text) = 0;

  /// Converts text in the system's ANSI code page to UTF-16.
  virtual std::u16string FromAnsi(const std::string& text) = 0;

  /// RegQueryValueExW on a handle from RegOpenKeyExA: as RegQueryValueExA,
  /// but text values come as UTF-16 bytes, never through the ANSI code page.
  virtual std::int32_t RegQueryValueExW(RegKey key, const std::u16string& valueName,
                                        std::uint32_t& type, std::uint8_t* data,
                                        std::uint32_t& size) = 0;

  /// `text` with each %NAME% of a set environment variable replaced by its
  /// value, as ExpandEnvironmentStringsW does; "" when that fails.
  virtual std::u16string ExpandEnvironmentText(const std::u16string& text) = 0;

  /// `text` with each %NAME% of a folder variable that Windows itself
  /// defines (SystemRoot, windir, SystemDrive, ProgramFiles, ProgramW6432,
  /// CommonProgramFiles, CommonProgramW6432, ProgramData, ALLUSERSPROFILE,
  /// PUBLIC, any letter case) replaced by the folder the machine records for
  /// it, never by the process's environment, which its user can set; other
  /// references stay as written.
  virtual std::u16string ExpandSystemText(const std::u16string& text) = 0;

  // ---- File system --------------------------------------------------------
  //
  // A tree is removed through open folders: the top is opened once by its
  // path, and every entry below it is reached by its name relative to its
  // open parent, never following a link and never through the path rules
  // (trailing dots and spaces, device names) that a full path would go
  // through.

  /// Opens the folder at `path` for removal, as itself when its last name is
  /// a link, with delete access where it can be had and without it where
  /// another program holds the folder; `handle` is kNoFile when nothing could
  /// be opened.
  virtual OpenedFolder OpenFolderForRemoval(const std::u16string& path) = 0;

  /// Opens the entry `name` of the open folder `parent`, exactly as listed
  /// and as itself when it is a link, with delete access; `handle` is kNoFile
  /// when it could not be opened, or when what the system opened is not that
  /// entry (Wine follows a link whatever it is asked).
  virtual OpenedFolder OpenFolderEntry(FileHandle parent,
                                       const std::u16string& name) = 0;

  /// The real full path of an open folder (short names expanded, no
  /// trailing backslash); empty when it cannot be told, which never means
  /// that the folder is gone.
  virtual std::u16string RealPathOf(FileHandle folder) = 0;

  /// Every entry of the open folder that passes `attributeMask` the way a
  /// Dir listing does (plain and read-only files always; hidden, system and
  /// folders when asked for), read to its end, in the platform's order; "."
  /// and ".." may be among them. Empty when the listing fails, also when it
  /// fails part way: entries read before the failure are dropped, so that a
  /// listing that was cut short never passes for a whole one.
  virtual std::vector<FolderEntry> ListFolderEntries(FileHandle folder,
                                                     std::uint32_t attributeMask) = 0;

  /// Deletes the entry `name` of the open folder `parent` as itself: a file
  /// of any attributes, or a link of either kind, never what a link leads
  /// to (where the system can only follow it, the link stays). A file that
  /// shares its data with other hard links keeps its attributes, and stays
  /// when it cannot be deleted without changing them. False on failure.
  virtual bool RemoveFile(FileHandle parent, const std::u16string& name) = 0;

  /// Removes the open folder, which must be empty (a folder link: the link
  /// only, never its target); one that still answers "not empty" is tried
  /// again for a moment. It is gone once its handle is closed. False on
  /// failure.
  virtual bool RemoveFolder(FileHandle folder) = 0;

  /// Releases a handle from OpenFolderForRemoval or OpenFolderEntry.
  virtual void CloseFolder(FileHandle folder) = 0;

  /// The attribute bits of the file, folder or link at `path` (a link as
  /// itself, links on the way followed); kAbsent when nothing is there, the
  /// path can name nothing, or what is there is pending deletion.
  virtual AttributesLookup ReadAttributes(const std::u16string& path) = 0;

  // ---- This program's own file ------------------------------------------

  /// Makes the system folder the process's current folder, so that no
  /// folder being removed is held open as the current one.
  virtual void LeaveCurrentFolder() = 0;

  /// The real full path of this program's own file; empty when it cannot be
  /// told.
  virtual std::u16string OwnProgramFile() = 0;

  /// True when `path` names this program's own file, known by its volume and
  /// file index rather than by its spelling; a link there is not it.
  virtual bool IsOwnProgramFile(const std::u16string& path) = 0;

  /// Has Windows delete the file or empty folder at `path` when it next
  /// starts. False on failure.
  virtual bool DeleteAtRestart(const std::u16string& path) = 0;

  /// The real full path of an existing folder: links along the way followed,
  /// short (8.3) names expanded, no trailing backslash. kAbsent when no
  /// folder is there: nothing, a file, a device, a link that leads nowhere,
  /// a path that can name nothing, something pending deletion. kUnknown when
  /// the folder may be there but its real path cannot be read.
  virtual FolderLookup ResolveFolder(const std::u16string& path) = 0;

  /// This machine's own system folders (Windows, system, Program Files of
  /// both views with Common Files, ProgramData, the profiles root, the user's
  /// profile, Documents, Desktop, AppData, the Start Menu and its Programs),
  /// as full paths without a trailing backslash. Folders the platform does
  /// not have are left out.
  virtual std::vector<std::u16string> SystemFolders() = 0;

  /// Folders whose whole tree belongs to the system (the Windows folder):
  /// nothing inside them is ever the product's own. Full paths without a
  /// trailing backslash.
  virtual std::vector<std::u16string> SystemTrees() = 0;

  /// The running user's own profile folder as the system's profile list
  /// records it for the account the process runs as (the SID of its token),
  /// without a trailing backslash; empty when it is not known.
  virtual std::u16string UserProfileFolder() = 0;

  /// Every profile folder the system knows of, the user's own among them:
  /// each one its profile list records and each folder in its profiles
  /// root, as full paths without a trailing backslash.
  virtual std::vector<std::u16string> ProfileFolders() = 0;

  /// The folders where Windows and programs keep shared data and components:
  /// ProgramData and Common Files of both views, as full paths without a
  /// trailing backslash. Folders the platform does not have are left out.
  virtual std::vector<std::u16string> SharedDataFolders() = 0;
};

}  // namespace kestrelvin
