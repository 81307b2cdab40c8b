// Start-up and folder-tree removal.
#pragma once

#include <string>

#include "platform/FileTree.h"
#include "platform/UserInterface.h"

namespace kestrelvin {

class frmPrincipal;

/// The start-up routine. Ends silently when another copy runs; otherwise
/// sets the application title, asks to confirm and, on OK, shows `mainForm`
/// without waiting for it.
void Main(UserInterface& ui, frmPrincipal& mainForm);

/// What every listing of a folder being removed, or looked at before, asks
/// for: read-only, hidden and system files, and folders, beside plain files.
constexpr std::uint32_t kListingMask =
    attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory;

/// True when `attributes` are those of a folder that is not a link: the
/// only kind of entry that is entered.
constexpr bool IsRealFolder(std::uint32_t attributes) {
  return (attributes & attr::kDirectory) && !(attributes & attr::kReparsePoint);
}

/// Removes the open folder `top` with everything in it, depth first, the
/// folder itself last (when it was opened with delete access), at any depth:
/// the open folders are held on the heap, never on the stack. Every entry
/// is reached relative to its open parent. Every failure is skipped and the
/// removal goes on; whatever could not be removed stays, with the folders
/// above it. Links are removed as links and never entered, also when `top`
/// itself is one. The caller still closes `top`.
void DeleteFolderTree(FileTree& files, const OpenedFolder& top);

/// Whether a file may be deleted, by its name.
using FileNameTest = bool (*)(const std::u16string& name);

/// Removes the open folder `top` as above, except the files (and links to
/// files) whose names `mayDelete` refuses: each stays, and so do the folders
/// above it. Returns the path below `top` of the first one left so
/// ("Help\readme.txt"); empty when none was.
std::u16string DeleteFolderTreeKeeping(FileTree& files, const OpenedFolder& top,
                                       FileNameTest mayDelete);

/// Opens `folder` (no trailing backslash) and removes it as above; nothing
/// happens when it cannot be opened.
void DeleteFolderTree(FileTree& files, const std::u16string& folder);

}  // namespace kestrelvin
