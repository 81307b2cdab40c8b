#include "app/RestartRemoval.h"

#include <vector>

#include "app/PathRules.h"
#include "platform/FolderHandle.h"

namespace kestrelvin {

namespace {

std::u16string ParentOf(const std::u16string& path) {
  const std::size_t cut = path.find_last_of(u'\\');
  return cut == std::u16string::npos ? u"" : path.substr(0, cut);
}

std::u16string NameOf(const std::u16string& path) {
  return path.substr(path.find_last_of(u'\\') + 1);
}

// True when `folder` holds exactly one entry, `name`.
bool HoldsOnly(FileTree& files, const std::u16string& folder,
               const std::u16string& name) {
  const FolderHandle opened = FolderHandle::ForRemoval(files, folder);
  if (!opened.IsOpen()) return false;
  const FolderListing listing = files.ListFolderEntries(
      opened.get(), attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory);
  if (!listing) return false;
  std::vector<std::u16string> names;
  for (const FolderEntry& entry : *listing)
    if (entry.name != u"." && entry.name != u"..") names.push_back(entry.name);
  return names.size() == 1 && names[0] == name;
}

}  // namespace

AtRestart LeaveOwnFileToRestart(FileTree& files, OwnProgram& program,
                                const std::u16string& own, const std::u16string& top) {
  if (own.empty() || top.empty() || !IsStrictlyInside(own, top) ||
      !program.IsOwnProgramFile(own))
    return AtRestart::kNothing;

  // The folders from the file's own up to the top, innermost first, and
  // whether the file is all that each of them still holds.
  std::vector<std::u16string> folders;
  bool onlyTheFile = true;
  for (std::u16string inner = own; IsStrictlyInside(inner, top);) {
    const std::u16string folder = ParentOf(inner);
    onlyTheFile = onlyTheFile && HoldsOnly(files, folder, NameOf(inner));
    folders.push_back(folder);
    inner = folder;
  }

  // A deletion at start-up goes by path and passes no check of its own, so
  // nothing is ever left to it but this program and the folders that hold
  // it. Those are safe to name: whoever could swap one of them for a link
  // could as well have replaced the program an administrator is running.
  if (!program.DeleteAtRestart(own)) return AtRestart::kNothing;
  if (!onlyTheFile) return AtRestart::kFile;
  for (const std::u16string& folder : folders)
    if (!program.DeleteAtRestart(folder)) return AtRestart::kFile;
  return AtRestart::kFileAndFolders;
}

}  // namespace kestrelvin
