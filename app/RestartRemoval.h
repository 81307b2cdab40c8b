// The uninstaller's own file, which Windows does not let a running program
// delete, and the folders it keeps from going.
#pragma once

#include <string>

#include "platform/FileTree.h"
#include "platform/OwnProgram.h"

namespace kestrelvin {

/// What was left to Windows' next start.
enum class AtRestart {
  kNothing,
  kFile,            // this program's own file alone
  kFileAndFolders,  // the file, and every folder from it up to the top
};

/// After the tree whose top has the real path `top` was removed: when this
/// program's own file, real path `own`, lies inside it and is still there,
/// has Windows delete it at its next start, and after it each folder from
/// the file up to and including the top, innermost first, when the file is
/// all that is left in them.
AtRestart LeaveOwnFileToRestart(FileTree& files, OwnProgram& program,
                                const std::u16string& own, const std::u16string& top);

}  // namespace kestrelvin
