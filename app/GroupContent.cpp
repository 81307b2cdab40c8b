#include "app/GroupContent.h"

#include <vector>

#include "app/basGeneral.h"
#include "platform/FolderHandle.h"

namespace kestrelvin {

namespace {

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool EndsWithIgnoringAsciiCase(const std::u16string& text, const std::u16string& end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (AsciiUpper(text[text.size() - end.size() + i]) != AsciiUpper(end[i])) return false;
  return true;
}

// One folder being looked at: its listing, how far the look has got, and
// its path below the top.
struct Level {
  FolderHandle owned;  // empty for the top, which the caller holds
  std::vector<FolderEntry> entries;
  std::size_t next = 0;
  std::u16string below;
};

}  // namespace

bool IsStartMenuFileName(const std::u16string& name) {
  static const std::u16string kEndings[] = {u".lnk", u".url", u".pif", u".website", u".appref-ms"};
  for (const std::u16string& ending : kEndings)
    if (EndsWithIgnoringAsciiCase(name, ending)) return true;
  // Windows' own: a folder's look and its pictures' cache.
  return (name.size() == 11 && EndsWithIgnoringAsciiCase(name, u"desktop.ini")) ||
         (name.size() == 9 && EndsWithIgnoringAsciiCase(name, u"Thumbs.db"));
}

GroupLook LookAtGroup(FileTree& files, const OpenedFolder& top) {
  if (!IsRealFolder(top.attributes)) return {};
  const auto unseen = [](const std::u16string& below) {
    return GroupLook{GroupLook::Finding::kUnseen, below};
  };
  // The open folders from the top down, held on the heap as in the
  // removal: a tree of any depth costs one open folder per level.
  std::vector<Level> levels(1);
  FolderListing listing = files.ListFolderEntries(top.handle, kListingMask);
  if (!listing) return unseen(u"");
  levels.back().entries = std::move(*listing);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    const FolderEntry entry = level.entries[level.next++];
    if (entry.name == u"." || entry.name == u"..") continue;
    const std::u16string below = level.below.empty() ? entry.name : level.below + u"\\" + entry.name;
    if (!(entry.attributes & attr::kDirectory)) {
      if (!IsStartMenuFileName(entry.name)) return {GroupLook::Finding::kOtherFile, below};
      continue;
    }
    if (entry.attributes & attr::kReparsePoint) continue;
    // What is entered is decided by the handle just opened: the entry may
    // have been swapped for a link since it was listed. A folder that cannot
    // be opened or listed is not empty for it: the removal would delete the
    // shortcuts around it and leave whatever it holds.
    const FileHandle parent = level.owned.IsOpen() ? level.owned.get() : top.handle;
    FolderHandle sub = FolderHandle::Entry(files, parent, entry.name);
    if (!sub.IsOpen() || !IsRealFolder(sub.opened().attributes)) return unseen(below);
    listing = files.ListFolderEntries(sub.get(), kListingMask);
    if (!listing) return unseen(below);
    Level inner;
    inner.entries = std::move(*listing);
    inner.owned = std::move(sub);
    inner.below = below;
    levels.push_back(std::move(inner));  // `level` is not used after this
  }
  return {};
}

}  // namespace kestrelvin
