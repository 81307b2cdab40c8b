// What of the product an uninstall left behind, and the message that says so.
#pragma once

#include <string>
#include <vector>

#include "app/ShownValue.h"

namespace kestrelvin {

/// The exit codes the program ends with, as Windows Installer numbers them,
/// for the scripts and deployment tools that start an uninstaller.
namespace exitcode {
constexpr int kRemoved = 0;         // nothing of the product is left
constexpr int kPartsLeft = 1603;    // something of it is, or may be, left
constexpr int kCancelled = 1602;    // the user said no; nothing was removed
constexpr int kAlreadyRunning = 1618;  // another copy runs; nothing was done
constexpr int kRestartLeft = 3010;  // only what Windows deletes at restart is left
}  // namespace exitcode

class UninstallReport {
 public:
  /// Something that is, or may be, still there, and is named whatever the
  /// last look finds: it was looked at already, or cannot be looked at.
  void AddLeft(const std::u16string& item) { Add(Shown(item), u""); }

  /// A place of the product, named as `item` while the last look finds
  /// something at `place`: a plain local folder. Once a line names a place,
  /// another for the same place is not added.
  void AddPlace(const std::u16string& item, const std::u16string& place);

  /// A folder that was not removed because it did not look like the
  /// product's own: named while the last look finds it there, and always
  /// when it is not a plain local folder, which nothing is asked about.
  void AddLeftForSafety(const std::u16string& folder) {
    AddFolderLine(folder, u" (left in place for safety)");
  }

  /// A Start-menu group that was not removed because it does not lie in the
  /// account's own Start menu; named as above.
  void AddGroupNotInStartMenu(const std::u16string& folder) {
    AddFolderLine(folder, u" (left in place: not in your Start menu's Programs folder)");
  }

  /// The product's folder, kept because one of the user's own folders
  /// (`userFolder`, placed where the user's settings say) is, or lies in,
  /// it; named while it is there.
  void AddHoldsUserFolder(const std::u16string& folder, const std::u16string& userFolder) {
    AddFolderLine(folder, userFolder.empty()
                              ? std::u16string(u" (left in place: one of your own folders is in it)")
                              : u" (left in place: your own folder \"" + Shown(userFolder) +
                                    u"\" is in it)");
  }

  /// A Start-menu group that stays because it holds `file` (its path below
  /// the group), which is not a shortcut.
  void AddGroupNotOnlyShortcuts(const std::u16string& folder, const std::u16string& file) {
    AddFolderLine(folder, u" (left in place: it holds \"" + Shown(file) +
                              u"\", which is not a shortcut)");
  }

  /// A Start-menu group that stays because what its folder `hidden` (its
  /// path below the group; empty for the group itself) holds could not be
  /// read: it may hold anything.
  void AddGroupNotSeenWhole(const std::u16string& folder, const std::u16string& hidden) {
    AddFolderLine(folder, u" (left in place: what " +
                              (hidden.empty() ? u"it" : u"\"" + Shown(hidden) + u"\"") +
                              u" holds could not be read)");
  }

  /// A link in the place of a product folder, left with what it leads to
  /// (`leadsTo`, empty when that cannot be told).
  void AddLinkLeft(const std::u16string& link, const std::u16string& leadsTo) {
    AddFolderLine(link, (leadsTo.empty() ? u" (a link" : u" (a link to " + Shown(leadsTo)) +
                            std::u16string(u", left in place for safety)"));
  }

  /// Something of the product whose place could not be found: a doubt,
  /// always named. `item` is shown whole, so it holds the value it names
  /// once and no text of ours that ShownValue would change.
  void AddNotFound(const std::u16string& item) { Add(Shown(item) + u" (not found)", u""); }

  /// This program's folder, which Windows deletes with the program in it
  /// when it next starts.
  void AddFolderAtRestart(const std::u16string& folder) {
    notes_.push_back(u"The uninstaller and its folder will be deleted when Windows restarts: " +
                     Shown(folder));
  }

  /// This program's own file, which Windows deletes when it next starts.
  void AddFileAtRestart(const std::u16string& file) {
    notes_.push_back(u"The uninstaller will be deleted when Windows restarts: " + Shown(file));
  }

  /// A folder that a setting or the Uninstall entry named but that is one of
  /// the machine's own: never removed, and said in a sentence of its own,
  /// apart from what is left of the product, so that nobody removes it by
  /// hand. A folder already said is not said again.
  void AddMachineFolder(const std::u16string& folder);

  /// The last look: every line whose place `isGone` finds gone is dropped.
  /// The one place where what was seen becomes what is said.
  template <class IsGone>
  void ForgetGone(IsGone isGone) {
    std::vector<Line> kept;
    for (Line& line : lines_)
      if (line.place.empty() || !isGone(line.place)) kept.push_back(std::move(line));
    lines_ = std::move(kept);
  }

  /// True when nothing is left.
  bool Empty() const { return lines_.empty(); }

  /// The closing message, lines separated by CR LF: the plain completion
  /// when nothing is left, otherwise every item left; with what Windows will
  /// delete when it restarts; last, each of the machine's folders that was
  /// named, in a paragraph of its own.
  std::u16string Text() const;

  /// The message box style of Text(): information, or a warning when
  /// something is left.
  int Style() const;

  /// The exit code that tells the same: nothing left, only the restart's
  /// work left, or parts left.
  int ExitCode() const;

  /// `text` as the message shows it (ShownValue): a line break in a value
  /// would start a line of the value's own in the list of what to remove
  /// by hand, a NUL would end the message there. Every text that holds a
  /// value goes through it, once.
  static std::u16string Shown(const std::u16string& text) { return ShownValue(text); }

 private:
  struct Line {
    std::u16string text;
    std::u16string place;  // looked at last; empty: named whatever
  };
  void Add(const std::u16string& text, const std::u16string& place);
  /// `folder` with `reason`, looked at last only when it is a plain local
  /// folder: a share, a device or a value longer than any path is never
  /// asked anything, and one longer is named in part.
  void AddFolderLine(const std::u16string& folder, const std::u16string& reason);

  std::vector<Line> lines_;
  std::vector<std::u16string> notes_;
  std::vector<std::u16string> machineFolders_;
};

}  // namespace kestrelvin
