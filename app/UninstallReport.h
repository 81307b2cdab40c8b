// What of the product an uninstall left behind, and the message that says so.
#pragma once

#include <string>
#include <vector>

namespace kestrelvin {

class UninstallReport {
 public:
  /// Something that still exists after its removal was tried.
  void AddLeft(const std::u16string& item) { items_.push_back(item); }

  /// A folder that was not removed because it did not look like the
  /// product's own, whether or not it exists.
  void AddLeftForSafety(const std::u16string& folder) {
    items_.push_back(Shown(folder) + u" (left in place for safety)");
  }

  /// A Start-menu group that was not removed because it does not lie in the
  /// account's own Start menu, whether or not it exists.
  void AddGroupNotInStartMenu(const std::u16string& folder) {
    items_.push_back(Shown(folder) + u" (left in place: not in your Start menu's Programs folder)");
  }

  /// A Start-menu group that stays because it holds `file` (its path below
  /// the group), which is not a shortcut.
  void AddGroupNotOnlyShortcuts(const std::u16string& folder, const std::u16string& file) {
    items_.push_back(Shown(folder) + u" (left in place: it holds \"" + Shown(file) +
                     u"\", which is not a shortcut)");
  }

  /// A Start-menu group that stays because what its folder `hidden` (its
  /// path below the group; empty for the group itself) holds could not be
  /// read: it may hold anything.
  void AddGroupNotSeenWhole(const std::u16string& folder, const std::u16string& hidden) {
    items_.push_back(Shown(folder) + u" (left in place: what " +
                     (hidden.empty() ? u"it" : u"\"" + Shown(hidden) + u"\"") +
                     u" holds could not be read)");
  }

  /// A link in the place of a product folder, left with what it leads to
  /// (`leadsTo`, empty when that cannot be told).
  void AddLinkLeft(const std::u16string& link, const std::u16string& leadsTo) {
    items_.push_back(Shown(link) +
                     (leadsTo.empty() ? u" (a link" : u" (a link to " + Shown(leadsTo)) +
                     u", left in place for safety)");
  }

  /// Something of the product whose place could not be found.
  void AddNotFound(const std::u16string& item) { items_.push_back(Shown(item) + u" (not found)"); }

  /// This program's folder, which Windows deletes with the program in it
  /// when it next starts.
  void AddFolderAtRestart(const std::u16string& folder) {
    notes_.push_back(u"The uninstaller and its folder will be deleted when Windows restarts: " +
                     folder);
  }

  /// This program's own file, which Windows deletes when it next starts.
  void AddFileAtRestart(const std::u16string& file) {
    notes_.push_back(u"The uninstaller will be deleted when Windows restarts: " + file);
  }

  /// A folder that a setting or the Uninstall entry named but that is one of
  /// the machine's own: never removed, and said in a sentence of its own,
  /// apart from what is left of the product, so that nobody removes it by
  /// hand. A folder already said is not said again.
  void AddMachineFolder(const std::u16string& folder);

  /// True when nothing is left.
  bool Empty() const { return items_.empty(); }

  /// The closing message, lines separated by CR LF: the plain completion
  /// when nothing is left, otherwise every item left; with what Windows will
  /// delete when it restarts; last, each of the machine's folders that was
  /// named, in a paragraph of its own.
  std::u16string Text() const;

  /// The message box style of Text(): information, or a warning when
  /// something is left.
  int Style() const;

  /// `text` as the message shows it: a NUL would end the message there and
  /// hide every item after it, so each becomes U+FFFD.
  static std::u16string Shown(std::u16string text);

 private:
  std::vector<std::u16string> items_;
  std::vector<std::u16string> notes_;
  std::vector<std::u16string> machineFolders_;
};

}  // namespace kestrelvin
