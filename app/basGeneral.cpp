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

// Removes a link without looking behind it: a folder link as a folder, a
// file link as a file.
void RemoveLink(PlatformServices& platform, const std::u16string& path,
                std::uint32_t attributes) {
  if (attributes & attr::kDirectory)
    platform.RemoveFolder(path);
  else
    platform.RemoveFile(path);
}

// Empties and removes `folder`, known not to be a link. The listing of this
// level is read to its end before anything is deleted or descended into.
void DeleteRealFolderTree(PlatformServices& platform,
                          const std::u16string& folder) {
  std::vector<std::u16string> entries;
  for (std::u16string name =
           platform.ListFolderEntries(folder + u"\\*.*", kListingMask);
       !name.empty(); name = platform.NextFolderEntry()) {
    if (name != u"." && name != u"..") entries.push_back(folder + u"\\" + name);
  }

  for (const std::u16string& path : entries) {
    // An entry whose attributes cannot be read is handed on as a folder: the
    // recursive call finds nothing to list and fails to remove it.
    const std::uint32_t attributes =
        platform.ReadAttributes(path).value_or(attr::kDirectory);
    if (attributes & attr::kReparsePoint) {
      RemoveLink(platform, path, attributes);
    } else if (attributes & attr::kDirectory) {
      DeleteRealFolderTree(platform, path);
    } else {
      platform.WriteAttributes(path, attr::kNormal);
      platform.RemoveFile(path);
    }
  }
  platform.RemoveFolder(folder);
}

}  // namespace

void DeleteFolderTree(PlatformServices& platform, const std::u16string& folder) {
  const std::optional<std::uint32_t> attributes = platform.ReadAttributes(folder);
  if (attributes && (*attributes & attr::kReparsePoint)) {
    RemoveLink(platform, folder, *attributes);
    return;
  }
  DeleteRealFolderTree(platform, folder);
}

}  // namespace kestrelvin
