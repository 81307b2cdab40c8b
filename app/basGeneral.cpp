#include "app/basGeneral.h"

#include <vector>

#include "app/ProductStrings.h"
#include "app/UninstallReport.h"
#include "app/frmPrincipal.h"
#include "platform/FolderHandle.h"

namespace kestrelvin {

void Main(UserInterface& ui, frmPrincipal& mainForm) {
  if (ui.IsPreviousInstanceRunning()) {
    ui.SetExitCode(exitcode::kAlreadyRunning);
    return;
  }
  ui.SetApplicationTitle(ApplicationTitle);
  const std::u16string question =
      u"Are you sure to uninstall " + ProductTitle + u"?";
  if (ui.ShowMessage(question, mb::kOkCancel | mb::kIconQuestion) !=
      mb::kResultOk) {
    ui.SetExitCode(exitcode::kCancelled);
    return;
  }
  mainForm.Show();
}

namespace {

bool IsLink(std::uint32_t attributes) { return (attributes & attr::kReparsePoint) != 0; }

// One open folder of the removal: its listing, read to its end before
// anything in it is deleted or entered, and how far it has got.
struct Level {
  OpenedFolder folder;
  FolderHandle owned;  // empty for the top, which the caller holds
  std::vector<FolderEntry> entries;
  std::size_t next = 0;
  std::u16string below;  // its path below the top; empty for the top
};

// The open folders from the top down to the one being emptied, held on the
// heap: a tree of any depth costs memory, one open folder per level, and
// never stack.
class TreeRemoval {
 public:
  explicit TreeRemoval(FileTree& files, FileNameTest mayDelete = nullptr)
      : files_(files), mayDelete_(mayDelete) {}

  /// The path below the top of the first file left for its name.
  const std::u16string& FirstKept() const { return firstKept_; }

  void Run(const OpenedFolder& top) {
    if (!Enter(top, FolderHandle())) return;
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.next == level.entries.size()) {
        if (level.folder.deletable) files_.RemoveFolder(level.folder.handle);
        levels_.pop_back();  // closes it, after its removal
        continue;
      }
      const FolderEntry& entry = level.entries[level.next++];
      if (entry.name == u"." || entry.name == u"..") continue;
      if (!IsRealFolder(entry.attributes)) {
        // A file, or a link of either kind: deleted as itself, unless its
        // name keeps it. The name is what is deleted: no swap changes it.
        if (!(entry.attributes & attr::kDirectory) && mayDelete_ && !mayDelete_(entry.name)) {
          if (firstKept_.empty()) firstKept_ = Below(level, entry.name);
          continue;
        }
        files_.RemoveFile(level.folder.handle, entry.name);
        continue;
      }
      // What is entered is decided by the handle just opened, not by the
      // listing: the entry may have been swapped for a link in between.
      FolderHandle sub = FolderHandle::Entry(files_, level.folder.handle, entry.name);
      const OpenedFolder opened = sub.opened();
      // Only a removal that keeps files names them (`level` moves on Enter).
      std::u16string below = mayDelete_ ? Below(level, entry.name) : u"";
      if (sub.IsOpen() && Enter(opened, std::move(sub))) levels_.back().below = std::move(below);
    }
  }

 private:
  static std::u16string Below(const Level& level, const std::u16string& name) {
    return level.below.empty() ? name : level.below + u"\\" + name;
  }

  // Takes on `folder`, held by `owned` unless it is the top: a link is
  // removed as itself, a real folder is listed and becomes the level being
  // emptied. True when a level was added. May move the levels.
  bool Enter(const OpenedFolder& folder, FolderHandle owned) {
    if (IsLink(folder.attributes)) {
      if (folder.deletable) files_.RemoveFolder(folder.handle);
      return false;
    }
    // Anything else (a file where a folder was listed) is left in place.
    if (!IsRealFolder(folder.attributes)) return false;
    Level level;
    level.folder = folder;
    // What cannot be listed is not emptied; the folder then stays, and is
    // named as left by whoever looks for it afterwards.
    level.entries =
        files_.ListFolderEntries(folder.handle, kListingMask).value_or(std::vector<FolderEntry>());
    level.owned = std::move(owned);
    levels_.push_back(std::move(level));
    return true;
  }

  FileTree& files_;
  FileNameTest mayDelete_;
  std::u16string firstKept_;
  std::vector<Level> levels_;
};

}  // namespace

void DeleteFolderTree(FileTree& files, const OpenedFolder& top) {
  TreeRemoval(files).Run(top);
}

std::u16string DeleteFolderTreeKeeping(FileTree& files, const OpenedFolder& top,
                                       FileNameTest mayDelete) {
  TreeRemoval removal(files, mayDelete);
  removal.Run(top);
  return removal.FirstKept();
}

void DeleteFolderTree(FileTree& files, const std::u16string& folder) {
  const FolderHandle top = FolderHandle::ForRemoval(files, folder);
  if (top.IsOpen()) DeleteFolderTree(files, top.opened());
}

}  // namespace kestrelvin
