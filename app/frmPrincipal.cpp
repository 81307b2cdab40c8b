#include "app/frmPrincipal.h"

#include "app/FolderGuard.h"
#include "app/GroupContent.h"
#include "app/ProductStrings.h"
#include "app/RestartRemoval.h"
#include "app/ShownValue.h"
#include "app/UninstallReport.h"
#include "app/basGeneral.h"
#include "app/basRegistry.h"
#include "platform/FolderHandle.h"
#include "platform/ResourceIds.h"

namespace kestrelvin {

namespace {

const char kFormName[] = "frmPrincipal";

const std::u16string kShellFoldersKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// One control of the window, in twips.
struct ControlRow {
  const char* name;
  ControlKind kind;
  int left, top, width, height;
  int tabIndex;  // -1: not in the tab order
  const char16_t* text;
  FontSpec font;
  bool autoSize, wordWrap, border, isCancel;
  int imageResource;
};

const FontSpec kDialogFont = {};
const FontSpec kTitleFont = {u"Arial", 825, true, false};
const FontSpec kBulletFont = {u"Symbol", 900, false, true};
constexpr bool y = true, n = false;

// The window's controls, as its designer laid them out.
const ControlRow kControls[] = {
    // name           kind                    left  top   width height tab text           font         autoSize wrap border cancel image
    {"Image1",       ControlKind::Image,      60,   60,   1125, 1050,  -1, u"",           kDialogFont, n, n, y, n, KESTRELVIN_IDB_PRODUCT},
    {"lblTitulo",    ControlKind::Label,      1320, 120,  660,  210,   1,  u"",           kTitleFont,  y, n, n, n, 0},
    {"Label1",       ControlKind::Label,      1320, 420,  75,   225,   4,  u"\u00B7",     kBulletFont, y, n, n, n, 0},
    {"lblComent",    ControlKind::Label,      1560, 480,  3705, 195,   2,  u"",           kDialogFont, y, y, n, n, 0},
    {"cmdCancel",    ControlKind::PushButton, 2700, 1320, 1215, 375,   3,  u"&Cancel",    kDialogFont, n, n, n, y, 0},
    {"cmdDesinstal", ControlKind::PushButton, 4020, 1320, 1215, 375,   0,  u"&Uninstall", kDialogFont, n, n, n, n, 0},
};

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
  for (const ControlRow& row : kControls) {
    ControlSpec control;
    control.name = row.name;
    control.kind = row.kind;
    control.left = row.left, control.top = row.top;
    control.width = row.width, control.height = row.height;
    control.tabIndex = row.tabIndex;
    control.text = row.text;
    control.font = row.font;
    control.autoSize = row.autoSize;
    control.wordWrap = row.wordWrap;
    control.border = row.border;
    control.isCancel = row.isCancel;
    control.imageResource = row.imageResource;
    form.controls.push_back(control);
  }
  return form;
}

}  // namespace

frmPrincipal::frmPrincipal(const Platform& platform) : platform_(platform) {}

const FormSpec& frmPrincipal::Spec() {
  static const FormSpec spec = BuildSpec();
  return spec;
}

void frmPrincipal::Show() {
  if (platform_.ui.LoadForm(Spec(), *this)) return;
  // The user has just said yes to the uninstall; ending silently would look
  // like a finished one. Nothing is removed without the window: its warning
  // is where the folder to be emptied is shown before anything goes.
  // kOk is 0: named so that the style reads as its button and its icon.
  // cppcheck-suppress badBitmaskCheck
  const int style = mb::kOk | mb::kIconExclamation;
  platform_.ui.SetExitCode(exitcode::kPartsLeft);
  platform_.ui.ShowMessage(ProductTitle + u" could not be uninstalled: its window could not be opened. "
                        u"Nothing was removed.",
                        style);
}

void frmPrincipal::OnClick(const std::string& controlName) {
  if (controlName == "cmdCancel") cmdCancel_Click();
  if (controlName == "cmdDesinstal") cmdDesinstal_Click();
}

void frmPrincipal::Form_Load() {
  platform_.ui.SetControlText(kFormName, "lblTitulo", ProductTitle + u" Uninstall");
  platform_.ui.SetControlText(kFormName, "lblComent",
                           u"Press the Uninstall button to remove " + ProductTitle);
}

void frmPrincipal::cmdCancel_Click() {
  platform_.ui.SetExitCode(exitcode::kCancelled);
  Unload();
}

void frmPrincipal::Unload() { platform_.ui.UnloadForm(kFormName); }

