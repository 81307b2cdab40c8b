// OwnProgram on Win32: this program's own file, known by its volume and
// file index, and the deletions left for Windows' next start.
#pragma once

#include <windows.h>

#include <string>

#include "platform/OwnProgram.h"

namespace kestrelvin {

class Win32OwnProgram final : public OwnProgram {
 public:
  void LeaveCurrentFolder() override;
  std::u16string OwnProgramFile() override;
  bool IsOwnProgramFile(const std::u16string& path) override;
  bool DeleteAtRestart(const std::u16string& path) override;

 private:
  // This program's own file, as OwnProgramFile found it.
  DWORD ownVolume_ = 0;
  ULONGLONG ownIndex_ = 0;
};

}  // namespace kestrelvin
