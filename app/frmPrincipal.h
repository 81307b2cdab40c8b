// The program's only window: names the product and offers Uninstall and
// Cancel. Its Uninstall button runs the uninstall sequence.
#pragma once

#include <string>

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

  /// Removes one product folder when `decision` says so and notes in
  /// `report` whatever of it still exists afterwards; a refused folder is
  /// noted as left for safety, one that is not there as not found.
  /// `approved` is its real path as the guard approved it. With
  /// `onlyShortcuts` (the Start-menu group), nothing of it is deleted when
  /// it holds a file that is not a shortcut, or a folder that cannot be seen
  /// into, and no such file ever is: the folder stays, named with the first
  /// one found.
  void RemoveProductFolder(const std::u16string& folder, FolderDecision decision,
                           const std::u16string& approved, const class FolderGuard& guard,
                           class UninstallReport& report, bool onlyShortcuts = false);

  /// Notes `folder` in `report` as left unless it is known to be gone.
  void NoteIfStillThere(const std::u16string& folder, class UninstallReport& report);
  /// Names the product folder that could not be opened when it is still
  /// there: a link as a link, with where it leads when that can be told.
  void NoteUnopenedFolder(const std::u16string& folder, class UninstallReport& report);

  void Unload();

  const Platform platform_;
  // This program's own file, as found when the uninstall started.
  std::u16string ownFile_;
};

}  // namespace kestrelvin
