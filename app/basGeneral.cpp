#include "app/basGeneral.h"

#include <vector>

#include "app/ProductStrings.h"
#include "app/frmPrincipal.h"

namespace kestrelvin {

void Main(PlatformServices& platform, frmPrincipal& mainForm) {
  if (platform.IsPreviousInstanceRunning()) return;
  platform.SetApplicationTitle(ApplicationTitle);
  const std::u16string question =
      u"Are you sure to uninstall " + ProductTitle + u"?";
  if (platform.ShowMessage(question, mb::kOkCancel | mb::kIconQuestion) !=
      mb::kResultOk)
    return;
  mainForm.Show();
}

namespace {

constexpr std::uint32_t kListingMask =
    attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory;

bool IsLink(std::uint32_t attributes) { return (attributes & attr::kReparsePoint) != 0; }

bool IsRealFolder(std::uint32_t attributes) {
  return (attributes & attr::kDirectory) && !IsLink(attributes);
}

// Empties and removes the open `folder`, known not to be a link. The listing
// of this level is read to its end before anything is deleted or entered.
void DeleteRealFolderTree(PlatformServices& platform, const OpenedFolder& folder) {
  const std::vector<FolderEntry> entries =
      platform.ListFolderEntries(folder.handle, kListingMask);
  for (const FolderEntry& entry : entries) {
    if (entry.name == u"." || entry.name == u"..") continue;
    if (!IsRealFolder(entry.attributes)) {
      // A file, or a link of either kind: deleted as itself.
      platform.RemoveFile(folder.handle, entry.name);
      continue;
    }
    // What is entered is decided by the handle just opened, not by the
    // listing: the entry may have been swapped for a link in between.
    const OpenedFolder sub = platform.OpenFolderEntry(folder.handle, entry.name);
    if (sub.handle == kNoFile) continue;
    DeleteFolderTree(platform, sub);
    platform.CloseFolder(sub.handle);
  }
  if (folder.deletable) platform.RemoveFolder(folder.handle);
}

}  // namespace

void DeleteFolderTree(PlatformServices& platform, const OpenedFolder& top) {
  if (IsLink(top.attributes)) {
    if (top.deletable) platform.RemoveFolder(top.handle);
  } else if (IsRealFolder(top.attributes)) {
    DeleteRealFolderTree(platform, top);
  }
  // Anything else (a file where a folder was listed) is left in place.
}

void DeleteFolderTree(PlatformServices& platform, const std::u16string& folder) {
  const OpenedFolder top = platform.OpenFolderForRemoval(folder);
  if (top.handle == kNoFile) return;
  DeleteFolderTree(platform, top);
  platform.CloseFolder(top.handle);
}

}  // namespace kestrelvin
