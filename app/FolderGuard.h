// Which folders the uninstaller may remove. The two product folders come
// from values that anyone with the user's rights can change, and the
// uninstaller runs elevated: a folder is removed only when it is plainly a
// folder of its own, never a drive root, one of the machine's own folders,
// anything inside Windows' own trees or inside another account's profile,
// and never an installation folder other than the one the administrators'
// record of the product names: no list can name every other program's
// folder, so what the user's settings say is only believed where that
// record confirms it.
#pragma once

#include <string>
#include <vector>

#include "app/PathRules.h"
#include "platform/FileTree.h"
#include "platform/MachineFolders.h"
#include "platform/Registry.h"

namespace kestrelvin {

/// Tails (the path without its drive letter) of installation paths that are
/// never removed, compared ignoring letter case.
extern const std::vector<std::u16string> ProtectedFolderTails;

/// True when `path` is one of ProtectedFolderTails after its first character;
/// an empty or one-character path has an empty tail and is protected.
bool HasProtectedTail(const std::u16string& path);

/// Names of the folders that Windows keeps under ProgramData and under
/// Common Files (of either view), compared ignoring letter case. Nothing
/// inside them is a product's own.
extern const std::vector<std::u16string> WindowsSharedFolderNames;

/// Names of the folders that Windows keeps in Program Files (of either
/// view), compared ignoring letter case: each, and what is inside it, is the
/// machine's. (Common Files there is a shared folder: see
/// WindowsSharedFolderNames.)
extern const std::vector<std::u16string> WindowsProgramFilesFolderNames;

/// Names of the hidden folders that Windows and its installer keep at the
/// root of a drive, compared ignoring letter case. Nothing inside them is a
/// product's own.
extern const std::vector<std::u16string> DriveRootSystemNames;

/// True when the first name after the drive ("X:\name…") is one of
/// DriveRootSystemNames.
bool IsInDriveRootSystemFolder(const std::u16string& path);

/// What the product's Uninstall entry (HKEY_LOCAL_MACHINE, the 32-bit view:
/// only administrators write it) records of where the product is: its
/// InstallLocation as written, and the folder of the program its
/// UninstallString runs; references to Windows' own folders expanded from
/// what the machine records. Either is "" when the entry records none.
struct InstallRecord {
  std::u16string location;
  std::u16string programFolder;
};

/// The two fields of the product's Uninstall entry: of the names it may
/// stand under (ProductUninstallKeyPaths), the first that records either.
InstallRecord ReadInstallRecord(Registry& registry);

/// What becomes of a folder that a setting names.
enum class FolderDecision {
  kRemove,    // a folder of the product's own: it is removed
  kNotThere,  // an acceptable value, but nothing is there to remove
  kRefuse,    // not removed for safety, whether or not anything is there,
              // also when where it lies cannot be told
  kNotInStartMenu,  // a group that does not lie in the account's own
                    // Programs folder: not removed, whether or not
                    // anything is there
  kMachineFolder,  // not removed: it is, holds or lies in one of the machine's
                   // own folders, as Windows reads it or where it really
                   // lies; no folder of the product's
  kHoldsUserFolder,  // the recorded folder, kept: one of the user's own
                     // folders, which the user's settings place, is or lies
                     // in it
};

/// Where Windows lays out an account's Start-menu Programs folder in its
/// profile.
extern const std::u16string StartMenuProgramsInProfile;

/// Names of the groups that Windows lays out in the Programs folder of
/// every profile, Startup among them. None of them, nor anything inside
/// them, is a product's group: in the account's own Programs folder they
/// are the machine's.
extern const std::vector<std::u16string> WindowsProgramsFolderNames;

/// Applies the rules above with this machine's own system folders, read
/// once when the guard is made.
class FolderGuard {
 public:
  /// `record` is what the product's Uninstall entry records
  /// (ReadInstallRecord). The product's folder is its InstallLocation, with
  /// surrounding quotes and trailing separators taken away, when that is a
  /// plain drive folder and none of the machine's own; otherwise the folder
  /// of the program its UninstallString runs. None: no installation folder
  /// is removed. A folder that is, holds or lies in one of the machine's own
  /// folders (as a setup records itself with
  /// "C:\Windows\System32\msiexec.exe /X{...}", say) counts as no record:
  /// it confirms nothing and is never named as the product's.
  FolderGuard(FileTree& files, MachineFolders& machine, const InstallRecord& record);
  /// As above, with `recordedFolder` as the InstallLocation alone.
  FolderGuard(FileTree& files, MachineFolders& machine, const std::u16string& recordedFolder)
      : FolderGuard(files, machine, InstallRecord{recordedFolder, u""}) {}

  /// The decision for the folder named by the stored installation path:
  /// only the folder the Uninstall entry records, where it exists, may go;
  /// on kRemove its real path goes to `real`.
  FolderDecision DecideInstallFolder(const std::u16string& path,
                                     std::u16string* real = nullptr) const;

