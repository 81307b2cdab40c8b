// A case put onto the fake: folders, files, links, settings and registry.
#include <algorithm>

#include "app/ProductStrings.h"
#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

using testing::FakePlatform;
using testing::Narrow;
using testing::FromCodePage;
using testing::ToCodePage;

namespace {

const std::string kShellFolders =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

const std::string kOtherUninstallKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other";

const std::u16string kOtherApp = u"Another app";

// The name the product's key has on the case's machine, and its place.
std::u16string ProductKeyName(const Case& c) {
  // The 1252 bytes of the name are read back through the machine's own code page, so where that
  // page maps a byte differently the key's name is not UninstallEntryName.
  return c.ansiSetupKey ? FromCodePage(c.codePage, UninstallEntryName1252) : UninstallEntryName;
}

}  // namespace

// Carries no hive, since callers put their own in front: UninstallKey the short "HKLM\",
// ParseItems the long name the message shows.
std::u16string ProductKeyPath(const Case& c) {
  return UninstallParentPath + u"\\" + ProductKeyName(c);
}

std::string UninstallKey(const Case& c) { return "HKLM\\" + Narrow(ProductKeyPath(c)); }

// Expects a fresh fake, as the folder lists are appended to. RunAndCheck takes its first snapshot
// after this, so whatever is put here counts as there before the run.
void SetUp(const Case& c, FakePlatform& platform) {
  // Each system folder lands in exactly one list, the user's if the case also names it there,
  // spelled identically.
  for (const std::u16string& folder : c.systemFolders)
    (std::find(c.userFolders.begin(), c.userFolders.end(), folder) == c.userFolders.end()
         ? platform.systemFolders
         : platform.userFolders)
        .push_back(folder);
  platform.systemTrees = c.systemTrees;
  platform.userProfile = c.userProfile;
  platform.profilesRoot = c.profilesRoot;
  platform.profileList = c.profileList;
  platform.sharedDataFolders = c.sharedFolders;
  platform.programFilesFolders = c.programFilesFolders;
  platform.computerNames = c.computerNames;
  platform.driveVolumes = c.volumes;
  platform.systemVariables[u"SYSTEMDRIVE"] = c.systemDrive;
  for (const Entry& e : c.folders) platform.AddFolder(e.path, e.attributes);
  for (const Entry& e : c.files) platform.AddFile(e.path, e.attributes);
  for (const Link& l : c.links) platform.AddLink(l.path, l.target, l.toFolder);
  for (const std::u16string& l : c.locked) platform.LockFile(l);
  platform.failing = c.failing;

  // On the product's drive: a product folder "D:\App" gives "D:\Other\". CheckRegistryAndSettings
  // fails the run if these settings change.
  platform.settings[kOtherApp][u"General"][u"Path"] = c.productFolder.substr(0, 2) + u"\\Other\\";
  if (c.settingsLink) {
    // Read through the link, these would be the other program's.
    auto& other = platform.settings[kOtherApp][u"General"];
    // Replaces the Path set above; the case's own path and group are not written when the settings
    // are a link.
    if (c.linkedPath) other[u"Path"] = *c.linkedPath;
    if (c.linkedGroup) other[u"GrupName"] = *c.linkedGroup;
    platform.settingsLinks[SettingsAppName] = kOtherApp;
  } else {
    auto& general = platform.settings[SettingsAppName][u"General"];
    if (c.path) general[u"Path"] = *c.path;
    if (c.group) general[u"GrupName"] = *c.group;
    const std::u16string at = SettingsAppName + u"\\General\\";
    if (c.unreadablePath) platform.unreadableSettings.insert(at + u"Path");
    if (c.unreadableGroup) platform.unreadableSettings.insert(at + u"GrupName");
    // Written in every unlinked case, so the product has settings to remove even with neither Path
    // nor GrupName.
    platform.settings[SettingsAppName][u"Options"][u"Last"] = u"1";
  }

  if (c.shellFoldersKey) {
    platform.SetString(kShellFolders, "Desktop", "C:\\Users\\me\\Desktop");
    // Desktop alone leaves a key that is there but lacks Programs.
    if (c.programs) {
      platform.SetValue(kShellFolders, "Programs", c.programs->type, c.programs->bytes);
      if (c.programs->wide) platform.MarkWide(kShellFolders, "Programs");
    }
  }
  platform.codePage = c.codePage;
  if (c.uninstallKey) platform.SetString(UninstallKey(c), "DisplayName", "QuintelMarrow");
  for (const auto& [name, value] : {std::pair{"InstallLocation", &c.installLocation},
                                     std::pair{"UninstallString", &c.uninstallString}}) {
    // The outer * reaches the optional, the inner one its value. A number has no text to store,
    // and EntryText reads it as "".
    if (*value && (*value)->type == kRegDword)
      platform.SetDword(UninstallKey(c), name, 1);
    else if (*value)
      platform.SetWideText(UninstallKey(c), name, (*value)->text, (*value)->type);
  }
  if (c.uninstallSubKey) platform.AddKey(UninstallKey(c) + "\\Sub");
  platform.AddKey(kOtherUninstallKey);
  // Another program's key, where an ANSI call naming the product's key in a
  // code page without © would land.
  const std::u16string misread = FromCodePage(c.codePage, ToCodePage(c.codePage, UninstallEntryName));
  // If the name survives the code page, this would be the product's own key, put there even in a
  // case meant to lack it.
  if (misread != UninstallEntryName)
    platform.AddKey("HKLM\\" + Narrow(UninstallParentPath + u"\\" + misread));
}

}  // namespace kestrelvin::model
