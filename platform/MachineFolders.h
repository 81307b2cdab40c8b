// The folders this machine keeps for Windows, for programs and for its
// accounts, as the machine itself records them.
#pragma once

#include <string>
#include <vector>

namespace kestrelvin {

/// A drive of this machine and the names the system gives its volume.
struct DriveVolume {
  char16_t letter;  // 'C'
  /// "Volume{GUID}" (as in "\\?\Volume{GUID}\") and the device the drive
  /// letter stands for ("\Device\HarddiskVolume3"), where the system says.
  std::vector<std::u16string> names;
};

/// The machine's own folders, never read from the process's environment,
/// which its user can set.
class MachineFolders {
 public:
  virtual ~MachineFolders() = default;

  /// This machine's own system folders (Windows, system, Program Files of
  /// both views with Common Files, ProgramData, the profiles root, the user's
  /// profile, the folders shared by all accounts), as full paths without a
  /// trailing backslash. Folders the platform does not have are left out.
  virtual std::vector<std::u16string> SystemFolders() = 0;

  /// The user's own folders, which the user's settings place anywhere:
  /// Documents, Desktop, AppData (roaming and local), the Start Menu and its
  /// Programs, as full paths without a trailing backslash. Never removed,
  /// nor a folder holding one; but a folder of the product's holding one
  /// stays the product's.
  virtual std::vector<std::u16string> UserFolders() = 0;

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

  /// The Program Files folders of both views, as the machine records them,
  /// as full paths without a trailing backslash. Folders the platform does
  /// not have are left out.
  virtual std::vector<std::u16string> ProgramFilesFolders() = 0;

  /// The names this computer is known by on the network, as the system
  /// records them for itself (its NetBIOS name, its DNS host name and full
  /// DNS name); nothing is resolved.
  virtual std::vector<std::u16string> ComputerNames() = 0;

  /// The volumes of this machine's own drives, as the system's table of
  /// devices and its mount manager tell them; drives of network shares are
  /// left out, and nothing is asked of a share.
  virtual std::vector<DriveVolume> DriveVolumes() = 0;
};

}  // namespace kestrelvin
