#include "app/frmPrincipal.h"

#include "app/FolderSafety.h"
#include "app/ProductStrings.h"
#include "app/UninstallReport.h"
#include "app/basGeneral.h"
#include "app/basRegistry.h"
#include "platform/ResourceIds.h"

namespace kestrelvin {

namespace {

const char kFormName[] = "frmPrincipal";

const std::u16string kShellFoldersKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

FormSpec BuildSpec() {
  FormSpec form;
  form.name = kFormName;
  form.clientWidth = 5340;
  form.clientHeight = 1785;
  form.titleBar = false;
  form.fixedDialogBorder = true;
  form.centred = true;
  form.showInTaskbar = false;
  form.iconResource = KESTRELVIN_IDI_PRODUCT;

  ControlSpec image;
  image.name = "Image1";
  image.kind = ControlKind::Image;
  image.left = 60, image.top = 60, image.width = 1125, image.height = 1050;
  image.border = true;
  image.imageResource = KESTRELVIN_IDB_PRODUCT;

  ControlSpec title;
  title.name = "lblTitulo";
  title.kind = ControlKind::Label;
  title.left = 1320, title.top = 120, title.width = 660, title.height = 210;
  title.font = {u"Arial", 825, true, false};
  title.autoSize = true;
  title.transparent = true;
  title.tabIndex = 1;

  ControlSpec bullet;
  bullet.name = "Label1";
  bullet.kind = ControlKind::Label;
  bullet.left = 1320, bullet.top = 420, bullet.width = 75, bullet.height = 225;
  bullet.font = {u"Symbol", 900, false, true};
  bullet.text = u"\u00B7";
  bullet.autoSize = true;
  bullet.transparent = true;
  bullet.tabIndex = 4;

  ControlSpec comment;
  comment.name = "lblComent";
  comment.kind = ControlKind::Label;
  comment.left = 1560, comment.top = 480, comment.width = 3705, comment.height = 195;
  comment.autoSize = true;
  comment.wordWrap = true;
  comment.transparent = true;
  comment.tabIndex = 2;

  ControlSpec cancel;
  cancel.name = "cmdCancel";
  cancel.kind = ControlKind::PushButton;
  cancel.left = 2700, cancel.top = 1320, cancel.width = 1215, cancel.height = 375;
  cancel.text = u"&Cancel";
  cancel.isCancel = true;
  cancel.tabIndex = 3;

  ControlSpec uninstall;
  uninstall.name = "cmdDesinstal";
  uninstall.kind = ControlKind::PushButton;
  uninstall.left = 4020, uninstall.top = 1320, uninstall.width = 1215, uninstall.height = 375;
  uninstall.text = u"&Uninstall";
  uninstall.tabIndex = 0;

  form.controls = {image, title, bullet, comment, cancel, uninstall};
  return form;
}

}  // namespace

frmPrincipal::frmPrincipal(PlatformServices& platform) : platform_(platform) {}

const FormSpec& frmPrincipal::Spec() {
  static const FormSpec spec = BuildSpec();
  return spec;
}

void frmPrincipal::Show() {
  if (platform_.LoadForm(Spec(), *this)) return;
  // The user has just said yes to the uninstall; ending silently would look
  // like a finished one. Nothing is removed without the window: its warning
  // is where the folder to be emptied is shown before anything goes.
  // kOk is 0: named so that the style reads as its button and its icon.
  // cppcheck-suppress badBitmaskCheck
  const int style = mb::kOk | mb::kIconExclamation;
  platform_.ShowMessage(ProductTitle + u" could not be uninstalled: its window could not be opened. "
                        u"Nothing was removed.",
                        style);
}

void frmPrincipal::OnClick(const std::string& controlName) {
  if (controlName == "cmdCancel") cmdCancel_Click();
  if (controlName == "cmdDesinstal") cmdDesinstal_Click();
}

void frmPrincipal::Form_Load() {
  platform_.SetControlText(kFormName, "lblTitulo", ProductTitle + u" Uninstall");
  platform_.SetControlText(kFormName, "lblComent",
                           u"Press the Uninstall button to remove " + ProductTitle);
}

void frmPrincipal::cmdCancel_Click() { Unload(); }

void frmPrincipal::Unload() { platform_.UnloadForm(kFormName); }

void frmPrincipal::RemoveProductFolder(const std::u16string& folder, FolderDecision decision,
                                       UninstallReport& report) {
  switch (decision) {
    case FolderDecision::kRemove:
      DeleteFolderTree(platform_, folder);
      if (platform_.ReadAttributes(folder)) report.AddLeft(folder);
      break;
    case FolderDecision::kRefuse:
      // Named whether or not anything is there: the settings that told
      // where the product was are deleted next. Nothing is probed for it,
      // least of all a share or a device.
      report.AddLeftForSafety(folder);
      break;
    case FolderDecision::kNotThere:
      break;
  }
}

void frmPrincipal::RunUninstall() {
  const std::u16string path =
      platform_.ReadSetting(SettingsAppName, u"General", u"Path", u"");
  const std::u16string warning =
      u"The uninstall will delete the whole content inside the folder: \"" + path + u"\"";
  if (platform_.ShowMessage(warning, mb::kOkCancel | mb::kIconExclamation) !=
      mb::kResultOk)
    return;

  platform_.SetWaitPointer();
  const std::u16string& uninstallKey = UninstallKeyPath;
  const FolderGuard guard(
      platform_, ReadRegistryText(platform_, kHkeyLocalMachine, uninstallKey,
                                  u"InstallLocation", true));
  UninstallReport report;

  if (!path.empty()) {
    const std::u16string folder = InstallFolderFromSetting(path);
    RemoveProductFolder(folder, guard.DecideInstallFolder(path), report);
  }

  const std::u16string group =
      platform_.ReadSetting(SettingsAppName, u"General", u"GrupName", u"");
  // Read wide: a profile folder's name may hold letters that the ANSI code
  // page lacks or maps onto look-alikes, which would name another folder.
  const std::u16string programs =
      ReadRegistryText(platform_, kHkeyCurrentUser, kShellFoldersKey, u"Programs", false);
  if (!group.empty() && programs.empty()) {
    report.AddNotFound(u"the Start-menu group \"" + group + u"\"");
  } else if (!group.empty()) {
    const std::u16string groupFolder = JoinGroupFolder(programs, group);
    RemoveProductFolder(groupFolder, guard.DecideGroupFolder(programs, group), report);
  }

  platform_.DeleteAllSettings(SettingsAppName);
  if (platform_.SettingsExist(SettingsAppName))
    report.AddLeft(platform_.DescribeSettingsLocation(SettingsAppName));

  DeleteRegistryKey(platform_, kHkeyLocalMachine, uninstallKey);
  if (RegistryKeyExists(platform_, kHkeyLocalMachine, uninstallKey))
    report.AddLeft(u"HKEY_LOCAL_MACHINE\\" + uninstallKey);

  platform_.SetDefaultPointer();
  // kOk is 0: named so that each style reads as its buttons and its icon.
  if (report.Empty())
    // cppcheck-suppress badBitmaskCheck
    platform_.ShowMessage(ProductTitle + u" has been removed.", mb::kOk | mb::kIconInformation);
  else
    // cppcheck-suppress badBitmaskCheck
    platform_.ShowMessage(report.Text(), mb::kOk | mb::kIconExclamation);
  Unload();
}

}  // namespace kestrelvin