void frmPrincipal::RemoveProductFolder(const std::u16string& folder, FolderDecision decision,
                                       const std::u16string& approved,
                                       const FolderGuard& guard, UninstallReport& report,
                                       bool onlyShortcuts) {
  switch (decision) {
    case FolderDecision::kRemove:
      break;
    case FolderDecision::kRefuse:
      // Named while the last look finds it there: the settings that told
      // where the product was are deleted next. A share, a device or a
      // value longer than any path is never asked anything, and is named.
      report.AddLeftForSafety(folder);
      return;
    case FolderDecision::kNotInStartMenu:
      report.AddGroupNotInStartMenu(folder);
      return;
    case FolderDecision::kMachineFolder:
      // Not the product's, whatever named it: said apart from what is left,
      // so that nobody removes it by hand.
      report.AddMachineFolder(folder);
      return;
    case FolderDecision::kHoldsUserFolder:
      report.AddHoldsUserFolder(folder, guard.UserFolderIn(approved));
      return;
    case FolderDecision::kNotThere:
      // Named only if something turns up there before the last look.
      report.AddPlace(folder, folder);
      return;
  }
  // The folder is opened once and held; everything below is reached through
  // that handle, so what the guard checks here is what gets removed.
  FolderHandle top = FolderHandle::ForRemoval(platform_.files, folder);
  if (!top.IsOpen()) {
    NoteUnopenedFolder(folder, report);
    return;
  }
  const bool isLink = (top.opened().attributes & attr::kReparsePoint) != 0;
  const std::u16string real = platform_.files.RealPathOf(top.get());
  if (!guard.IsStillApproved(approved, real, isLink)) {
    top.Close();
    report.AddLeftForSafety(folder);
    return;
  }
  std::u16string kept;
  if (onlyShortcuts) {
    // A group holds shortcuts: a folder holding anything else is someone's
    // data, whatever the values that named it say. It is looked at whole
    // before anything of it goes, through the handle the removal uses; a
    // file that turns up after the look is still kept by its name.
    const GroupLook look = LookAtGroup(platform_.files, top.opened());
    if (look.finding != GroupLook::Finding::kOnlyShortcuts) {
      top.Close();
      if (look.finding == GroupLook::Finding::kOtherFile)
        report.AddGroupNotOnlyShortcuts(folder, look.below);
      else
        report.AddGroupNotSeenWhole(folder, look.below);
      return;
    }
    kept = DeleteFolderTreeKeeping(platform_.files, top.opened(), IsStartMenuFileName);
  } else {
    DeleteFolderTree(platform_.files, top.opened());
  }
  top.Close();
  if (!kept.empty()) {
    report.AddGroupNotOnlyShortcuts(folder, kept);
    return;
  }
  // The uninstaller itself may live in the folder it removes; Windows keeps
  // a running program's file, so it goes when Windows next starts.
  switch (LeaveOwnFileToRestart(platform_.files, platform_.own, ownFile_, real)) {
    case AtRestart::kFileAndFolders:
      report.AddFolderAtRestart(folder);
      return;
    case AtRestart::kFile:
      report.AddFileAtRestart(ownFile_);
      break;
    case AtRestart::kNothing:
      break;
  }
  report.AddPlace(folder, folder);
}

void frmPrincipal::NoteUnopenedFolder(const std::u16string& folder, UninstallReport& report) {
  // Where the system would only open what a link leads to (Wine), the link
  // is not opened at all: it stays, and the user is told it is a link.
  const AttributesLookup found = platform_.files.ReadAttributes(folder);
  if (found.presence == Presence::kThere && (found.attributes & attr::kReparsePoint))
    report.AddLinkLeft(folder, platform_.files.ResolveFolder(folder).real);
  else
    report.AddPlace(folder, folder);
}

void frmPrincipal::NoteWhatTheLastLookFinds(const FolderGuard& guard,
                                            const std::vector<std::u16string>& uninstallKeys,
                                            UninstallReport& report) {
  // Whatever cannot be read counts as still there; only "not found" or a
  // folder pending deletion counts as gone.
  report.ForgetGone(
      [&guard](const std::u16string& place) { return guard.LookAt(place) == Presence::kAbsent; });
  if (platform_.settings.SettingsExist(SettingsAppName))
    report.AddLeft(platform_.settings.DescribeSettingsLocation(SettingsAppName));
  // Named as it is really called when it stays.
  for (const std::u16string& uninstallKey : uninstallKeys)
    if (FindRegistryKey(platform_.registry, kHkeyLocalMachine, uninstallKey) != Presence::kAbsent)
      report.AddLeft(u"HKEY_LOCAL_MACHINE\\" + uninstallKey);
}

