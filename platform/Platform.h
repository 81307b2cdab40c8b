// The parts of the operating system the uninstaller relies on, one narrow
// interface each. The core (app/) never includes windows.h; everything it
// does outside its own memory goes through one of them, and each unit takes
// only the parts it uses.
//
// Text is UTF-16 throughout, except for the registry entry points named
// with an A. No operation throws. Failures come back as values: false, an
// empty text, a non-zero status, an empty listing, kNoFile, or a look-up
// whose answer is Presence::kUnknown.
#pragma once

#include "platform/FileTree.h"
#include "platform/MachineFolders.h"
#include "platform/OwnProgram.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/UserInterface.h"

namespace kestrelvin {

/// Every part of the system, as the program's entry point builds them for
/// the uninstall sequence, the one unit that uses them all.
struct Platform {
  UserInterface& ui;
  SettingsStore& settings;
  Registry& registry;
  FileTree& files;
  MachineFolders& machine;
  OwnProgram& own;
};

}  // namespace kestrelvin
