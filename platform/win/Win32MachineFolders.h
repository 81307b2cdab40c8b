// MachineFolders on Win32: the folders the system and its registry record,
// never those the process's environment names.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/MachineFolders.h"

namespace kestrelvin {

class Win32MachineFolders final : public MachineFolders {
 public:
  std::vector<std::u16string> SystemFolders() override;
  std::vector<std::u16string> UserFolders() override;
  std::vector<std::u16string> SystemTrees() override;
  std::u16string UserProfileFolder() override;
  std::vector<std::u16string> ProfileFolders() override;
  std::vector<std::u16string> SharedDataFolders() override;
  std::vector<std::u16string> ProgramFilesFolders() override;
  std::vector<std::u16string> ComputerNames() override;
  std::vector<DriveVolume> DriveVolumes() override;
};

/// `text` with each %NAME% of a folder variable that Windows itself defines
/// replaced by the folder the machine records for it (see
/// Registry::ExpandSystemText).
std::u16string ExpandFromMachineRecord(const std::u16string& text);

}  // namespace kestrelvin
