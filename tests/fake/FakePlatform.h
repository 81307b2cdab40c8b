// An in-memory machine for the unit tests, every part of the system at once:
// a file system, a registry, a settings store and a user interface that
// answers message boxes from a script. One machine, so that each part sees
// what the others do (the program's own file is a file of its file system,
// the profiles root is a folder in it); one log, so that every call is
// recorded in the order the program made it, whichever part it went to.
// Any operation can be made to fail.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace kestrelvin::testing {

/// UTF-16 to UTF-8, for messages and dumps.
std::string Narrow(const std::u16string& text);
/// UTF-8 (of one to three bytes a letter, as Narrow writes it) to UTF-16.
std::u16string Widen(const std::string& text);

/// The upper and lower case of a letter as the C library's UTF-8 locale
/// knows them (ASCII and Latin-1 only without one); "ı" and "ſ" are kept
/// apart from "I" and "S", as Windows keeps them in file names.
char16_t UpperLetter(char16_t c);
char16_t LowerLetter(char16_t c);

/// Text in and out of a system's ANSI code page, as the fake knows two:
/// 1252 (taken as Latin-1: © is 0xA9) and a small part of 932, which has no
/// © (ASCII and the half-width katakana 0xA1-0xDF, which hold "ｩ" U+FF69 at
/// 0xA9; no double-byte letters). A letter the code page lacks becomes "?";
/// a byte it gives no letter, U+30FB.
std::string ToCodePage(std::uint32_t codePage, const std::u16string& text);
std::u16string FromCodePage(std::uint32_t codePage, const std::string& bytes);