  /// The decision for the group folder `group` inside the Programs folder:
  /// only a folder whose real path lies inside the account's own Programs
  /// folder, as Windows lays it out in the profile (never where the
  /// Programs value says it is), and outside Windows' own folders there, may
  /// go; on kRemove its real path goes to `real`.
  FolderDecision DecideGroupFolder(const std::u16string& programs, const std::u16string& group,
                                   std::u16string* real = nullptr) const;

  /// May the folder named by the stored installation path be removed? Only
  /// an existing folder may.
  bool IsSafeInstallFolder(const std::u16string& path) const {
    return DecideInstallFolder(path) == FolderDecision::kRemove;
  }

  /// May the group folder `group` inside the Programs folder be removed?
  /// Only an existing folder may.
  bool IsSafeGroupFolder(const std::u16string& programs, const std::u16string& group) const {
    return DecideGroupFolder(programs, group) == FolderDecision::kRemove;
  }

  /// The installation folder the Uninstall entry records, as it writes it
  /// (trailing separators aside), when it existed as the guard was made;
  /// empty otherwise.
  const std::u16string& RecordedFolder() const { return recordedWritten_; }

  /// The folders of the Uninstall entry's two fields, as it writes them
  /// (quotes and trailing separators aside), that are the machine's own and
  /// so no record, where they would have been the record.
  const std::vector<std::u16string>& RecordedMachineFolders() const { return recordedMachine_; }

  /// The folder of the entry's other field, where it differs from the
  /// record's: a plain drive folder of no one else's, the product's too,
  /// named while it is there, never removed on its word alone; empty when
  /// there is none.
  const std::u16string& OtherRecordedFolder() const { return otherRecorded_; }

  /// The last look at a plain drive folder of the product's: there (a
  /// folder, a file or a link by its name), absent, or unknown when it, or
  /// a name on its way, cannot be read, or the way passes a link that leads
  /// nowhere. Nothing is opened; only absence that is seen is kAbsent.
  Presence LookAt(const std::u16string& folder) const;

  /// The account's own Programs folder, as Windows lays it out in the
  /// profile; empty when the profile is not known.
  const std::u16string& OwnProgramsFolder() const { return ownPrograms_; }

  /// True when `group`, a name inside the Programs folder, is or lies in one
  /// of the folders Windows keeps there (WindowsProgramsFolderNames).
  bool IsWindowsOwnGroup(const std::u16string& group) const;

  /// The user's own folder (placed by the user's settings) that `folder` is
  /// or holds; empty when there is none.
  std::u16string UserFolderIn(const std::u16string& folder) const;

  /// True when `folder`, as Windows reads it (ReadFolderAsWindows, with
  /// what the system said of its names and drives as the guard was made: a
  /// plain drive path reads as itself), is a drive root, a protected tail,
  /// is, holds or lies in one of the machine's own folders (the user's own
  /// among them with `userFolders`: see TouchesSystemFolder), or may be on a
  /// volume or device of the machine's that no drive places. Where it is
  /// another spelling of a folder of this machine's own drive, also where
  /// that drive folder really lies; nothing is asked of a share or a device.
  bool NamesMachineFolder(const std::u16string& folder, bool userFolders = true) const;

  /// Is the folder just opened for removal, whose real path is `opened`,
  /// still the one approved with the real path `approved`? A link opened as
  /// itself (`isLink`) is removed alone, so it only has to lie clear of the
  /// system's folders.
  bool IsStillApproved(const std::u16string& approved, const std::u16string& opened,
                       bool isLink) const;

 private:
  /// True when `folder` is or contains a system folder or, with
  /// `userFolders`, one of the user's own (without, only when it is one), or
  /// is, contains or lies inside a protected tree or a drive root's system
  /// folder.
  bool TouchesSystemFolder(const std::u16string& folder, bool userFolders = true) const;
  /// The decision for a folder that touches the system's folders: the
  /// recorded folder (real path `real`), when only the user's own folders
  /// are in it, is the product's, kept; anything else is the machine's.
  FolderDecision MachineOrUserFolder(const std::u16string& real) const;

  FileTree& files_;
  /// The computer's names and its drives' volumes, for reading a value.
  LocalMachine local_;
  /// The real path of the user's own profile; empty when it is not known.
  std::u16string ownProfile_;
  /// The account's Programs folder in that profile; empty when it is not
  /// known.
  std::u16string ownPrograms_;
  std::vector<std::u16string> systemFolders_;
  /// The user's own folders, as written and resolved.
  std::vector<std::u16string> userFolders_;
  std::vector<std::u16string> protectedTrees_;
  /// The real path of the recorded installation folder; empty when the
  /// entry records none or it does not exist.
  std::u16string recordedReal_;
  std::u16string recordedWritten_;
  std::vector<std::u16string> recordedMachine_;
  std::u16string otherRecorded_;
};

/// The guard as the program uses it, built from what the machine records:
/// the one way the program, its tests and the fuzz targets make one.
FolderGuard BuildFolderGuard(Registry& registry, FileTree& files, MachineFolders& machine);

}  // namespace kestrelvin
