// Every part of the system in one object, while the test doubles and the
// Win32 layer still come whole.
#pragma once

#include "platform/Platform.h"

namespace kestrelvin {

class PlatformServices : public UserInterface,
                         public SettingsStore,
                         public Registry,
                         public FileTree,
                         public MachineFolders,
                         public OwnProgram {
 public:
  /// The parts, each as itself.
  Platform Parts() { return {*this, *this, *this, *this, *this, *this}; }
};

}  // namespace kestrelvin
