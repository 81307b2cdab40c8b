// What a Start-menu group may hold: shortcuts, and the files Windows keeps
// beside them. The group's folder is named by values that any program of
// the user's can write, and they may name a folder of the user's own data
// as easily as a group: what the folder holds is the evidence that it is
// one.
#pragma once

#include <string>

#include "platform/FileTree.h"

namespace kestrelvin {

/// True when `name` is that of a file a Start-menu group holds: a shortcut
/// (".lnk", ".url", ".pif", ".website" or ".appref-ms" at its end), or
/// "desktop.ini" or "Thumbs.db"; letter case ignored in ASCII letters only,
/// so that no look-alike letter passes.
bool IsStartMenuFileName(const std::u16string& name);

/// What the look at a group before its removal found.
struct GroupLook {
  enum class Finding {
    kOnlyShortcuts,  // nothing but files IsStartMenuFileName accepts
    kOtherFile,      // `below` is the first file it refuses
    kUnseen,         // `below` is the first folder that could not be seen into
  };
  Finding finding = Finding::kOnlyShortcuts;
  /// A path below the open folder `top` ("Help\readme.txt"); empty for the
  /// top itself.
  std::u16string below;
};

/// Looks at the whole tree of the open folder `top` as its removal walks it:
/// each real folder listed through its open parent, no link entered. A link
/// to a file counts as a file; a link to a folder is removed as a link and
/// does not count. A folder listed in it that cannot be opened, is no longer
/// a real folder when opened, or cannot be listed (the top included) hides
/// what it holds: the look stops there, for what it cannot see may be
/// anything.
GroupLook LookAtGroup(FileTree& files, const OpenedFolder& top);

}  // namespace kestrelvin
