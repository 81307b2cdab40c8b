// The program's only window: names the product and offers Uninstall and
// Cancel. Its Uninstall button runs the uninstall sequence.
#pragma once

#include <string>
#include <vector>

#include "app/FolderGuard.h"
#include "platform/FormSpec.h"
#include "platform/Platform.h"

namespace kestrelvin {

class frmPrincipal final : public FormEvents {
 public:
  explicit frmPrincipal(const Platform& platform);

  /// The window as data: properties and controls in twips.
  static const FormSpec& Spec();

  /// Loads and shows the window without waiting for it. When it cannot be
  /// loaded, says so and that nothing was removed.
  void Show();

  void OnLoad() override { Form_Load(); }
  void OnClick(const std::string& controlName) override;

 private:
  void Form_Load();
  void cmdCancel_Click();
  void cmdDesinstal_Click() { RunUninstall(); }

  /// Warns with the installation folder, removes the product's folders,
  /// settings and Uninstall entry, reports what is left, and unloads.
  void RunUninstall();

  /// Removes one product folder when `decision` says so and notes it in
  /// `report` for the last look, with the reason a refusal gave.
  /// `approved` is its real path as the guard approved it. With
  /// `onlyShortcuts` (the Start-menu group), nothing of it is deleted when
  /// it holds a file that is not a shortcut, or a folder that cannot be seen
  /// into, and no such file ever is: the folder stays, named with the first
  /// one found.
  void RemoveProductFolder(const std::u16string& folder, FolderDecision decision,
                           const std::u16string& approved, const class FolderGuard& guard,
                           class UninstallReport& report, bool onlyShortcuts = false);

  /// Names the product folder that could not be opened while it is still
  /// there: a link as a link, with where it leads when that can be told.
  void NoteUnopenedFolder(const std::u16string& folder, class UninstallReport& report);

  /// The group `group` names in the account's own Programs folder, where
  /// Windows keeps it: a place of the product's for the last look. Where
  /// that cannot be known (no profile; a name no folder has, with no
  /// Programs value), the group is named as not found.
  void NoteOwnGroup(const SettingLookup& group, const std::u16string& programsValue,
                    const class FolderGuard& guard, class UninstallReport& report);

  /// The last look at every place the product may occupy: each folder
  /// noted, the settings and the Uninstall key. Whatever it finds, or cannot
  /// tell, stays named; only what is seen gone is not.
  void NoteWhatTheLastLookFinds(const class FolderGuard& guard,
                                const std::vector<std::u16string>& uninstallKeys,
                                class UninstallReport& report);

  void Unload();

  const Platform platform_;
  // This program's own file, as found when the uninstall started.
  std::u16string ownFile_;
};

}  // namespace kestrelvin
