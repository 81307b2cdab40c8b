#include "app/frmPrincipal.h"

#include "app/FolderSafety.h"
#include "app/ProductStrings.h"
#include "app/RestartRemoval.h"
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

void frmPrincipal::Show() { platform_.LoadForm(Spec(), *this); }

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

void frmPrincipal::RemoveProductFolder(const std::u16string& folder, bool safe,
                                       const std::u16string& approved,
                                       const FolderGuard& guard, UninstallReport& report) {
  if (!safe) {
    // A share or a device is never probed; it is named all the same.
    if (IsUncOrDevicePath(folder) || platform_.ReadAttributes(folder))
      report.AddLeftForSafety(folder);
    return;
  }
  // The folder is opened once and held; everything below is reached through
  // that handle, so what the guard checks here is what gets removed.
  const OpenedFolder top = platform_.OpenFolderForRemoval(folder);
  if (top.handle == kNoFile) {
    if (platform_.ReadAttributes(folder)) report.AddLeft(folder);
    return;
  }
  const bool isLink = (top.attributes & attr::kReparsePoint) != 0;
  if (!guard.IsStillApproved(approved, platform_.RealPathOf(top.handle), isLink)) {
    platform_.CloseFolder(top.handle);
    report.AddLeftForSafety(folder);
    return;
  }
  const std::u16string real = platform_.RealPathOf(top.handle);
  DeleteFolderTree(platform_, top);
  platform_.CloseFolder(top.handle);
  // The uninstaller itself may live in the folder it removes; Windows keeps
  // a running program's file, so it goes when Windows next starts.
  switch (LeaveOwnFileToRestart(platform_, ownFile_, real)) {
    case AtRestart::kFileAndFolders:
      report.AddFolderAtRestart(folder);
      return;
    case AtRestart::kFile:
      report.AddFileAtRestart(ownFile_);
      break;
    case AtRestart::kNothing:
      break;
  }
  if (platform_.ReadAttributes(folder)) report.AddLeft(folder);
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
  // Started from its own folder, the program holds it as its current one.
  ownFile_ = platform_.OwnProgramFile();
  platform_.LeaveCurrentFolder();
  const FolderGuard guard(platform_);
  UninstallReport report;

  if (!path.empty()) {
    const std::u16string folder = InstallFolderFromSetting(path);
    std::u16string approved;
    const bool safe = guard.IsSafeInstallFolder(path, &approved);
    RemoveProductFolder(folder, safe, approved, guard, report);
  }

  const std::u16string group =
      platform_.ReadSetting(SettingsAppName, u"General", u"GrupName", u"");
  const std::u16string programs = CutAtFirstNul(RegistryValueToText(
      ReadRegistryValue(platform_, kHkeyCurrentUser, kShellFoldersKey, u"Programs")));
  if (!group.empty() && !programs.empty()) {
    const std::u16string groupFolder = JoinGroupFolder(programs, group);
    std::u16string approved;
    const bool safe = guard.IsSafeGroupFolder(programs, group, &approved);
    RemoveProductFolder(groupFolder, safe, approved, guard, report);
  }

  platform_.DeleteAllSettings(SettingsAppName);
  if (platform_.SettingsExist(SettingsAppName))
    report.AddLeft(platform_.DescribeSettingsLocation(SettingsAppName));

  const std::u16string& uninstallKey = UninstallKeyPath;
  DeleteRegistryKey(platform_, kHkeyLocalMachine, uninstallKey);
  if (RegistryKeyExists(platform_, kHkeyLocalMachine, uninstallKey))
    report.AddLeft(u"HKEY_LOCAL_MACHINE\\" + uninstallKey);

  platform_.SetDefaultPointer();
  platform_.ShowMessage(report.Text(), report.Style());
  Unload();
}

}  // namespace kestrelvin