class FakePlatform : public UserInterface,
                     public SettingsStore,
                     public Registry,
                     public FileTree,
                     public MachineFolders,
                     public OwnProgram {
 public:
  /// This machine as each part of the system.
  Platform Parts() { return {*this, *this, *this, *this, *this, *this}; }

  // ---- Seeding and inspection --------------------------------------------

  /// Every call made, one line each, e.g. "RemoveFile C:\a\b.txt".
  std::vector<std::string> calls;

  /// Runs right before each call is carried out, with the line it is logged
  /// as: another program changing the machine at that moment.
  std::function<void(const std::string& call)> beforeCall;

  /// Answers for the next message boxes; OK when the script is empty.
  std::deque<int> answers;
  struct Message {
    std::u16string title, text;
    int style;
  };
  std::vector<Message> messages;

  bool previousInstance = false;
  std::u16string title;
  bool waitPointer = false;
  /// The code the program said it ends with.
  int exitCode = 0;

  /// Operations to fail, by name ("RemoveFile") or by name and path
  /// ("RemoveFile C:\a\b.txt", "RegQueryValueExW data Programs" by value
  /// name, "RegDeleteKeyW <sub-key>"); "DeleteAccess <path>" opens that
  /// folder without delete access, as when another program holds it. A
  /// look-up made to fail (ResolveFolder, ReadAttributes) cannot tell,
  /// RealPathOf gives no path, and "RegOpenKeyExW denied" refuses every
  /// key's open ("RegOpenKeyExW denied <sub-key>", that key's).
  std::set<std::string> failing;

  /// Adds a folder (and the folders above it).
  void AddFolder(const std::u16string& path, std::uint32_t attributes = attr::kDirectory);
  /// Adds a file (and the folders above it).
  void AddFile(const std::u16string& path, std::uint32_t attributes = attr::kNormal);
  /// Adds a link at `path` to the folder or file `target`.
  void AddLink(const std::u16string& path, const std::u16string& target, bool toFolder);
  /// Adds a hard link at `path` to the file `target`: one more name of the
  /// same file, its data and attributes shared.
  void AddHardLink(const std::u16string& path, const std::u16string& target);
  /// Makes a file impossible to delete, like one held open.
  void LockFile(const std::u16string& path);
  bool Exists(const std::u16string& path) const;
  std::uint32_t AttributesOf(const std::u16string& path) const;
  /// Every path in the file system, folded to upper case, sorted.
  std::set<std::u16string> Paths() const;
  /// Folders and files still held open through the file services.
  std::size_t OpenFiles() const { return open_.size(); }

  // ---- Objects, as another program on the machine sees them ---------------
  //
  // Every folder, file and link is an object with an id of its own; the
  // names of a hard-linked file share one. A handle refers to an object and
  // follows it when it is renamed; handles are opened without sharing
  // delete, so an open object is pinned: it cannot be renamed, replaced or
  // deleted by anyone else. Folders above it are not pinned by it.

  using ObjectId = std::uint64_t;
  struct Object {
    std::u16string path;  // folded
    ObjectId id;
    std::uint32_t attributes;
  };
  /// The object `path` names (links on the way followed, not the last one).
  std::optional<Object> ObjectAt(const std::u16string& path) const;
  /// Every name in the file system with the object it names.
  std::vector<Object> Objects() const;
  /// True when an open handle refers to the object `path` names.
  bool IsPinned(const std::u16string& path) const;
  /// Renames the object at `from`, with everything inside it, to `to`, as
  /// another program would: refused when it is pinned, when `to` exists or
  /// when the folder `to` goes into does not.
  bool Rename(const std::u16string& from, const std::u16string& to);
  /// Deletes the name `path` (a file, a link or an empty folder) as another
  /// program would; refused when it is pinned.
  bool Erase(const std::u16string& path);

  /// The per-user settings store.
  std::map<std::u16string, std::map<std::u16string, std::map<std::u16string, std::u16string>>>
      settings;
  /// Keys of the store that are registry links, by "app" or "app\section",
  /// to the key they lead to: nothing is read through one, and deleting
  /// deletes the link alone.
  std::map<std::u16string, std::u16string> settingsLinks;
  /// Entries of the store, as "app\section\key", that are there but cannot
  /// be read as text (another type, say).
  std::set<std::u16string> unreadableSettings;
  /// True when `appName` has settings or a link in their place.
  bool HasSettings(const std::u16string& appName) const;

  /// The system's ANSI code page (ToCodePage): 1252 or 932.
  std::uint32_t codePage = 1252;
  /// `text` in the code page.
  std::string ToAnsi(const std::u16string& text) const { return ToCodePage(codePage, text); }
  /// The name, in UTF-8, that an ANSI program's registry call with `bytes`
  /// gives a key or a value here.
  std::string AnsiName(const std::string& bytes) const;

  /// Registry keys are full paths such as "HKLM\SOFTWARE\x", named in
  /// UTF-8 by what they are really called (as Windows keeps them, in
  /// UTF-16); so are value names. Data given as bytes is what an ANSI
  /// program wrote, read in the code page.
  void AddKey(const std::string& fullPath);
  void SetValue(const std::string& fullPath, const std::string& name, std::uint32_t type,
                const std::string& bytes);
  void SetString(const std::string& fullPath, const std::string& name, const std::string& text);
  void SetDword(const std::string& fullPath, const std::string& name, std::int32_t number);
  /// A text value as Windows keeps it, in UTF-16, as a Unicode program
  /// writes it: the wide entry point gets it as it is.
  void SetWideText(const std::string& fullPath, const std::string& name, const std::u16string& text,
                   std::uint32_t type = kRegSz);
  void RemoveValue(const std::string& fullPath, const std::string& name);
  /// Takes the bytes of a text value as UTF-16, as SetWideText stores them.
  void MarkWide(const std::string& fullPath, const std::string& name);
  bool KeyExists(const std::string& fullPath) const;
  std::set<std::string> Keys() const;
  /// Keys that another program holds open, by full path: one deleted is
  /// only marked for deletion while that program keeps it, and every later
  /// open of it answers ERROR_KEY_DELETED instead of "not found".
  std::set<std::string> keysHeldElsewhere;
  std::size_t OpenHandles() const { return handles_.size(); }

  /// Makes the file at `path` this program's own: it exists and, as a
  /// running program's file, cannot be deleted.
  void SetOwnProgram(const std::u16string& path);
  /// Paths handed to DeleteAtRestart, in order.
  std::vector<std::u16string> atRestart;
  bool leftCurrentFolder = false;

  std::vector<std::u16string> systemFolders;
  std::vector<std::u16string> userFolders;
  std::vector<std::u16string> systemTrees;
  std::u16string userProfile;
  /// The profile list; ProfileFolders adds every folder in `profilesRoot`.
  std::vector<std::u16string> profileList;
  std::u16string profilesRoot;
  std::vector<std::u16string> sharedDataFolders;
  std::vector<std::u16string> programFilesFolders;
  std::vector<std::u16string> computerNames;
  std::vector<DriveVolume> driveVolumes;
  /// The folders the machine records for Windows' own variables, by
  /// upper-case name, for ExpandSystemText.
  std::map<std::u16string, std::u16string> systemVariables;

  /// Raises the click of a button of a loaded form.
  void Click(const std::string& formName, const std::string& controlName);
  bool FormLoaded(const std::string& formName) const { return forms_.count(formName) > 0; }
  std::u16string ControlText(const std::string& formName, const std::string& controlName) const;

  /// The whole state, for failure messages.
  std::string ToString() const;

  // ---- UserInterface -------------------------------------------------------

  int ShowMessage(const std::u16string& text, int style) override;
  void SetApplicationTitle(const std::u16string& newTitle) override;
  bool IsPreviousInstanceRunning() override;
  bool LoadForm(const FormSpec& spec, FormEvents& events) override;
  void SetControlText(const std::string& formName, const std::string& controlName,
                      const std::u16string& text) override;
  void UnloadForm(const std::string& formName) override;
  void SetWaitPointer() override;
  void SetDefaultPointer() override;
  void SetExitCode(int code) override { exitCode = code; }

  // ---- SettingsStore -------------------------------------------------------

  SettingLookup LookUpSetting(const std::u16string& appName, const std::u16string& section,
                              const std::u16string& key) override;
  bool DeleteAllSettings(const std::u16string& appName) override;
  bool SettingsExist(const std::u16string& appName) override;
  std::u16string DescribeSettingsLocation(const std::u16string& appName) override;

  // ---- Registry ------------------------------------------------------------

  std::int32_t RegOpenKeyExW(RegKey key, const std::u16string& subKey, std::uint32_t options,
                             std::uint32_t access, RegKey& result) override;
  std::int32_t RegQueryValueExW(RegKey key, const std::u16string& valueName, std::uint32_t& type,
                                std::uint8_t* data, std::uint32_t& size) override;
  std::int32_t RegCloseKey(RegKey key) override;
  std::int32_t RegDeleteKeyW(RegKey key, const std::u16string& subKey) override;
  std::u16string FromAnsi(const std::string& bytes) override;
  std::u16string ExpandSystemText(const std::u16string& text) override;

  // ---- FileTree ------------------------------------------------------------

  OpenedFolder OpenFolderForRemoval(const std::u16string& path) override;
  OpenedFolder OpenFolderEntry(FileHandle parent, const std::u16string& name) override;
  std::u16string RealPathOf(FileHandle folder) override;
  FolderListing ListFolderEntries(FileHandle folder, std::uint32_t attributeMask) override;
  bool RemoveFile(FileHandle parent, const std::u16string& name) override;
  bool RemoveFolder(FileHandle folder) override;
  void CloseFolder(FileHandle folder) override;
  AttributesLookup ReadAttributes(const std::u16string& path) override;
  FolderLookup ResolveFolder(const std::u16string& path) override;

  // ---- OwnProgram ----------------------------------------------------------

  void LeaveCurrentFolder() override;
  std::u16string OwnProgramFile() override;
  bool IsOwnProgramFile(const std::u16string& path) override;
  bool DeleteAtRestart(const std::u16string& path) override;

  // ---- MachineFolders ------------------------------------------------------

  std::vector<std::u16string> SystemFolders() override;
  std::vector<std::u16string> UserFolders() override;
  std::vector<std::u16string> SystemTrees() override;
  std::u16string UserProfileFolder() override;
  std::vector<std::u16string> ProfileFolders() override;
  std::vector<std::u16string> SharedDataFolders() override;
  std::vector<std::u16string> ProgramFilesFolders() override;
  std::vector<std::u16string> ComputerNames() override;
  std::vector<DriveVolume> DriveVolumes() override;

 private:
  struct Node {
    std::u16string path;  // as first written
    std::uint32_t attributes = 0;
    std::u16string linkTarget;  // links only
    bool locked = false;
    ObjectId id = 0;
  };
  struct OpenFile {
    std::u16string key;    // of the node it refers to, wherever it now is
    std::u16string shown;  // the path it was reached by, for the call log
    bool deletable;
  };
  struct Value {
    std::uint32_t type;
    std::string bytes;
    bool wide = false;  // bytes are UTF-16 text
  };
  struct Form {
    FormEvents* events;
    std::map<std::string, std::u16string> texts;
  };

  bool Fails(const std::string& op, const std::u16string& path = u"") const;
  void Record(const std::string& op, const std::u16string& path = u"");
  /// The node `path` names, with the clean-up Windows makes to a path.
  const Node* Find(const std::u16string& path) const;
  /// The nodes right inside the folder stored under `key`.
  std::vector<const Node*> Children(const std::u16string& key) const;
  /// The key of what `path` names, links on the way followed and the last
  /// name too when `followLast`.
  std::optional<std::u16string> Locate(const std::u16string& path, bool followLast,
                                       int depth = 0) const;
  FileHandle OpenHandle(const std::u16string& key, const std::u16string& shown, bool deletable);
  const OpenFile* OpenFileOf(FileHandle handle) const;
  /// The key of the folder whose entries a handle reaches.
  std::optional<std::u16string> ContentKey(const OpenFile& file) const;
  std::string KeyPathOf(RegKey key, const std::string& subKey) const;

  Node MakeNode(const std::u16string& path, std::uint32_t attributes,
                const std::u16string& linkTarget);

  std::map<std::u16string, Node> nodes_;  // by folded path
  ObjectId nextObject_ = 1;
  std::map<FileHandle, OpenFile> open_;
  std::u16string ownProgramKey_;
  FileHandle nextFileHandle_ = 0x100;
  std::map<std::string, std::map<std::string, Value>> keys_;  // by folded path
  std::map<RegKey, std::string> handles_;
  std::set<std::string> markedForDeletion_;  // by folded path
  RegKey nextHandle_ = 0x1000;
  std::map<std::string, Form> forms_;
};

}  // namespace kestrelvin::testing