void frmPrincipal::NoteOwnGroup(const SettingLookup& group, const std::u16string& programsValue,
                                const FolderGuard& guard, UninstallReport& report) {
  // Where Windows keeps the account's Start menu, whatever the Programs
  // value says: the group may be there too. Never one of Windows' own
  // groups, nor anything reached through a link: a group that really lies
  // elsewhere is not the one in the Start menu.
  if (group.presence != Presence::kThere || group.text.empty()) return;
  const std::u16string& programs = guard.OwnProgramsFolder();
  const bool plain = IsPlainRelativePath(group.text);
  if ((plain && programs.empty()) || (!plain && programsValue.empty())) {
    report.AddNotFound(u"the Start-menu group \"" + group.text + u"\"");
    return;
  }
  if (!plain || guard.IsWindowsOwnGroup(group.text)) return;
  const std::u16string folder = JoinGroupFolder(programs, group.text);
  // One that holds one of the machine's folders is said apart, or not at
  // all: never listed to be removed by hand.
  if (folder.size() > kLongestPath || guard.NamesMachineFolder(folder)) return;
  const FolderLookup found = platform_.files.ResolveFolder(folder);
  if (found.presence == Presence::kThere && !SamePathIgnoringCase(found.real, folder)) return;
  // The group the Programs value named is this folder: named already.
  if (found.presence == Presence::kThere && !programsValue.empty() &&
      IsPlainDrivePath(programsValue) && programsValue.size() + group.text.size() < kLongestPath &&
      SamePathIgnoringCase(
          platform_.files.ResolveFolder(JoinGroupFolder(programsValue, group.text)).real, folder))
    return;
  report.AddPlace(folder, folder);
}

void frmPrincipal::RunUninstall() {
  const SettingLookup pathSetting =
      platform_.settings.LookUpSetting(SettingsAppName, u"General", u"Path");
  const std::u16string path = pathSetting.presence == Presence::kThere ? pathSetting.text : u"";
  // Shown, not written: what it names is still what gets removed, but a
  // line break or a direction override in it would reword the question.
  const std::u16string warning = u"The uninstall will delete the whole content inside the folder: \"" +
                                ShownValue(path) + u"\"";
  if (platform_.ui.ShowMessage(warning, mb::kOkCancel | mb::kIconExclamation) !=
      mb::kResultOk)
    return;

  platform_.ui.SetWaitPointer();
  // Started from its own folder, the program holds it as its current one.
  ownFile_ = platform_.own.OwnProgramFile();
  platform_.own.LeaveCurrentFolder();
  const FolderGuard guard = BuildFolderGuard(platform_.registry, platform_.files, platform_.machine);
  UninstallReport report;

  // A value that is there but cannot be read may name anything: the product
  // may still be where it says.
  if (pathSetting.presence == Presence::kUnknown)
    report.AddLeft(u"the installation folder named in the settings (the setting could not be read)");
  if (!path.empty()) {
    const std::u16string folder = InstallFolderFromSetting(path);
    std::u16string approved;
    const FolderDecision decision = guard.DecideInstallFolder(path, &approved);
    RemoveProductFolder(folder, decision, approved, guard, report);
  }
  // The folders the administrators' record names are the product's, whatever
  // the Path said: still there when the Path named another folder (a link
  // to it included), or none, each is named as left, once.
  // One that holds the user's own folders is named with them: removed by
  // hand whole, it would take the user's data along.
  for (const std::u16string* folder : {&guard.RecordedFolder(), &guard.OtherRecordedFolder()}) {
    if (folder->empty() || SamePathIgnoringCase(InstallFolderFromSetting(path), *folder)) continue;
    const std::u16string user = guard.UserFolderIn(*folder);
    if (user.empty())
      report.AddPlace(*folder, *folder);
    else
      report.AddHoldsUserFolder(*folder, user);
  }
  for (const std::u16string& machine : guard.RecordedMachineFolders()) report.AddMachineFolder(machine);

  const SettingLookup group =
      platform_.settings.LookUpSetting(SettingsAppName, u"General", u"GrupName");
  // Read wide: a profile folder's name may hold letters that the ANSI code
  // page lacks or maps onto look-alikes, which would name another folder.
  const std::u16string programs =
      ReadRegistryText(platform_.registry, kHkeyCurrentUser, kShellFoldersKey, u"Programs", false);
  if (group.presence == Presence::kUnknown) {
    // The program knows no name of its own for the group.
    report.AddLeft(u"the Start-menu group named in the settings (the setting could not be read)");
  } else if (!group.text.empty() && !programs.empty()) {
    const std::u16string groupFolder = JoinGroupFolder(programs, group.text);
    std::u16string approved;
    const FolderDecision decision = guard.DecideGroupFolder(programs, group.text, &approved);
    RemoveProductFolder(groupFolder, decision, approved, guard, report, true);
  }
  NoteOwnGroup(group, programs, guard, report);

  platform_.settings.DeleteAllSettings(SettingsAppName);
  // Under each name the product's key may have: a name the code page reads
  // otherwise is never taken for the key being gone.
  const std::vector<std::u16string> uninstallKeys = ProductUninstallKeyPaths(platform_.registry);
  for (const std::u16string& uninstallKey : uninstallKeys)
    DeleteRegistryKey(platform_.registry, kHkeyLocalMachine, uninstallKey);
  NoteWhatTheLastLookFinds(guard, uninstallKeys, report);

  platform_.ui.SetDefaultPointer();
  platform_.ui.SetExitCode(report.ExitCode());
  platform_.ui.ShowMessage(report.Text(), report.Style());
  Unload();
}

}  // namespace kestrelvin
