// The uninstall sequence behind the Uninstall button, on a small machine
// held by the fake platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "app/FolderGuard.h"
#include "app/ProductStrings.h"
#include "app/basGeneral.h"
#include "app/frmPrincipal.h"
#include "tests/fake/FakePlatform.h"
#include "tests/support/SmallStack.h"

namespace kestrelvin {
namespace {

using testing::FakePlatform;
using testing::Narrow;
using testing::Widen;

const std::u16string kInstall = u"C:\\Program Files\\QuintelMarrow";
const std::u16string kPrograms =
    u"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const std::u16string kGroup = kPrograms + u"\\QuintelMarrow";
const std::string kShellFolders =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::string kUninstallKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuintelMarrow\u00A9 6.5 ActiveX control";
const std::u16string kCompletion = u"QuintelMarrow\u00A9 ActiveX control has been removed.";
const char16_t kSafety[] = u" (left in place for safety)";
const std::u16string kVolumeOfC = u"Volume{1b2c3d4e-0000-0000-0000-100000000000}";

// A key's name as the fake lists it.
std::string UpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

std::u16string Warning(const std::u16string& path) {
  return u"The uninstall will delete the whole content inside the folder: \"" + path + u"\"";
}

// The paragraph that closes the message for a folder of the machine's that
// a setting or the Uninstall entry named: said apart from the list.
std::u16string MachineNote(const std::u16string& folder) {
  return u"\r\n\r\n" + folder +
         u" belongs to the system, not to QuintelMarrow\u00A9 ActiveX control: it was not removed.";
}

std::u16string LeftMessage(const std::vector<std::u16string>& items) {
  std::u16string text = u"Some parts of QuintelMarrow\u00A9 ActiveX control were not removed:\r\n";
  for (const auto& item : items) text += u"\r\n" + item;
  return text +
         u"\r\n\r\nClose any program that may be using them, and remove by hand what belongs "
         u"to QuintelMarrow\u00A9 ActiveX control.";
}

// A machine as the product's setup leaves it: the installation folder under
// Program Files, a Start-menu group beside another one, the two settings,
// the Programs value and the product's Uninstall key, and system folders
// with files of their own.
struct Machine {
  Machine() {
    const std::u16string system[] = {
        u"C:\\Windows",
        u"C:\\Windows\\System32",
        u"C:\\Program Files",
        u"C:\\Program Files\\Common Files",
        u"C:\\Program Files (x86)",
        u"C:\\ProgramData",
        u"C:\\Users",
        u"C:\\Users\\me",
        u"C:\\Users\\me\\Documents",
        u"C:\\Users\\me\\Desktop",
        u"C:\\Users\\me\\AppData\\Roaming",
        u"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
        kPrograms,
    };
    platform.systemTrees.push_back(u"C:\\Windows");
    for (const auto& folder : system) {
      platform.systemFolders.push_back(folder);
      platform.AddFile(folder + u"\\keep.dat");
    }
    platform.AddFile(u"C:\\Other\\keep.dat");
    // Another account's profile, one only the profile list knows of, and
    // Windows' own folders among the shared ones.
    platform.userProfile = u"C:\\Users\\me";
    platform.profilesRoot = u"C:\\Users";
    platform.profileList = {u"C:\\Users\\me", u"D:\\Profiles\\Listed"};
    platform.AddFile(u"C:\\Users\\Other\\Documents\\letter.doc");
    platform.AddFile(u"D:\\Profiles\\Listed\\Apps\\QuintelMarrow\\qm.ocx");
    platform.sharedDataFolders = {u"C:\\ProgramData", u"C:\\Program Files\\Common Files"};
    platform.programFilesFolders = {u"C:\\Program Files", u"C:\\Program Files (x86)"};
    // What the system says of itself: its name, and its drive's volume.
    platform.computerNames = {u"QUINTELPC"};
    platform.driveVolumes = {{u'C', {u"\\Device\\HarddiskVolume3", kVolumeOfC}}};
    platform.AddFile(u"C:\\ProgramData\\Microsoft\\Crypto\\key.dat");
    platform.AddFile(u"C:\\Program Files\\Common Files\\Microsoft Shared\\ink\\ink.dll");
    platform.AddFile(u"D:\\$Recycle.Bin\\S-1-5-21\\QuintelMarrow\\qm.ocx");
    platform.AddFile(u"C:\\Windows\\Fonts\\arial.ttf");
    platform.AddFile(u"C:\\Windows\\System32\\drivers\\disk.sys");
    platform.AddFile(kInstall + u"\\qm.ocx", attr::kReadOnly);
    platform.AddFile(kInstall + u"\\help\\qm.hlp", attr::kHidden | attr::kSystem);
    platform.AddFile(kGroup + u"\\QuintelMarrow.lnk");
    platform.AddFile(kGroup + u"\\Uninstall.lnk");
    platform.AddFile(kPrograms + u"\\Other\\Other.lnk");

    SetPath(kInstall + u"\\");
    platform.settings[SettingsAppName][u"General"][u"GrupName"] = u"QuintelMarrow";
    platform.settings[SettingsAppName][u"Options"][u"Last"] = u"1";
    platform.settings[u"Another app"][u"General"][u"Path"] = u"C:\\Other\\";
    platform.SetString(kShellFolders, "Programs", Narrow(kPrograms));
    platform.SetString(kUninstallKey, "DisplayName", "QuintelMarrow");
    // As the setup writes it: the uninstaller in the installation folder,
    // unquoted, spaces and all.
    platform.SetString(kUninstallKey, "UninstallString", Narrow(kInstall) + "\\Kestrelvin.exe");
    platform.AddKey("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other");
  }

  void SetPath(const std::u16string& path) {
    platform.settings[SettingsAppName][u"General"][u"Path"] = path;
  }

  // Has the product's Uninstall entry record `folder` as where it went, so
  // that the entry confirms a Path naming it: its InstallLocation, and its
  // uninstaller there.
  void Record(const std::u16string& folder) {
    platform.SetWideText(kUninstallKey, "InstallLocation", folder);
    platform.SetWideText(kUninstallKey, "UninstallString", folder + u"\\Kestrelvin.exe");
  }

  // Starts the program, answers OK, and presses Uninstall.
  void RunUninstall() {
    Main(platform, form);
    ASSERT_TRUE(platform.FormLoaded("frmPrincipal")) << platform.ToString();
    platform.messages.clear();
    platform.calls.clear();
    platform.Click("frmPrincipal", "cmdDesinstal");
  }

  // Every path of the machine that lies in none of `removed`.
  std::set<std::u16string> PathsOutside(const std::set<std::u16string>& paths,
                                        const std::vector<std::u16string>& removed) {
    std::set<std::u16string> out;
    for (const auto& path : paths) {
      const bool inside = std::any_of(removed.begin(), removed.end(), [&](const auto& folder) {
        std::u16string upper;
        for (char16_t c : folder) upper.push_back(c >= u'a' && c <= u'z' ? c - 32 : c);
        return path == upper || path.rfind(upper + u"\\", 0) == 0;
      });
      if (!inside) out.insert(path);
    }
    return out;
  }

  std::size_t IndexOf(const std::string& call) {
    const auto found = std::find(platform.calls.begin(), platform.calls.end(), call);
    EXPECT_NE(found, platform.calls.end()) << call << "\n" << platform.ToString();
    return static_cast<std::size_t>(found - platform.calls.begin());
  }

  std::u16string LastMessage() const {
    return platform.messages.empty() ? u"" : platform.messages.back().text;
  }

  FakePlatform platform;
  frmPrincipal form{platform.Parts()};
};

class UninstallTest : public ::testing::Test, public Machine {};

TEST_F(UninstallTest, RemovesTheProductAndNothingElse) {
  const auto before = platform.Paths();
  RunUninstall();

  EXPECT_EQ(PathsOutside(before, {kInstall, kGroup}), platform.Paths()) << platform.ToString();
  EXPECT_FALSE(platform.Exists(kInstall));
  EXPECT_FALSE(platform.Exists(kGroup));
  EXPECT_TRUE(platform.Exists(kPrograms + u"\\Other\\Other.lnk"));
  EXPECT_EQ(platform.settings.count(SettingsAppName), 0u);
  EXPECT_EQ(platform.settings.count(u"Another app"), 1u);
  EXPECT_FALSE(platform.KeyExists(kUninstallKey));
  EXPECT_TRUE(platform.KeyExists(kShellFolders));
  EXPECT_TRUE(platform.KeyExists("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other"));

  ASSERT_EQ(platform.messages.size(), 2u) << platform.ToString();
  EXPECT_EQ(platform.messages[0].text, Warning(kInstall + u"\\"));
  EXPECT_EQ(platform.messages[0].style, 49);
  EXPECT_EQ(platform.messages[1].text, kCompletion);
  EXPECT_EQ(platform.messages[1].style, 64);
  for (const auto& message : platform.messages) EXPECT_EQ(message.title, ApplicationTitle);
  EXPECT_FALSE(platform.FormLoaded("frmPrincipal"));
  EXPECT_FALSE(platform.waitPointer);
  EXPECT_EQ(platform.OpenHandles(), 0u);
  EXPECT_EQ(platform.exitCode, 0);
}

// The closing message says what a last look at every place of the product
// finds: where the record, a setting or the user's folders make a removal
// stop short, the product's folder or group is named, and "has been
// removed." is said only when none of them is there.
TEST_F(UninstallTest, TheLastLookNamesWhatIsThere) {
  const std::u16string docs = kInstall + u"\\Docs";
  const std::u16string notInMenu = u" (left in place: not in your Start menu's Programs folder)";
  const struct {
    const char* what;
    std::function<void(Machine&)> change;
    std::u16string message;
    bool installGone, groupGone;
  } cases[] = {
      {"a record of Program Files, no Path",
       [](Machine& m) {
         m.platform.SetWideText(kUninstallKey, "InstallLocation", u"C:\\Program Files");
         m.platform.settings[SettingsAppName][u"General"].erase(u"Path");
       },
       LeftMessage({kInstall}) + MachineNote(u"C:\\Program Files"), false, true},
      {"a record of the shared profile, the Path naming Program Files",
       [](Machine& m) {
         m.platform.systemFolders.push_back(u"C:\\Users\\Public");
         m.platform.AddFile(u"C:\\Users\\Public\\keep.dat");
         m.platform.SetWideText(kUninstallKey, "InstallLocation", u"C:\\Users\\Public\\");
         m.SetPath(u"C:\\Program Files\\");
       },
       LeftMessage({kInstall}) + MachineNote(u"C:\\Program Files") + MachineNote(u"C:\\Users\\Public"),
       false, true},
      // Alone: no UninstallString to fall back on.
      {"a record in quotes",
       [](Machine& m) {
         m.platform.SetWideText(kUninstallKey, "InstallLocation", u"\"" + kInstall + u"\\\"");
         m.platform.RemoveValue(kUninstallKey, "UninstallString");
       },
       kCompletion, true, true},
      {"the group's name a number",
       [](Machine& m) { m.platform.unreadableSettings.insert(SettingsAppName + u"\\General\\GrupName"); },
       LeftMessage({u"the Start-menu group named in the settings (the setting could not be read)"}), true,
       false},
      {"the Path a number",
       [](Machine& m) { m.platform.unreadableSettings.insert(SettingsAppName + u"\\General\\Path"); },
       LeftMessage({u"the installation folder named in the settings (the setting could not be read)",
                    kInstall}),
       false, true},
      {"Documents pointed into the product's folder",
       [&docs](Machine& m) {
         m.platform.userFolders.push_back(docs);
         m.platform.AddFile(docs + u"\\letter.doc");
       },
       LeftMessage({kInstall + u" (left in place: your own folder \"" + docs + u"\" is in it)"}), false,
       true},
      {"the Programs value elsewhere, the group still in the Start menu",
       [](Machine& m) {
         m.platform.AddFile(u"C:\\Menu\\QuintelMarrow\\QuintelMarrow.lnk");
         m.platform.SetWideText(kShellFolders, "Programs", u"C:\\Menu");
       },
       LeftMessage({u"C:\\Menu\\QuintelMarrow" + notInMenu, kGroup}), true, false},
      // The same, but the name leads through a link out of the Start menu:
      // not looked at through it.
      {"the Programs value elsewhere, the group's name through a link",
       [](Machine& m) {
         m.platform.AddFile(u"C:\\Other\\QuintelMarrow\\keep.lnk");
         m.platform.AddLink(kPrograms + u"\\Sub", u"C:\\Other", true);
         m.platform.SetWideText(kShellFolders, "Programs", u"C:\\Menu");
         m.platform.settings[SettingsAppName][u"General"][u"GrupName"] = u"Sub\\QuintelMarrow";
       },
       kCompletion, true, false},
      // Never one of Windows' own groups there, nor one that holds the
      // user's own folders: neither is the product's to remove by hand.
      {"the Programs value elsewhere, the group Windows' own",
       [](Machine& m) {
         m.platform.AddFile(kPrograms + u"\\Startup\\agent.lnk");
         m.platform.SetWideText(kShellFolders, "Programs", u"C:\\Menu");
         m.platform.settings[SettingsAppName][u"General"][u"GrupName"] = u"Startup";
       },
       kCompletion, true, false},
      {"the Programs value elsewhere, the group holding the user's Documents",
       [](Machine& m) {
         m.platform.userFolders.push_back(kPrograms + u"\\Mine\\Documents");
         m.platform.AddFile(kPrograms + u"\\Mine\\Documents\\letter.doc");
         m.platform.SetWideText(kShellFolders, "Programs", u"C:\\Menu");
         m.platform.settings[SettingsAppName][u"General"][u"GrupName"] = u"Mine";
       },
       kCompletion, true, false},
      // The group's folder works out to the installation folder, removed: not
  // named; the group in the Start menu, untouched, is.
      {"the group is the removed folder",
       [](Machine& m) {
         m.platform.AddFile(u"C:\\QuintelMarrow\\qm.ocx");
         m.platform.SetWideText(kUninstallKey, "UninstallString", u"C:\\QuintelMarrow\\Kestrelvin.exe");
         m.SetPath(u"C:/QuintelMarrow\\");
         m.platform.SetWideText(kShellFolders, "Programs", u"C:\\\\");
       },
       LeftMessage({kGroup}), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    c.change(fixture);
    fixture.RunUninstall();
    EXPECT_EQ(fixture.LastMessage(), c.message) << fixture.platform.ToString();
    EXPECT_EQ(fixture.platform.exitCode, c.message == kCompletion ? 0 : 1603);
    EXPECT_NE(fixture.platform.Exists(kInstall), c.installGone);
    EXPECT_NE(fixture.platform.Exists(kGroup), c.groupGone);
    EXPECT_TRUE(fixture.platform.Exists(kInstall + u"\\Docs\\letter.doc") ||
                !fixture.platform.Exists(kInstall + u"\\Docs"));
    EXPECT_FALSE(fixture.platform.Exists(u"C:\\QuintelMarrow"));
  }
}

// On a system whose code page lacks © (932 here), the product's key is
// still reached by its own name, and so is the name the product's ANSI
// setup, built for code page 1252, gave it there ("ｩ" for ©): the record
// in it confirms the folder, the key goes, the run ends plainly, and the
// keys an ANSI call would have named instead stay. What stays under either
// name is named as it is really called, never counted as gone.
TEST(UninstallCodePages, TheProductsKeyIsReachedByItsOwnName) {
  const std::string parent = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::string ownName = "QuintelMarrow\u00A9 6.5 ActiveX control";
  const std::string ansiName = "QuintelMarrow\uFF69 6.5 ActiveX control";
  // A folder whose name holds letters neither code page has.
  const std::u16string outside = u"C:\\Program Files\\QuintelMarrow \u0141\u00A9";
  const struct {
    const char* what;
    std::uint32_t codePage;
    std::vector<std::string> keys;  // the product's, by name
    std::string stays;              // the name of one that cannot be removed
  } cases[] = {
      {"code page 1252", 1252, {ownName}, ""},
      {"written wide", 932, {ownName}, ""},
      {"written by the ANSI setup", 932, {ansiName}, ""},
      {"written both ways", 932, {ownName, ansiName}, ""},
      {"its own name stays", 932, {ownName, ansiName}, ownName},
      {"the ANSI setup's name stays", 932, {ownName, ansiName}, ansiName},
  };
  for (const auto& c : cases)
    for (const std::u16string& install : {kInstall, outside}) {
      SCOPED_TRACE(std::string(c.what) + " in " + Narrow(install));
      Machine fixture;
      FakePlatform& p = fixture.platform;
      p.codePage = c.codePage;
      p.RegDeleteKeyW(kHkeyLocalMachine, UninstallKeyPath);
      p.AddFile(install + u"\\qm.ocx");
      fixture.SetPath(install + u"\\");
      for (const std::string& name : c.keys) {
        p.SetWideText(parent + name, "UninstallString", install + u"\\Kestrelvin.exe");
        if (name == c.stays) p.AddKey(parent + name + "\\Sub");
      }
      // Where an ANSI call naming the key by its name in the code page
      // would land, and the key of another program's.
      const std::string decoy = "QuintelMarrow? 6.5 ActiveX control";
      p.AddKey(parent + decoy);
      const auto keysBefore = p.Keys();
      fixture.RunUninstall();

      EXPECT_FALSE(p.Exists(install)) << p.ToString();
      EXPECT_FALSE(p.Exists(kGroup));
      std::set<std::string> expected;
      for (const std::string& key : keysBefore) {
        bool product = false;
        for (const std::string& name : c.keys)
          if (key == UpperAscii(parent + name) && name != c.stays) product = true;
        if (!product) expected.insert(key);
      }
      EXPECT_EQ(p.Keys(), expected) << p.ToString();
      EXPECT_EQ(fixture.LastMessage(),
                c.stays.empty() ? kCompletion
                                : LeftMessage({u"HKEY_LOCAL_MACHINE\\" +
                                               Widen(parent.substr(5) + c.stays)}))
          << p.ToString();
    }
}

TEST_F(UninstallTest, StepsRunInTheirFixedOrder) {
  RunUninstall();
  const std::vector<std::string> order = {
      "ReadSetting QuintelMarrow 6.5/General/Path",
      "ShowMessage 49 " + Narrow(Warning(kInstall + u"\\")),
      "SetWaitPointer",
      "RemoveFolder " + Narrow(kInstall),
      "ReadSetting QuintelMarrow 6.5/General/GrupName",
      "RegQueryValueExW Programs size",
      "RemoveFolder " + Narrow(kGroup),
      "DeleteAllSettings QuintelMarrow 6.5",
      "RegDeleteKeyW SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuintelMarrow\u00A9 6.5 ActiveX control",
      "SetDefaultPointer",
      "ShowMessage 64 " + Narrow(kCompletion),
      "UnloadForm frmPrincipal",
  };
  for (std::size_t i = 1; i < order.size(); ++i)
    EXPECT_LT(IndexOf(order[i - 1]), IndexOf(order[i])) << order[i - 1] << " before " << order[i];
  EXPECT_EQ(platform.calls.back(), "UnloadForm frmPrincipal");
}

TEST_F(UninstallTest, CancelOnTheWarningChangesNothingAndUninstallWorksAgain) {
  const auto before = platform.Paths();
  const auto keysBefore = platform.Keys();
  platform.answers = {mb::kResultOk, mb::kResultCancel};
  Main(platform, form);
  platform.Click("frmPrincipal", "cmdDesinstal");
  EXPECT_EQ(platform.Paths(), before);
  EXPECT_EQ(platform.Keys(), keysBefore);
  EXPECT_EQ(platform.settings.count(SettingsAppName), 1u);
  EXPECT_TRUE(platform.FormLoaded("frmPrincipal"));
  EXPECT_FALSE(platform.waitPointer);
  EXPECT_EQ(platform.calls.back(), "ShowMessage 49 " + Narrow(Warning(kInstall + u"\\")));

  platform.Click("frmPrincipal", "cmdDesinstal");
  EXPECT_FALSE(platform.Exists(kInstall)) << platform.ToString();
  EXPECT_EQ(LastMessage(), kCompletion);
}

TEST_F(UninstallTest, AWarningThatCannotBeShownRemovesNothing) {
  const auto before = platform.Paths();
  Main(platform, form);
  platform.failing.insert("ShowMessage");
  platform.Click("frmPrincipal", "cmdDesinstal");
  EXPECT_EQ(platform.Paths(), before);
  EXPECT_TRUE(platform.FormLoaded("frmPrincipal"));
}

TEST_F(UninstallTest, WithoutAPathSettingTheRestStillRuns) {
  platform.settings[SettingsAppName][u"General"].erase(u"Path");
  const auto before = platform.Paths();
  RunUninstall();
  EXPECT_EQ(platform.messages.front().text, Warning(u""));
  EXPECT_EQ(PathsOutside(before, {kGroup}), platform.Paths()) << platform.ToString();
  EXPECT_FALSE(platform.KeyExists(kUninstallKey));
  // The folder the Uninstall entry records is still there: named.
  EXPECT_EQ(LastMessage(), LeftMessage({kInstall}));
}

// Drive roots and the well-known top-level folders, in any letter case, are
// never emptied; the rest of the sequence still runs.
TEST_F(UninstallTest, ProtectedFoldersAreLeftInPlace) {
  struct Case {
    std::u16string path;   // as stored
    std::u16string shown;  // the folder the message names
    std::u16string file;   // something of the machine's in it
  };
  const Case cases[] = {
      {u"C:\\", u"C:\\", u"C:\\keep.txt"},
      {u"D:\\Windows\\", u"D:\\Windows", u"D:\\Windows\\keep.txt"},
      {u"C:\\Archivos de programa\\", u"C:\\Archivos de programa",
       u"C:\\Archivos de programa\\keep.txt"},
      {u"E:\\Program Files\\", u"E:\\Program Files", u"E:\\Program Files\\keep.txt"},
      {u"C:\\Mis documentos\\", u"C:\\Mis documentos", u"C:\\Mis documentos\\keep.txt"},
      {u"C:\\My documents\\", u"C:\\My documents", u"C:\\My documents\\keep.txt"},
      {u"c:\\WINDOWS\\", u"c:\\WINDOWS", u"C:\\Windows\\keep.txt"},
      {u"C:\\program files\\", u"C:\\program files", u"C:\\Program Files\\keep.txt"},
      {u"C:\\MY DOCUMENTS\\", u"C:\\MY DOCUMENTS", u"C:\\My documents\\keep.txt"},
      {u"C", u"C", u"C:\\x\\keep.txt"},
      {u"C:/Windows/", u"C:/Windows", u"C:\\Windows\\keep.txt"},
      // A root that holds none of the machine's folders is a root all the same.
      {u"E:\\", u"E:\\", u"E:\\keep.txt"},
  };
  for (const Case& c : cases) {
    Machine fixture;
    fixture.SetPath(c.path);
    fixture.Record(c.shown);  // so that the rule under test is what refuses it
    fixture.platform.AddFile(c.file);
    const auto before = fixture.platform.Paths();
    fixture.RunUninstall();
    EXPECT_EQ(fixture.PathsOutside(before, {kGroup}), fixture.platform.Paths())
        << Narrow(c.path) << "\n" << fixture.platform.ToString();
    EXPECT_FALSE(fixture.platform.KeyExists(kUninstallKey)) << Narrow(c.path);
    // "C" names no folder, so it may be the product's; the rest are the
    // machine's, never listed.
    EXPECT_EQ(fixture.LastMessage(), c.path == u"C"
                                         ? LeftMessage({c.shown + u" (left in place for safety)"})
                                         : kCompletion + MachineNote(c.shown))
        << Narrow(c.path);
  }
}

TEST_F(UninstallTest, APathWithoutItsTrailingBackslashIsUsedWhole) {
  platform.AddFile(u"C:\\Program Files\\QuintelMarro\\keep.txt");
  SetPath(kInstall);
  RunUninstall();
  EXPECT_FALSE(platform.Exists(kInstall)) << platform.ToString();
  EXPECT_TRUE(platform.Exists(u"C:\\Program Files\\QuintelMarro\\keep.txt"));
}

// Installation paths that do not name a folder of the product's own: each
// is left untouched, with the rest of the machine, and named in the message
// as the folder it would have been, whether or not anything is there: in
// the list where it may be the product's, apart from it where, read as
// Windows reads it, it is one of the machine's own.
TEST_F(UninstallTest, RefusedInstallationPaths) {
  const struct {
    std::u16string path;
    bool machine;  // read as Windows reads it, one of the machine's folders
    std::u16string shown = u"";  // the folder as the message shows it, if not as it is
  } cases[] = {
      {u"QuintelMarrow\\", false},  // relative, and not there
      {u"C:Windows\\", true},
      {u"\\\\server\\share\\QuintelMarrow\\", false},
      {u"\\\\nas\\QM\\", false},  // a share whose name is two letters, not a drive's "Q$"
      {u"\\\\?\\C:\\Program Files\\QuintelMarrow\\", false},
      {u"\\\\.\\C:\\Program Files\\QuintelMarrow\\", false},
      {u"C:\\Program Files\\..\\", true},
      {u"C:\\Program Files\\QuintelMarrow\\..\\..\\", true},
      {u"C:\\Program Files\\.\\", true},
      {u"C:\\Program Files\\\\QuintelMarrow\\", false},
      {u"C:\\Program Files\\QuintelMarrow.\\", false},
      {u"C:\\Program Files\\QuintelMarrow \\", false},
      {u"C:\\Program Files\\Quintel*\\", false},
      {u"C:\\Program Files\\QuintelMarro?\\", false},
      {u"C:\\Program Files\\QuintelMarrow:stream\\", false},
      {u"C:\\Program Files\\QuintelMarrow:x\\", false},
      {u"C:\\Program Files\\Quintel\u0001Marrow\\", false, u"C:\\Program Files\\Quintel[U+0001]Marrow"},
      {u"C:\\Users\\", true},
      {u"C:\\users\\ME\\", true},
      {u"C:\\Program Files\\Common Files\\", true},
      {u"C:\\Users\\me\\AppData\\", true},  // holds Roaming
      {u"C:\\Windows\\System32\\", true},
      {u"C:\\Windows\\Fonts\\", true},  // inside the Windows tree
      {u"c:\\windows\\system32\\drivers\\", true},
      {u"C:\\Windows\\NoSuchFolder\\", true},  // not there, yet inside the Windows tree
      // This machine's administrative shares, told by their text alone;
      // another server's, as likely this one's, by its text only.
      {u"\\\\localhost\\ADMIN$\\", true},
      {u"\\\\localhost\\C$\\Windows\\", true},
      {u"\\\\127.0.0.1\\c$\\Program Files\\", true},
      {u"\\\\::1\\C$\\Users\\", true},
      {u"\\\\quintelpc\\C$\\Users\\me\\", true},
      {u"\\\\?\\UNC\\.\\C$\\Windows\\System32\\", true},
      {u"\\\\localhost\\C$\\Program Files\\QuintelMarrow\\", false},
      {u"\\\\localhost\\C$\\WinLink\\", true},  // leads into Windows
      {u"\\\\server\\C$\\WinLink\\", false},    // another machine's may lead anywhere
      {u"\\\\server\\ADMIN$\\", true},
      // Through the root of all devices, and by the volume: read as the
      // drive the system places it on, or else possibly the machine's.
      {u"\\\\?\\GLOBALROOT\\??\\C:\\Windows\\", true},
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Windows\\", true},
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Program Files\\QuintelMarrow\\", false},
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume9\\Program Files\\QuintelMarrow\\", true},
      {u"\\\\?\\" + kVolumeOfC + u"\\Users\\", true},
      {u"\\\\?\\" + kVolumeOfC + u"\\Program Files\\QuintelMarrow\\", false},
      {u"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\QuintelMarrow\\", true},
  };
  for (const auto& [path, machine, shown] : cases) {
    Machine fixture;
    fixture.platform.AddLink(u"C:\\WinLink", u"C:\\Windows", true);
    fixture.SetPath(path);
    fixture.Record(path);  // so that the rule under test is what refuses it
    const auto before = fixture.platform.Paths();
    fixture.RunUninstall();
    EXPECT_EQ(fixture.PathsOutside(before, {kGroup}), fixture.platform.Paths())
        << Narrow(path) << "\n" << fixture.platform.ToString();
    EXPECT_TRUE(fixture.platform.Exists(kInstall)) << Narrow(path);
    const std::u16string folder = shown.empty() ? path.substr(0, path.size() - 1) : shown;
    EXPECT_EQ(fixture.LastMessage(), machine
                                         ? kCompletion + MachineNote(folder)
                                         : LeftMessage({folder + u" (left in place for safety)"}))
        << Narrow(path);
  }
}

// A NUL would end the message box's text there and hide what follows.
TEST_F(UninstallTest, ARefusedPathHoldingANulIsNamedWithoutIt) {
  SetPath(std::u16string(u"C:\\Program Files\\QuintelMarrow") + u'\0' + u"\\");
  platform.failing.insert("DeleteAllSettings");
  RunUninstall();
  EXPECT_TRUE(platform.Exists(kInstall));
  EXPECT_EQ(LastMessage(),
            LeftMessage({u"C:\\Program Files\\QuintelMarrow[U+0000] (left in place for safety)", kInstall,
                         u"HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\QuintelMarrow 6.5"}));
}

// Nothing is named for an empty value. The Uninstall entry confirms only
// an installation folder that exists, so a Path naming none is refused; the
// last look finds nothing there, and it is not named, nor is a group whose
// folder is not there: nothing of the product is where they say.
TEST_F(UninstallTest, EmptyValuesAndFoldersThatAreNotThereAreNotNamed) {
  const struct {
    std::u16string path, group, recorded;
    std::vector<std::u16string> named;
  } cases[] = {
      {u"", u"", u"", {kInstall}},  // the recorded folder is still there
      {u"C:\\Program Files\\Elsewhere\\", u"Elsewhere", u"C:\\Program Files\\Elsewhere", {}},
      {u"D:\\QuintelMarrow", u"QuintelMarrow\\Old", u"D:\\QuintelMarrow", {}},
      {kInstall + u"\\", u"QuintelMarrow\\Old", u"", {}},
      // No folder there, but a file by that name, or a name no folder can
      // have.
      {u"C:\\Program Files\\QuintelMarrow\\qm.ocx\\", u"QuintelMarrow\\Uninstall.lnk", u"",
       {kInstall + u"\\qm.ocx (left in place for safety)", kInstall, kGroup + u"\\Uninstall.lnk"}},
      {kInstall + u"\\", std::u16string(300, u'Q'), u"", {}},
  };
  for (const auto& c : cases) {
    Machine fixture;
    fixture.SetPath(c.path);
    if (!c.recorded.empty()) fixture.Record(c.recorded);
    fixture.platform.settings[SettingsAppName][u"General"][u"GrupName"] = c.group;
    fixture.RunUninstall();
    EXPECT_EQ(fixture.LastMessage(), c.named.empty() ? kCompletion : LeftMessage(c.named))
        << Narrow(c.path) << " " << Narrow(c.group);
    EXPECT_EQ(fixture.platform.settings.count(SettingsAppName), 0u);
  }
}

// A path that reaches a system folder through a link is no folder of the
// product's own either.
TEST_F(UninstallTest, APathThroughALinkIntoASystemFolderIsRefused) {
  platform.AddLink(u"C:\\Shortcut", u"C:\\Windows", true);
  SetPath(u"C:\\Shortcut\\System32\\");
  const auto before = platform.Paths();
  RunUninstall();
  EXPECT_EQ(PathsOutside(before, {kGroup}), platform.Paths()) << platform.ToString();
}

// Between the guard's check and the removal, another program swaps a folder
// above the product's for a link to a folder of another's that holds a
// folder of the same name. What was opened is not what was approved.
TEST_F(UninstallTest, AFolderSwappedAfterTheCheckIsLeftForSafety) {
  const std::u16string product = u"C:\\Apps\\QuintelMarrow";
  platform.AddFile(product + u"\\qm.ocx");
  platform.AddFile(u"C:\\Victim\\QuintelMarrow\\precious.doc");
  SetPath(product + u"\\");
  Record(product);
  platform.beforeCall = [&](const std::string& call) {
    if (call == "OpenFolderForRemoval " + Narrow(product))
      platform.AddLink(u"C:\\Apps", u"C:\\Victim", true);
  };
  RunUninstall();
  EXPECT_TRUE(platform.Exists(u"C:\\Victim\\QuintelMarrow\\precious.doc")) << platform.ToString();
  EXPECT_EQ(LastMessage(), LeftMessage({product + u" (left in place for safety)"}));
  EXPECT_EQ(platform.OpenFiles(), 0u);
}

// While the product folder is opened, a folder above it is swapped for a
// link into the Windows folder, where the product's name is itself a link:
// the open reaches that link, which lies in the Windows folder whatever it
// leads to. It survives, and the folder is named; so it does where the
// link's real path cannot be read through its handle, when it may lie
// anywhere.
TEST_F(UninstallTest, ALinkOpenedInsideTheWindowsFolderIsLeftForSafety) {
  const std::u16string product = u"C:\\Apps\\QuintelMarrow";
  for (const bool realPathRead : {true, false}) {
    SCOPED_TRACE(realPathRead ? "its real path read" : "its real path unreadable");
    Machine fixture;
    FakePlatform& p = fixture.platform;
    p.AddFile(product + u"\\qm.ocx");
    p.AddFile(u"C:\\Elsewhere\\keep.dat");
    p.AddLink(u"C:\\Windows\\Apps\\QuintelMarrow", u"C:\\Elsewhere", true);
    fixture.SetPath(product + u"\\");
    fixture.Record(product);
    if (!realPathRead) p.failing.insert("RealPathOf " + Narrow(product));
    p.beforeCall = [&](const std::string& call) {
      if (call != "OpenFolderForRemoval " + Narrow(product)) return;
      ASSERT_TRUE(p.Rename(u"C:\\Apps", u"C:\\Apps.old"));
      p.AddLink(u"C:\\Apps", u"C:\\Windows\\Apps", true);
    };
    fixture.RunUninstall();
    EXPECT_TRUE(p.Exists(u"C:\\Windows\\Apps\\QuintelMarrow")) << p.ToString();
    EXPECT_TRUE(p.Exists(u"C:\\Elsewhere\\keep.dat"));
    EXPECT_TRUE(p.Exists(u"C:\\Apps.old\\QuintelMarrow\\qm.ocx"));
    EXPECT_EQ(fixture.LastMessage(), LeftMessage({product + kSafety}));
    EXPECT_EQ(p.OpenFiles(), 0u);
  }
}

// Whatever the platform cannot tell is never taken for gone: a folder that
// cannot be resolved, or whose open handle gives no real path, is refused
// and named; a folder, a name on its way or the Uninstall key that cannot
// be read counts as still there and is named; so does a top folder whose
// tree could not be listed whole.
TEST_F(UninstallTest, DoubtIsNeverTakenForGone) {
  const std::string install = Narrow(kInstall);
  const std::u16string key =
      u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
      u"QuintelMarrow\u00A9 6.5 ActiveX control";
  const struct {
    const char* what;
    std::set<std::string> failing;
    std::u16string path;  // as stored; empty: the product's own
    std::vector<std::u16string> named;
    std::u16string group = u"QuintelMarrow";
  } cases[] = {
      {"the folder cannot be resolved", {"ResolveFolder " + install}, u"", {kInstall + kSafety}},
      {"the group cannot be resolved", {"ResolveFolder " + Narrow(kGroup)}, u"", {kGroup + kSafety}},
      {"the Programs folder cannot be resolved", {"ResolveFolder " + Narrow(kPrograms)}, u"",
       {kGroup + kSafety}},
      {"the Programs folder cannot be resolved, the group is not there",
       {"ResolveFolder " + Narrow(kPrograms)}, u"", {kGroup + u"\\Old" + kSafety}, u"QuintelMarrow\\Old"},
      {"the opened folder gives no real path", {"RealPathOf " + install}, u"", {kInstall + kSafety}},
      // A group, not a Path: an installation folder that is not there is
      // refused whatever can be told, for the record confirms none.
      {"a name on the way cannot be resolved", {"ResolveFolder " + Narrow(kPrograms) + "\\Apps"}, u"",
       {kPrograms + u"\\Apps\\Gone" + kSafety}, u"Apps\\Gone"},
      {"a missing folder's name cannot be read", {"ReadAttributes " + Narrow(kPrograms) + "\\Gone"},
       u"", {kPrograms + u"\\Gone" + kSafety}, u"Gone"},
      {"a name on the way cannot be read", {"ReadAttributes " + Narrow(kPrograms) + "\\Gone"}, u"",
       {kPrograms + u"\\Gone\\Deeper" + kSafety}, u"Gone\\Deeper"},
      {"the removed folder cannot be read", {"ReadAttributes " + install}, u"", {kInstall}},
      {"the folder cannot be opened", {"OpenFolderForRemoval " + install}, u"", {kInstall}},
      {"the folder cannot be opened nor read",
       {"OpenFolderForRemoval " + install, "ReadAttributes " + install}, u"", {kInstall}},
      {"a folder of the tree cannot be listed", {"ListFolderEntries " + install + "\\help"}, u"",
       {kInstall}},
      {"the Uninstall key cannot be opened after its deletion", {"RegOpenKeyExW denied"}, u"",
       {key}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    if (!c.path.empty()) fixture.SetPath(c.path);
    p.settings[SettingsAppName][u"General"][u"GrupName"] = c.group;
    std::set<std::string> failing = c.failing;
    // Refused from the last step on: the key is deleted, then cannot be
    // opened to tell.
    if (failing.erase("RegOpenKeyExW denied"))
      p.beforeCall = [&p](const std::string& call) {
        if (call.rfind("SettingsExist", 0) == 0) p.failing.insert("RegOpenKeyExW denied");
      };
    p.failing = failing;
    fixture.RunUninstall();
    EXPECT_EQ(fixture.LastMessage(), LeftMessage(c.named)) << p.ToString();
    EXPECT_EQ(p.OpenFiles(), 0u);
  }
}

// Started from the installation folder, the uninstaller cannot delete its
// own file; it leaves it, and the folders that only it keeps, to Windows'
// next start, and says so.
TEST_F(UninstallTest, TheUninstallerInItsOwnFolderGoesAtRestart) {
  const std::u16string sentence = u"The uninstaller and its folder will be deleted when Windows restarts: ";
  const std::u16string fileSentence = u"The uninstaller will be deleted when Windows restarts: ";
  const std::u16string nested = kInstall + u"\\bin\\Kestrelvin.exe";
  const std::u16string direct = kInstall + u"\\Kestrelvin.exe";
  struct Case {
    const char* what;
    std::u16string own;
    std::vector<std::u16string> locked;
    std::set<std::string> failing;
    std::vector<std::u16string> scheduled;
    std::u16string message;
  };
  const Case cases[] = {
      {"alone in the folder", direct, {}, {}, {direct, kInstall},
       kCompletion + u"\r\n\r\n" + sentence + kInstall},
      {"alone two folders down", nested, {}, {}, {nested, kInstall + u"\\bin", kInstall},
       kCompletion + u"\r\n\r\n" + sentence + kInstall},
      {"beside a file in use", direct, {kInstall + u"\\qm.ocx"}, {}, {direct},
       LeftMessage({kInstall + u"\r\n\r\n" + fileSentence + direct})},
      {"beside a file in use one folder up", nested, {kInstall + u"\\qm.ocx"}, {}, {nested},
       LeftMessage({kInstall + u"\r\n\r\n" + fileSentence + nested})},
      // Its own folder keeps another file; the folder above holds only that one.
      {"beside a file in use in its own folder", nested, {kInstall + u"\\bin\\helper.dll"}, {},
       {nested}, LeftMessage({kInstall + u"\r\n\r\n" + fileSentence + nested})},
      {"when Windows refuses the file", direct, {}, {"DeleteAtRestart"}, {},
       LeftMessage({kInstall})},
      {"when Windows refuses the folder", direct, {}, {"DeleteAtRestart " + Narrow(kInstall)},
       {direct}, LeftMessage({kInstall + u"\r\n\r\n" + fileSentence + direct})},
      {"outside the product's folders", u"C:\\Tools\\Kestrelvin.exe", {}, {}, {}, kCompletion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    fixture.platform.SetOwnProgram(c.own);
    for (const auto& path : c.locked) {
      if (!fixture.platform.Exists(path)) fixture.platform.AddFile(path);
      fixture.platform.LockFile(path);
    }
    fixture.platform.failing = c.failing;
    fixture.RunUninstall();
    EXPECT_EQ(fixture.platform.atRestart, c.scheduled) << fixture.platform.ToString();
    EXPECT_EQ(fixture.LastMessage(), c.message) << fixture.platform.ToString();
    EXPECT_EQ(fixture.platform.messages.back().style, c.locked.empty() && c.failing.empty() ? 64 : 48);
    // Only the restart's work left, or nothing, or parts.
    EXPECT_EQ(fixture.platform.exitCode,
              c.message == kCompletion ? 0 : c.message.rfind(kCompletion, 0) == 0 ? 3010 : 1603);
    EXPECT_TRUE(fixture.platform.Exists(c.own));
    EXPECT_FALSE(fixture.platform.Exists(kInstall + u"\\help")) << fixture.platform.ToString();
    // The current folder is let go before anything is opened for removal.
    EXPECT_LT(fixture.IndexOf("LeaveCurrentFolder"),
              fixture.IndexOf("OpenFolderForRemoval " + Narrow(kInstall)));
  }
}

// Characters of a value that would start a line, turn what follows around
// or hide in it: each kind, as it would be in a Path and in a GrupName.
struct MarkedKind {
  const char* what;
  std::u16string in, shown;
  bool control;  // no ordinary name holds it: the folder is refused
};

const MarkedKind kMarkedKinds[] = {
    {"CR", u"\r", u"[U+000D]", true},
    {"LF", u"\n", u"[U+000A]", true},
    {"CR LF", u"\r\n", u"[U+000D][U+000A]", true},
    {"a line that looks like the program's", u"\r\nC:\\Windows (left in place for safety)\r\n",
     u"[U+000D][U+000A]C:\\Windows (left in place for safety)[U+000D][U+000A]", true},
    {"NEL", u"\u0085", u"[U+0085]", false},
    {"the line separator", u"\u2028", u"[U+2028]", false},
    {"a right-to-left override", u"\u202E", u"[U+202E]", false},
    {"a zero-width space", u"\u200B", u"[U+200B]", false},
};

// No value writes a line of the warning or of the closing message, nor
// turns one around: each is shown with marks, and still names its folder.
// The installation folder and the group are the ones the record and the
// Start menu confirm, each kept by a file in use, unless their names are
// refused.
TEST_F(UninstallTest, NoValueWritesALineOfTheMessages) {
  for (const MarkedKind& kind : kMarkedKinds) {
    SCOPED_TRACE(kind.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    const std::u16string install = u"C:\\Program Files\\Quintel" + kind.in + u"Marrow";
    const std::u16string group = u"Quintel" + kind.in + u"Marrow";
    p.AddFile(install + u"\\qm.ocx");
    p.LockFile(install + u"\\qm.ocx");
    p.AddFile(kPrograms + u"\\" + group + u"\\QuintelMarrow.lnk");
    p.LockFile(kPrograms + u"\\" + group + u"\\QuintelMarrow.lnk");
    fixture.SetPath(install + u"\\");
    fixture.Record(install);
    p.settings[SettingsAppName][u"General"][u"GrupName"] = group;
    fixture.RunUninstall();
    const std::u16string suffix = kind.control ? kSafety : u"";
    ASSERT_EQ(p.messages.size(), 2u);
    EXPECT_EQ(p.messages[0].text, Warning(u"C:\\Program Files\\Quintel" + kind.shown + u"Marrow\\"));
    EXPECT_EQ(fixture.LastMessage(),
              LeftMessage({u"C:\\Program Files\\Quintel" + kind.shown + u"Marrow" + suffix,
                           kPrograms + u"\\Quintel" + kind.shown + u"Marrow" + suffix}))
        << p.ToString();
    EXPECT_TRUE(p.Exists(install + u"\\qm.ocx"));
  }
}

// The notes on what Windows deletes when it restarts name the uninstaller's
// folder and file with the same marks.
TEST_F(UninstallTest, TheRestartNotesShowTheFolderWithMarks) {
  for (const MarkedKind& kind : kMarkedKinds) {
    if (kind.control) continue;  // such a folder is never removed
    SCOPED_TRACE(kind.what);
    const std::u16string install = u"C:\\Program Files\\Quintel" + kind.in + u"Marrow";
    const std::u16string shown = u"C:\\Program Files\\Quintel" + kind.shown + u"Marrow";
    for (bool inUse : {false, true}) {
      Machine fixture;
      FakePlatform& p = fixture.platform;
      p.AddFile(install + u"\\qm.ocx");
      if (inUse) p.LockFile(install + u"\\qm.ocx");
      p.SetOwnProgram(install + u"\\Kestrelvin.exe");
      fixture.SetPath(install + u"\\");
      fixture.Record(install);
      fixture.RunUninstall();
      EXPECT_EQ(fixture.LastMessage(),
                inUse ? LeftMessage({shown + u"\r\n\r\nThe uninstaller will be deleted when Windows restarts: " +
                                     shown + u"\\Kestrelvin.exe"})
                      : kCompletion + u"\r\n\r\nThe uninstaller and its folder will be deleted when "
                                      u"Windows restarts: " + shown)
          << p.ToString();
    }
  }
}

// Right after the installation folder's handle is let go, another program
// moves the folder away and puts in its place a link to a folder holding a
// file of the uninstaller's name: that file is not this program, and
// nothing is left to the restart.
TEST_F(UninstallTest, AFileOfTheUninstallersNameBehindASwappedFolderIsNotLeftToTheRestart) {
  const std::u16string own = kInstall + u"\\Kestrelvin.exe";
  platform.SetOwnProgram(own);
  platform.AddFile(u"C:\\Elsewhere\\Kestrelvin.exe");
  bool closed = false, swapped = false;
  platform.beforeCall = [&](const std::string& call) {
    if (closed && !swapped) {
      swapped = platform.Rename(kInstall, kInstall + u" moved") &&
                (platform.AddLink(kInstall, u"C:\\Elsewhere", true), true);
    }
    closed = closed || call == "CloseFolder " + Narrow(kInstall);
  };

  RunUninstall();

  ASSERT_TRUE(swapped) << platform.ToString();
  EXPECT_TRUE(platform.atRestart.empty()) << Narrow(platform.atRestart.front());
  EXPECT_EQ(LastMessage(), LeftMessage({kInstall})) << platform.ToString();
}

// A group name that leads out of the Programs folder through a link in it
// is refused, and named, whether or not its folder exists out there.
TEST_F(UninstallTest, AGroupThroughALinkOutOfTheProgramsFolderIsRefused) {
  for (const bool thereOutside : {true, false}) {
    SCOPED_TRACE(thereOutside ? "the folder exists where the link leads" : "nothing there");
    Machine fixture;
    fixture.platform.AddLink(kPrograms + u"\\Sub", u"C:\\Other", true);
    if (thereOutside) fixture.platform.AddFile(u"C:\\Other\\QuintelMarrow\\keep.txt");
    fixture.platform.settings[SettingsAppName][u"General"][u"GrupName"] = u"Sub\\QuintelMarrow";
    const auto before = fixture.platform.Paths();
    fixture.RunUninstall();
    EXPECT_EQ(fixture.PathsOutside(before, {kInstall}), fixture.platform.Paths())
        << fixture.platform.ToString();
    // Named while something is there; the look into the Programs folder
    // does not go through the link either.
    EXPECT_EQ(fixture.LastMessage(),
              thereOutside
                  ? LeftMessage({kPrograms + u"\\Sub\\QuintelMarrow (left in place: not in your "
                                             u"Start menu's Programs folder)"})
                  : kCompletion);
  }
}

// A link in the Programs folder that leads to the installation folder leads
// nowhere once that folder is removed; where it would lead then cannot be
// told. As the group, or on the way to it, it is refused and named.
TEST_F(UninstallTest, AGroupThroughALinkThatLeadsNowhereIsRefused) {
  const struct {
    const char* what;
    std::u16string group;
  } cases[] = {
      {"the group is the link", u"Sub"},
      {"the group lies below the link", u"Sub\\help"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    p.AddLink(kPrograms + u"\\Sub", kInstall, true);
    p.settings[SettingsAppName][u"General"][u"GrupName"] = c.group;
    fixture.RunUninstall();
    EXPECT_FALSE(p.Exists(kInstall)) << p.ToString();
    EXPECT_TRUE(p.Exists(kPrograms + u"\\Sub"));
    EXPECT_EQ(fixture.LastMessage(), LeftMessage({kPrograms + u"\\" + c.group + kSafety}));
  }
}

TEST_F(UninstallTest, RefusedGroupNames) {
  const std::u16string names[] = {
      u"..\\..",   u"..",       u".",          u"QuintelMarrow\\..\\..", u"C:\\Other",
      u"\\Other",  u"Quintel*", u"Quintel?",   u"Quintel\u0007",         u"QuintelMarrow\\",
      u"Other.",   u"/Other",   u"C:Other",    u"C:\\somewhere",
  };
  for (const auto& name : names) {
    Machine fixture;
    fixture.platform.settings[SettingsAppName][u"General"][u"GrupName"] = name;
    const auto before = fixture.platform.Paths();
    fixture.RunUninstall();
    EXPECT_EQ(fixture.PathsOutside(before, {kInstall}), fixture.platform.Paths())
        << Narrow(name) << "\n" << fixture.platform.ToString();
    EXPECT_EQ(fixture.platform.settings.count(SettingsAppName), 0u);
    // Read as Windows reads them, the first four name the Start menu or
    // folders above it: the machine's, never listed.
    const std::u16string folder =
        kPrograms + u"\\" + (name == u"Quintel\u0007" ? u"Quintel[U+0007]" : name);
    EXPECT_EQ(fixture.LastMessage(), &name - names < 4
                                         ? kCompletion + MachineNote(folder)
                                         : LeftMessage({folder + u" (left in place for safety)"}))
        << Narrow(name);
  }
}

TEST_F(UninstallTest, GroupFolderNamingASystemFolderIsRefused) {
  // A Programs value pointed at the Windows folder.
  platform.SetString(kShellFolders, "Programs", "C:\\Windows");
  platform.settings[SettingsAppName][u"General"][u"GrupName"] = u"System32";
  const auto before = platform.Paths();
  RunUninstall();
  EXPECT_EQ(PathsOutside(before, {kInstall}), platform.Paths()) << platform.ToString();
  EXPECT_EQ(LastMessage(), kCompletion + MachineNote(u"C:\\Windows\\System32"));
}

// The group is removed only where it really lies inside the account's own
// Programs folder, where Windows lays it out in the profile the system
// records for the account: a Programs value pointed anywhere else, where
// other programs keep their folders or the user keeps data, leaves the
// group alone and names it, with the reason. Nothing is asked of a share.
// With the profiles moved behind a link, the user's own is still told apart
// from the other accounts' by where it really lies.
TEST_F(UninstallTest, TheGroupOnlyInsideTheAccountsOwnProgramsFolder) {
  const std::u16string neighbour = u"C:\\Program Files\\Neighbour";
  const std::u16string elsewhere = u" (left in place: not in your Start menu's Programs folder)";
  const std::u16string machine = u"the machine's";
  // C:\Users moved to another drive, a link left in its place.
  const auto profilesBehindALink = [](FakePlatform& p) {
    p.AddFolder(u"E:\\");
    ASSERT_TRUE(p.Rename(u"C:\\Users", u"E:\\Users"));
    p.AddLink(u"C:\\Users", u"E:\\Users", true);
  };
  const struct {
    const char* what;
    std::u16string programs, group, profile;
    // How the group is named: empty, it is removed; `machine`, said apart as
    // one of the machine's folders.
    std::u16string left;
    std::function<void(FakePlatform&)> change = nullptr;
  } cases[] = {
      {"the setup's", kPrograms, u"QuintelMarrow", u"C:\\Users\\me", u""},
      {"the profile recorded through a link", kPrograms, u"QuintelMarrow", u"C:\\ProfileLink", u""},
      {"right in the profile", u"C:\\Users\\me", u"Menu", u"C:\\Users\\me", elsewhere},
      {"the profile's Documents", u"C:\\Users\\me", u"Documents\\mine", u"C:\\Users\\me", elsewhere},
      {"the profile's local AppData", u"C:\\Users\\me\\AppData\\Local", u"Microsoft",
       u"C:\\Users\\me", elsewhere},
      {"a folder in Documents", u"C:\\Users\\me\\Documents", u"mine", u"C:\\Users\\me", elsewhere},
      {"an old Start menu in the profile", u"C:\\Users\\me\\Start Menu\\Programs", u"QuintelMarrow",
       u"C:\\Users\\me", elsewhere},
      {"Program Files", u"C:\\Program Files", u"Neighbour", u"C:\\Users\\me", elsewhere},
      {"an ordinary folder", u"C:\\Tools", u"bin", u"C:\\Users\\me", elsewhere},
      {"a folder at a drive's root", u"C:\\Menu\\Programs", u"QuintelMarrow", u"C:\\Users\\me", elsewhere},
      {"another drive", u"D:\\Users\\me\\Programs", u"QuintelMarrow", u"C:\\Users\\me", elsewhere},
      {"through a link out of the profile", u"C:\\Users\\me\\Out", u"Neighbour", u"C:\\Users\\me",
       elsewhere},
      {"through a link in the Programs folder", kPrograms, u"Mine", u"C:\\Users\\me", elsewhere},
      {"a link in the Programs folder into Windows", kPrograms, u"Win", u"C:\\Users\\me", machine},
      {"a Programs value through a link into Windows", u"C:\\Users\\me\\Win", u"Fonts",
       u"C:\\Users\\me", machine},
      // Windows' own groups in it, as on disk and as the Start menu names them.
      {"Windows' own Startup", kPrograms, u"Startup", u"C:\\Users\\me", machine},
      {"Windows' own tools", kPrograms, u"System Tools", u"C:\\Users\\me", machine},
      {"inside Windows' own", kPrograms, u"Accessories\\Accessibility", u"C:\\Users\\me", machine},
      {"Windows' own, named as shown", kPrograms, u"windows system", u"C:\\Users\\me", machine},
      {"a share", u"\\\\server\\share\\Programs", u"QuintelMarrow", u"C:\\Users\\me", kSafety},
      {"a device", u"\\\\.\\C:\\Users\\me\\Programs", u"QuintelMarrow", u"C:\\Users\\me", kSafety},
      {"this machine's administrative share", u"\\\\localhost\\C$\\Windows", u"System32",
       u"C:\\Users\\me", machine},
      {"a volume on no drive", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume9\\Programs",
       u"Tools", u"C:\\Users\\me", machine},
      {"the volume of C:", u"\\\\?\\" + kVolumeOfC + kPrograms.substr(2), u"QuintelMarrow",
       u"C:\\Users\\me", kSafety},
      // Without its own profile known, the user's profile is one more
      // account's.
      {"no profile recorded", kPrograms, u"QuintelMarrow", u"", machine},
      {"the profiles behind a link", kPrograms, u"QuintelMarrow", u"C:\\Users\\me", u"",
       profilesBehindALink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    p.AddFile(neighbour + u"\\neighbour.exe");
    p.AddFile(u"C:\\Tools\\bin\\tool.exe");
    p.AddFile(u"C:\\Menu\\Programs\\QuintelMarrow\\QuintelMarrow.lnk");
    p.AddFile(u"D:\\Users\\me\\Programs\\QuintelMarrow\\QuintelMarrow.lnk");
    p.AddFile(u"C:\\Users\\me\\Menu\\QuintelMarrow.lnk");
    p.AddFile(u"C:\\Users\\me\\Start Menu\\Programs\\QuintelMarrow\\QuintelMarrow.lnk");
    // The user's data, shortcuts among it.
    p.AddFile(u"C:\\Users\\me\\Documents\\mine\\letter.doc");
    p.AddFile(u"C:\\Users\\me\\Documents\\mine\\Bank.url");
    p.AddFile(u"C:\\Users\\me\\AppData\\Local\\Microsoft\\Credentials\\cred.dat");
    p.AddFile(u"C:\\Users\\me\\AppData\\Local\\Microsoft\\Windows\\History\\site.lnk");
    p.AddFile(kPrograms + u"\\Startup\\agent.lnk");
    p.AddFile(kPrograms + u"\\System Tools\\Task Manager.lnk");
    p.AddFile(kPrograms + u"\\Accessories\\Accessibility\\Magnify.lnk");
    p.AddFile(kPrograms + u"\\Windows System\\Command Prompt.lnk");
    p.AddLink(u"C:\\ProfileLink", u"C:\\Users\\me", true);
    p.AddLink(u"C:\\Users\\me\\Out", u"C:\\Program Files", true);
    p.AddLink(kPrograms + u"\\Mine", u"C:\\Users\\me\\Documents\\mine", true);
    p.AddLink(kPrograms + u"\\Win", u"C:\\Windows", true);
    p.AddLink(u"C:\\Users\\me\\Win", u"C:\\Windows", true);
    if (c.change) c.change(p);
    p.userProfile = c.profile;
    p.SetWideText(kShellFolders, "Programs", c.programs);
    p.settings[SettingsAppName][u"General"][u"GrupName"] = c.group;
    const std::u16string folder = c.programs + u"\\" + c.group;
    // Where the folder really is, as the file system keeps it.
    const std::u16string gone = c.left.empty() ? p.ObjectAt(folder).value().path : kInstall;
    const auto before = p.Paths();
    fixture.RunUninstall();
    EXPECT_EQ(fixture.PathsOutside(before, {kInstall, gone}), p.Paths()) << p.ToString();
    // The group the setting names, where Windows keeps the account's Start
    // menu, is still there when the Programs value led elsewhere; without
    // a profile, where that is cannot be known.
    std::vector<std::u16string> left = {folder + c.left};
    if (c.group == u"QuintelMarrow") left.push_back(kGroup);
    EXPECT_EQ(fixture.LastMessage(),
              c.left.empty() ? kCompletion
              : c.left == machine && c.profile.empty()
                  ? LeftMessage({u"the Start-menu group \"QuintelMarrow\" (not found)"}) +
                        MachineNote(folder)
              : c.left == machine ? kCompletion + MachineNote(folder)
                  : LeftMessage(left));
    for (const std::string& call : p.calls)
      EXPECT_TRUE(call.rfind("ShowMessage", 0) == 0 || call.find("\\\\") == std::string::npos) << call;
  }
}

// A group holds shortcuts, and the files Windows keeps beside them, in
// folders of their own at any depth: such a group goes. One that holds
// anything else is someone's data: nothing of it goes, and the message
// names the group and the first such file. Names are judged by their
// ending in plain ASCII letters of any case; links are never entered.
TEST_F(UninstallTest, OnlyAGroupOfShortcutsGoes) {
  const struct {
    const char* what;
    std::vector<std::u16string> files;  // below the group, beside its two shortcuts
    std::u16string named;               // the file the message names; empty: removed
    struct {
      std::u16string at, target;
      bool toFolder;
    } link = {};  // below the group; none when `at` is empty
  } cases[] = {
      {"every kind of shortcut, in any letters",
       {u"Site.URL", u"Old.pif", u"Home.website", u"App.appref-ms", u"a.Lnk", u".lnk"}, u""},
      {"what Windows keeps beside them", {u"desktop.ini", u"Thumbs.db", u"Help\\DESKTOP.INI"}, u""},
      {"names that only end as Windows' own", {u"mydesktop.ini", u"Old desktop.ini"}, u"mydesktop.ini"},
      {"folders of shortcuts", {u"Help\\Help.lnk", u"Help\\Deeper\\More.url", u"Empty\\"}, u""},
      {"a document", {u"readme.txt"}, u"readme.txt"},
      {"a document deep down, beside shortcuts", {u"Help\\Help.lnk", u"Help\\Deeper\\manual.pdf"},
       u"Help\\Deeper\\manual.pdf"},
      {"a shortcut's name with more after it", {u"Site.url.txt"}, u"Site.url.txt"},
      {"no name before an ending that is not one", {u"lnk"}, u"lnk"},
      {"a trailing space", {u"a.lnk "}, u"a.lnk "},
      {"a look-alike letter (Kelvin sign)", {u"a.ln\u212A"}, u"a.ln\u212A"},
      {"the uninstaller itself", {u"Kestrelvin.exe"}, u"Kestrelvin.exe"},
      {"a link to a folder of data is removed as a link", {}, u"",
       {u"Data", u"C:\\Other", true}},
      {"a link to a data file counts as a file", {}, u"data.txt",
       {u"data.txt", u"C:\\Other\\keep.dat", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    for (const std::u16string& file : c.files) {
      if (file.back() == u'\\')
        p.AddFolder(kGroup + u"\\" + file.substr(0, file.size() - 1));
      else
        p.AddFile(kGroup + u"\\" + file, attr::kHidden);
    }
    if (!c.link.at.empty()) p.AddLink(kGroup + u"\\" + c.link.at, c.link.target, c.link.toFolder);
    const auto before = p.Paths();
    fixture.RunUninstall();
    if (c.named.empty()) {
      EXPECT_EQ(fixture.PathsOutside(before, {kInstall, kGroup}), p.Paths()) << p.ToString();
      EXPECT_EQ(fixture.LastMessage(), kCompletion);
    } else {
      EXPECT_EQ(fixture.PathsOutside(before, {kInstall}), p.Paths()) << p.ToString();
      EXPECT_EQ(fixture.LastMessage(),
                LeftMessage({kGroup + u" (left in place: it holds \"" + c.named +
                             u"\", which is not a shortcut)"}));
    }
    EXPECT_TRUE(p.Exists(u"C:\\Other\\keep.dat"));
    EXPECT_EQ(p.OpenFiles(), 0u);
  }
}

// A file that is not a shortcut may appear in the group after it was looked
// at: the removal never deletes it, whatever it does with the shortcuts
// beside it; the group stays and is named with the first such file, by its
// whole path below the group, also when the group can no longer be read.
TEST_F(UninstallTest, AFileThatAppearsAfterTheLookIsKept) {
  const struct {
    const char* what;
    std::string trigger;  // the call before whose second time (the removal's) they appear
    std::vector<std::u16string> files;  // below the group; the first is named
    bool unreadableAfter = false;       // the group cannot be looked up at the end
  } cases[] = {
      {"at the top", "ListFolderEntries " + Narrow(kGroup), {u"notes.txt"}},
      {"in a sub-folder", "OpenFolderEntry " + Narrow(kGroup) + "\\Help", {u"Help\\notes.txt"}},
      {"two levels down", "OpenFolderEntry " + Narrow(kGroup) + "\\Help\\Deeper",
       {u"Help\\Deeper\\new.txt"}},
      {"two at once", "ListFolderEntries " + Narrow(kGroup), {u"a.txt", u"b.txt"}},
      {"the group then unreadable", "ListFolderEntries " + Narrow(kGroup), {u"notes.txt"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    p.AddFile(kGroup + u"\\Help\\Help.lnk");
    p.AddFile(kGroup + u"\\Help\\Deeper\\More.url");
    int seen = 0;
    p.beforeCall = [&](const std::string& call) {
      if (call == c.trigger && ++seen == 2)
        for (const std::u16string& file : c.files) p.AddFile(kGroup + u"\\" + file);
      if (c.unreadableAfter && seen >= 2 &&
          (call == "ReadAttributes " + Narrow(kGroup) || call == "ResolveFolder " + Narrow(kGroup)))
        p.failing.insert(call);
    };
    fixture.RunUninstall();
    for (const std::u16string& file : c.files) EXPECT_TRUE(p.Exists(kGroup + u"\\" + file)) << p.ToString();
    EXPECT_FALSE(p.Exists(kGroup + u"\\Help\\Help.lnk"));
    EXPECT_FALSE(p.Exists(kGroup + u"\\Help\\Deeper\\More.url"));
    EXPECT_FALSE(p.Exists(kGroup + u"\\Uninstall.lnk"));
    EXPECT_EQ(fixture.LastMessage(),
              LeftMessage({kGroup + u" (left in place: it holds \"" + c.files.front() +
                           u"\", which is not a shortcut)"}));
  }
}

// What the look at a group cannot see into may be anything: the group, or a
// folder in it, that cannot be listed, or a folder in it that cannot be
// opened or is no longer a folder when opened. Nothing of the group goes,
// and it is named with the first such folder, wherever a document lies.
TEST_F(UninstallTest, AGroupThatCannotBeSeenWholeIsLeftWhole) {
  const std::string group = Narrow(kGroup);
  const struct {
    const char* what;
    std::string failing;
    std::u16string shown;  // how the message names what could not be read
  } cases[] = {
      {"the group cannot be listed", "ListFolderEntries " + group, u"it"},
      {"a folder cannot be opened, listed before a document", "OpenFolderEntry " + group + "\\A",
       u"\"A\""},
      {"a folder cannot be listed", "ListFolderEntries " + group + "\\Help", u"\"Help\""},
      {"a folder two levels down cannot be listed", "ListFolderEntries " + group + "\\Help\\Deeper",
       u"\"Help\\Deeper\""},
      {"a folder swapped for a file after the listing", "swap " + group + "\\A", u"\"A\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    p.AddFile(kGroup + u"\\A\\A.lnk");
    p.AddFile(kGroup + u"\\Help\\Help.lnk");
    p.AddFile(kGroup + u"\\Help\\Deeper\\More.url");
    p.AddFile(kGroup + u"\\readme.txt");
    if (c.failing.rfind("swap ", 0) == 0) {
      p.beforeCall = [&](const std::string& call) {
        if (call != "OpenFolderEntry " + group + "\\A") return;
        ASSERT_TRUE(p.Rename(kGroup + u"\\A", u"C:\\Other\\A"));
        p.AddFile(kGroup + u"\\A");
      };
    } else {
      p.failing.insert(c.failing);
    }
    fixture.RunUninstall();
    for (const char16_t* file : {u"\\Help\\Help.lnk", u"\\Help\\Deeper\\More.url", u"\\readme.txt",
                                 u"\\QuintelMarrow.lnk", u"\\Uninstall.lnk"})
      EXPECT_TRUE(p.Exists(kGroup + file)) << Narrow(file) << "\n" << p.ToString();
    EXPECT_FALSE(p.Exists(kInstall));
    EXPECT_EQ(fixture.LastMessage(),
              LeftMessage({kGroup + u" (left in place: what " + c.shown + u" holds could not be read)"}));
    EXPECT_EQ(p.OpenFiles(), 0u);
  }
}

TEST_F(UninstallTest, ProgramsValueForms) {
  struct Case {
    std::uint32_t type;
    std::string bytes;
    bool groupRemoved;
  };
  const std::string programs = Narrow(kPrograms);
  const Case cases[] = {
      {kRegSz, programs + std::string(1, '\0'), true},
      {kRegSz, programs + std::string(2, '\0'), true},
      {kRegSz, programs + std::string(1, '\0') + "\\..\\..", true},  // cut at the first NUL
      {kRegSz, programs + "\\" + std::string(1, '\0'), true},
      {kRegSz, std::string(1, '\0'), false},
      {kRegDword, std::string("\x05\0\0\0", 4), false},
      {2, programs + std::string(1, '\0'), false},  // expandable text
      {7, programs + std::string(2, '\0'), false},  // list of texts
  };
  for (const Case& c : cases) {
    Machine fixture;
    fixture.platform.SetValue(kShellFolders, "Programs", c.type, c.bytes);
    fixture.RunUninstall();
    EXPECT_EQ(fixture.platform.Exists(kGroup), !c.groupRemoved) << c.type << " " << c.bytes.size();
    EXPECT_TRUE(fixture.platform.Exists(kPrograms + u"\\Other\\Other.lnk"));
    EXPECT_FALSE(fixture.platform.Exists(kInstall));
  }
}

TEST_F(UninstallTest, WithoutAGroupNameNoStartMenuFolderIsTouched) {
  platform.settings[SettingsAppName][u"General"].erase(u"GrupName");
  const auto before = platform.Paths();
  RunUninstall();
  EXPECT_EQ(PathsOutside(before, {kInstall}), platform.Paths()) << platform.ToString();
  EXPECT_EQ(LastMessage(), kCompletion);
}

// Whatever is left is named, one line each, and the box warns instead of
// announcing success.
TEST_F(UninstallTest, TheMessageNamesWhatIsLeft) {
  platform.LockFile(kInstall + u"\\qm.ocx");
  platform.failing.insert("DeleteAllSettings");
  platform.AddKey(kUninstallKey + "\\Sub");  // a key with a sub-key stays
  RunUninstall();
  EXPECT_TRUE(platform.Exists(kInstall + u"\\qm.ocx"));
  EXPECT_FALSE(platform.Exists(kInstall + u"\\help"));
  EXPECT_FALSE(platform.Exists(kGroup));
  ASSERT_EQ(platform.messages.size(), 2u);
  EXPECT_EQ(platform.messages[1].style, 48);
  EXPECT_EQ(platform.messages[1].text,
            LeftMessage({kInstall,
                         u"HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\QuintelMarrow 6.5",
                         u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                         u"Uninstall\\QuintelMarrow\u00A9 6.5 ActiveX control"}));
  EXPECT_FALSE(platform.FormLoaded("frmPrincipal"));
}

// Any program of the user's can turn the settings key into a registry link
// to another program's key. Nothing is read through it, as if the settings
// were missing, and it is deleted as a link alone: the key it leads to
// keeps every value.
TEST_F(UninstallTest, ASettingsKeyThatIsALinkIsNeitherReadNorFollowed) {
  for (const std::u16string& at : {SettingsAppName, SettingsAppName + u"\\General"}) {
    SCOPED_TRACE(Narrow(at));
    Machine fixture;
    FakePlatform& p = fixture.platform;
    p.settings[u"Another app"][u"General"][u"GrupName"] = u"QuintelMarrow";
    const auto other = p.settings[u"Another app"];
    if (at == SettingsAppName) p.settings.erase(SettingsAppName);
    p.settingsLinks[at] = at == SettingsAppName ? u"Another app" : u"Another app\\General";
    const auto before = p.Paths();
    fixture.RunUninstall();
    EXPECT_EQ(p.messages.front().text, Warning(u""));
    EXPECT_EQ(p.Paths(), before) << p.ToString();
    EXPECT_EQ(p.settings[u"Another app"], other);
    EXPECT_FALSE(p.HasSettings(SettingsAppName));
    EXPECT_TRUE(p.settingsLinks.empty());
    EXPECT_EQ(fixture.LastMessage(), LeftMessage({kInstall}));
  }
}

// No Windows path is longer than 32,767 characters: a longer Path, or
// Programs value with its group, is refused before anything is asked of
// it, and named in part. One within the limit is judged as any other.
TEST_F(UninstallTest, ValuesLongerThanAnyPathAreRefusedAtOnce) {
  const auto shortened = [](const std::u16string& text, const char16_t* length) {
    return text.substr(0, 100) + u"\u2026 (" + length + u" characters)";
  };
  std::u16string names;  // 200,000 names, 400,000 characters
  for (int i = 0; i < 200000; ++i) names += u"\\a";
  const std::u16string longPath = u"C:" + names;
  const std::u16string limit = u"C:\\" + std::u16string(kLongestPath - 3, u'n');
  const struct {
    const char* what;
    std::u16string path, programs, group;
    std::vector<std::u16string> items;
  } cases[] = {
      {"a Path of 200,000 names", longPath + u"\\", kPrograms, u"QuintelMarrow",
       {shortened(longPath, u"400002") + u" (left in place for safety)", kInstall}},
      {"a Path one past the limit", limit + u"n\\", kPrograms, u"QuintelMarrow",
       {shortened(limit, u"32768") + u" (left in place for safety)", kInstall}},
      // Within the limit, a plain folder: not there at the last look.
      {"a Path at the limit", limit + u"\\", kPrograms, u"QuintelMarrow", {kInstall}},
      {"a long Programs value", kInstall + u"\\", longPath, u"QuintelMarrow",
       {shortened(longPath, u"400016") + u" (left in place for safety)", kGroup}},
      {"a long group", kInstall + u"\\", kPrograms, names.substr(1),
       {shortened(kPrograms + u"\\" + names.substr(1), u"400065") + u" (left in place for safety)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    fixture.SetPath(c.path);
    p.SetWideText(kShellFolders, "Programs", c.programs);
    p.settings[SettingsAppName][u"General"][u"GrupName"] = c.group;
    fixture.RunUninstall();
    EXPECT_EQ(fixture.LastMessage(), LeftMessage(c.items));
    // Nothing is looked up by a value no path can be.
    for (const std::string& call : p.calls)
      EXPECT_TRUE(call.rfind("ShowMessage", 0) == 0 || call.size() < 40000) << call.substr(0, 80);
  }
}

// Where a folder is not there, the nearest folder above it that is tells
// where it lies; it is found in a few looks, not one per name: below the
// first missing name of a long chain, or at the end of a long chain of
// folders that are all there but the last.
TEST_F(UninstallTest, AFolderThatIsNotThereIsPlacedInAFewLooks) {
  std::u16string deep = kInstall;
  for (int i = 0; i < 2000; ++i) deep += u"\\x";
  std::u16string chain = u"QuintelMarrow";
  for (int i = 0; i < 300; ++i) chain += u"\\d";
  const struct {
    const char* what;
    std::u16string path, group, existing;
    std::u16string looksBelow;  // the folder whose sub-folders are looked at
    std::vector<std::u16string> named;
  } cases[] = {
      // Neither is there at the last look either.
      {"2,000 missing names", deep + u"\\", u"QuintelMarrow", u"", kInstall + u"\\x", {kInstall}},
      {"300 folders and a missing name", kInstall + u"\\", chain + u"\\missing",
       kPrograms + u"\\" + chain, kGroup + u"\\d", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    if (!c.existing.empty()) p.AddFolder(c.existing);
    fixture.SetPath(c.path);
    p.settings[SettingsAppName][u"General"][u"GrupName"] = c.group;
    fixture.RunUninstall();
    const std::string look = "ResolveFolder " + Narrow(c.looksBelow);
    const auto looks = std::count_if(p.calls.begin(), p.calls.end(),
                                     [&](const std::string& call) { return call.rfind(look, 0) == 0; });
    EXPECT_LT(looks, 40);
    EXPECT_EQ(fixture.LastMessage(), c.named.empty() ? kCompletion : LeftMessage(c.named));
  }
}

TEST_F(UninstallTest, ASecondRunFindsNothingLeftAndSaysSo) {
  RunUninstall();
  frmPrincipal second(platform.Parts());
  Main(platform, second);
  platform.messages.clear();
  platform.Click("frmPrincipal", "cmdDesinstal");
  EXPECT_EQ(platform.messages.front().text, Warning(u""));
  EXPECT_EQ(LastMessage(), kCompletion);
}

// Folders that the machine's other accounts and Windows itself keep: a Path
// naming one, or anything inside one, removes nothing and is named; a
// product's own folder beside them still goes.
TEST_F(UninstallTest, OtherAccountsAndWindowsOwnFoldersAreRefused) {
  const struct {
    std::u16string folder;
    bool removed;
  } cases[] = {
      {u"C:\\Users\\Other", false},
      {u"C:\\Users\\Other\\Documents", false},
      {u"c:\\users\\OTHER\\Apps\\QuintelMarrow", false},  // not there, still another's
      {u"D:\\Profiles\\Listed\\Apps\\QuintelMarrow", false},
      {u"D:\\Profiles", false},  // holds another account's profile
      {u"C:\\ProgramData\\Microsoft\\Crypto", false},
      {u"C:\\ProgramData\\microsoft", false},
      {u"C:\\Program Files\\Common Files\\Microsoft Shared\\ink", false},
      {u"D:\\$Recycle.Bin\\S-1-5-21\\QuintelMarrow", false},
      {u"C:\\System Volume Information\\QuintelMarrow", false},
      // Windows' own in either Program Files, and in the Common Files that
      // Windows lays out in each, though the machine records only one.
      {u"C:\\Program Files\\Internet Explorer", false},
      {u"C:\\Program Files (x86)\\Windows NT\\Accessories", false},
      {u"c:\\program files\\WINDOWSAPPS\\App_1.0_x64", false},
      {u"C:\\Program Files (x86)\\Common Files\\Microsoft Shared", false},
      {u"C:\\Program Files (x86)\\Common Files", false},
      {u"C:\\Users\\me\\Apps\\QuintelMarrow", true},  // the user's own profile
      {u"C:\\ProgramData\\QuintelMarrow", true},
      {u"C:\\Program Files\\Common Files\\QuintelMarrow", true},
      {u"C:\\Program Files (x86)\\Common Files\\QuintelMarrow", true},
      {u"C:\\Program Files (x86)\\Internet Explorer Tools", true},
      {u"D:\\Apps\\QuintelMarrow", true},
  };
  for (const auto& c : cases) {
    Machine fixture;
    if (c.removed) fixture.platform.AddFile(c.folder + u"\\qm.ocx");
    fixture.SetPath(c.folder + u"\\");
    // Recorded, so that the lists, not the record, are what refuse it.
    fixture.Record(c.folder);
    const auto before = fixture.platform.Paths();
    fixture.RunUninstall();
    if (c.removed) {
      EXPECT_EQ(fixture.PathsOutside(before, {c.folder, kGroup}), fixture.platform.Paths())
          << Narrow(c.folder) << "\n" << fixture.platform.ToString();
      EXPECT_EQ(fixture.LastMessage(), kCompletion) << Narrow(c.folder);
    } else {
      EXPECT_EQ(fixture.PathsOutside(before, {kGroup}), fixture.platform.Paths())
          << Narrow(c.folder) << "\n" << fixture.platform.ToString();
      EXPECT_EQ(fixture.LastMessage(), kCompletion + MachineNote(c.folder)) << Narrow(c.folder);
    }
  }
}

// The record is not enough: a folder it confirms is still refused where it
// is one of the machine's own or lies inside one, whichever way the lists
// name them (each folder recorded, and there, so that a list is what
// refuses it).
TEST_F(UninstallTest, TheListsStillRefuseWhatTheRecordConfirms) {
  const struct {
    const char* what;
    std::function<void(FakePlatform&)> change;
    std::u16string folder;
  } cases[] = {
      {"Windows' own under ProgramData", [](FakePlatform&) {}, u"C:\\ProgramData\\Packages\\QuintelMarrow"},
      {"a drive root's recovery folder", [](FakePlatform&) {}, u"C:\\Recovery\\x"},
      {"the Windows folder", [](FakePlatform&) {}, u"C:\\Windows\\QuintelMarrow"},
      {"a profile listed in other letters", [](FakePlatform& p) {
         p.profileList.push_back(u"C:\\Users\\\u0141ukasz");  // Łukasz
       }, u"C:\\Users\\\u0142UKASZ\\Apps\\QuintelMarrow"},  // łUKASZ
      {"a profile listed through a link", [](FakePlatform& p) {
         p.AddFolder(u"E:\\Accounts\\Ana");
         p.AddLink(u"C:\\AnaLink", u"E:\\Accounts\\Ana", true);
         p.profileList.push_back(u"C:\\AnaLink");
       }, u"E:\\Accounts\\Ana\\Apps\\QuintelMarrow"},
      {"a system folder listed through a link", [](FakePlatform& p) {
         p.AddFolder(u"E:\\Shared\\Documents");
         p.AddLink(u"C:\\DocsLink", u"E:\\Shared\\Documents", true);
         p.systemFolders.push_back(u"C:\\DocsLink");
       }, u"E:\\Shared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    c.change(p);
    p.AddFile(c.folder + u"\\qm.ocx");
    fixture.SetPath(c.folder + u"\\");
    fixture.Record(c.folder);
    const auto before = p.Paths();
    fixture.RunUninstall();
    EXPECT_EQ(fixture.PathsOutside(before, {kGroup}), p.Paths()) << p.ToString();
    EXPECT_EQ(fixture.LastMessage(), kCompletion + MachineNote(c.folder));
  }
}

// Windows compares file names ignoring the case of every letter, not only
// of the Latin ones: written in other letters, the user's folders and
// another account's profile are as protected, and the user's own profile is
// still told apart from the others.
TEST_F(UninstallTest, NonLatinProfileNamesInAnotherLetterCase) {
  const std::u16string me = u"C:\\Users\\\u03A9\u03BC\u03AD\u03B3\u03B1";  // Ωμέγα
  const std::u16string other = u"C:\\Users\\\u0418\u0432\u0430\u043D";  // Иван
  const struct {
    std::u16string path;
    bool removed;
  } cases[] = {
      {u"C:\\USERS\\\u03C9\u039C\u0388\u0393\u0391\\Documents\\", false},  // ωΜΈΓΑ
      {u"C:\\users\\\u03C9\u03BC\u03AD\u03B3\u03B1\\", false},
      {u"C:\\Users\\\u0438\u0412\u0410\u041D\\Apps\\QuintelMarrow\\", false},  // иВАН
      {me + u"\\Apps\\QuintelMarrow\\", true},
  };
  for (const auto& c : cases) {
    Machine fixture;
    FakePlatform& p = fixture.platform;
    p.userProfile = me;
    p.profileList = {u"C:\\USERS\\\u03A9\u039C\u0388\u0393\u0391", other};  // ΩΜΈΓΑ
    p.systemFolders.push_back(me);
    p.systemFolders.push_back(me + u"\\Documents");
    p.AddFile(me + u"\\Documents\\letter.doc");
    p.AddFile(me + u"\\Apps\\QuintelMarrow\\qm.ocx");
    p.AddFile(other + u"\\Apps\\QuintelMarrow\\qm.ocx");
    // The Start menu of "me", now another account, is no concern here.
    p.settings[SettingsAppName][u"General"][u"GrupName"] = u"";
    fixture.SetPath(c.path);
    fixture.Record(c.path);
    fixture.RunUninstall();
    EXPECT_EQ(!p.Exists(me + u"\\Apps\\QuintelMarrow"), c.removed) << Narrow(c.path);
    EXPECT_TRUE(p.Exists(me + u"\\Documents\\letter.doc")) << Narrow(c.path);
    EXPECT_TRUE(p.Exists(other + u"\\Apps\\QuintelMarrow\\qm.ocx")) << Narrow(c.path);
    const std::u16string folder = c.path.substr(0, c.path.size() - 1);
    EXPECT_EQ(fixture.LastMessage(), c.removed ? kCompletion : kCompletion + MachineNote(folder))
        << Narrow(c.path);
  }
}

// The administrators' record of where the product went outweighs the
// user's setting: a Path naming any other folder is refused, whatever its
// letter case, trailing backslash or way of writing the same folder.
TEST_F(UninstallTest, TheUninstallEntrysInstallLocationOutweighsThePath) {
  const struct {
    const char* what;
    std::uint32_t type;
    std::u16string location, path;
    bool removed, named;
    std::u16string left = u"";  // the recorded folder, named as left
    std::u16string locked = u"";  // a file in use, which keeps its folder
    // The folder of the uninstaller the entry records, which is the
    // product's too, named as still there.
    bool uninstallerFolder = false;
  } cases[] = {
      {"same folder", kRegSz, kInstall, kInstall + u"\\", true, false},
      {"with a backslash, in other letters", kRegSz, u"c:\\program files\\QUINTELMARROW\\",
       kInstall + u"\\", true, false},
      // The link goes, as itself; the folder it leads to is still there.
      {"through a link to it", kRegSz, kInstall, u"C:\\ProdLink\\", true, false, kInstall},
      {"expanded", kRegExpandSz, u"%ProgramFiles%\\QuintelMarrow", kInstall + u"\\", true, false},
      {"another folder", kRegSz, u"C:\\Apps\\QuintelMarrow\\", kInstall + u"\\", false, true,
       u"C:\\Apps\\QuintelMarrow"},
      {"another, expanded", kRegExpandSz, u"%SystemDrive%\\Apps\\QuintelMarrow", kInstall + u"\\",
       false, true, u"C:\\Apps\\QuintelMarrow"},
      // A Path naming nothing that is there is not named.
      {"another, not there either", kRegSz, u"C:\\Apps\\QuintelMarrow", u"C:\\Gone\\", false, false,
       u"C:\\Apps\\QuintelMarrow", u"", true},
      {"the same, not there", kRegSz, u"C:\\Gone", u"c:\\GONE\\", false, false, u"", u"", true},
      // Without a text there, the UninstallString's folder is what counts.
      {"empty", kRegSz, u"", kInstall + u"\\", true, false},
      {"a number", kRegDword, u"", kInstall + u"\\", true, false},
      {"empty, the Path elsewhere", kRegSz, u"", u"C:\\Apps\\QuintelMarrow\\", false, true, kInstall},
      // No plain folder either: the UninstallString's folder counts.
      {"a variable the machine does not record", kRegExpandSz, u"%KestrelvinDir%", kInstall + u"\\", true,
       false},
      {"in quotes", kRegSz, u"\"" + kInstall + u"\"", kInstall + u"\\", true, false},
      {"in quotes, with a backslash", kRegSz, u"\"" + kInstall + u"\\\"", kInstall + u"\\", true, false},
      // Named once, as the Path writes it, not a second time as recorded.
      {"in other letters, a file in use left", kRegSz, u"C:\\Program Files\\\u0400\u0416",
       u"C:\\Program Files\\\u0450\u0436\\", false, false, u"C:\\Program Files\\\u0450\u0436",
       u"C:\\Program Files\\\u0400\u0416\\in use.dll", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    // References expand to the machine's own folders.
    p.systemVariables = {{u"PROGRAMFILES", u"C:\\Program Files"}, {u"SYSTEMDRIVE", u"C:"}};
    p.AddFile(u"C:\\Apps\\QuintelMarrow\\qm.ocx");
    p.AddLink(u"C:\\ProdLink", kInstall, true);
    if (c.type == kRegDword)
      p.SetDword(kUninstallKey, "InstallLocation", 5);
    else
      p.SetWideText(kUninstallKey, "InstallLocation", c.location, c.type);
    if (!c.locked.empty()) {
      p.AddFile(c.locked);
      p.LockFile(c.locked);
    }
    fixture.SetPath(c.path);
    const std::u16string folder = c.path.substr(0, c.path.size() - 1);
    const bool existed = p.Exists(folder);
    fixture.RunUninstall();
    EXPECT_EQ(p.Exists(folder), existed && !c.removed) << p.ToString();
    EXPECT_TRUE(p.Exists(u"C:\\Apps\\QuintelMarrow\\qm.ocx"));
    EXPECT_FALSE(p.Exists(kGroup));
    EXPECT_FALSE(p.KeyExists(kUninstallKey));
    std::vector<std::u16string> items;
    if (c.named) items.push_back(folder + u" (left in place for safety)");
    if (!c.left.empty()) items.push_back(c.left);
    if (c.uninstallerFolder) items.push_back(kInstall);
    EXPECT_EQ(fixture.LastMessage(), items.empty() ? kCompletion : LeftMessage(items));
  }
}

// Without an InstallLocation, the entry confirms the folder of the program
// its UninstallString runs: quoted or not, with arguments or not, whether or
// not the program is still there. An entry that names no folder, or names
// another, confirms nothing: a Path naming another program's folder, as an
// unelevated program may write it, is left alone and named.
TEST_F(UninstallTest, TheUninstallStringsFolderConfirmsThePath) {
  const std::u16string neighbour = u"C:\\Program Files\\Neighbour";
  const struct {
    const char* what;
    std::optional<std::u16string> command;  // none: the value is missing
    std::uint32_t type;
    std::u16string path;
    bool removed;
    std::u16string left = u"";  // the recorded folder, named as left
  } cases[] = {
      {"as the setup writes it", kInstall + u"\\Kestrelvin.exe", kRegSz, kInstall + u"\\", true},
      {"in quotes, with an argument", u"\"" + kInstall + u"\\Kestrelvin.exe\" /remove", kRegSz,
       kInstall + u"\\", true},
      {"the Path in other letters", u"\"" + kInstall + u"\\Kestrelvin.exe\" /remove", kRegSz,
       u"c:\\PROGRAM files\\quintelmarrow\\", true},
      {"unquoted, with arguments", kInstall + u"\\KESTRELVIN.EXE /x \"y.exe\"", kRegSz, kInstall,
       true},
      {"a space before its opening quote", u" \"" + kInstall + u"\\Kestrelvin.exe\" /remove", kRegSz,
       kInstall + u"\\", true},
      {"expanded from the machine's record", u"%ProgramFiles%\\QuintelMarrow\\Kestrelvin.exe",
       kRegExpandSz, kInstall + u"\\", true},
      {"a variable the machine does not record", u"%KestrelvinDir%\\Kestrelvin.exe", kRegExpandSz,
       kInstall + u"\\", false},
      {"another program's folder as Path", kInstall + u"\\Kestrelvin.exe", kRegSz,
       neighbour + u"\\", false, kInstall},
      {"naming another folder", neighbour + u"\\unins000.exe", kRegSz, kInstall + u"\\", false,
       neighbour},
      {"no program", kInstall + u"\\Kestrelvin", kRegSz, kInstall + u"\\", false},
      {"an unclosed quote", u"\"" + kInstall + u"\\Kestrelvin.exe", kRegSz, kInstall + u"\\", false},
      {"no folder", u"Kestrelvin.exe", kRegSz, kInstall + u"\\", false},
      {"empty", u"", kRegSz, kInstall + u"\\", false},
      {"a number", u"", kRegDword, kInstall + u"\\", false},
      {"missing", std::nullopt, kRegSz, kInstall + u"\\", false},
      {"missing, another program's folder as Path", std::nullopt, kRegSz, neighbour + u"\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    p.systemVariables = {{u"PROGRAMFILES", u"C:\\Program Files"}};
    p.AddFile(neighbour + u"\\neighbour.exe");
    if (!c.command)
      p.RemoveValue(kUninstallKey, "UninstallString");
    else if (c.type == kRegDword)
      p.SetDword(kUninstallKey, "UninstallString", 5);
    else
      p.SetWideText(kUninstallKey, "UninstallString", *c.command, c.type);
    fixture.SetPath(c.path);
    fixture.RunUninstall();
    EXPECT_EQ(p.Exists(kInstall), !c.removed) << p.ToString();
    EXPECT_TRUE(p.Exists(neighbour + u"\\neighbour.exe"));
    EXPECT_FALSE(p.Exists(kGroup));
    const std::u16string folder = InstallFolderFromSetting(c.path);
    std::vector<std::u16string> items;
    if (!c.removed) items.push_back(folder + u" (left in place for safety)");
    if (!c.left.empty()) items.push_back(c.left);
    EXPECT_EQ(fixture.LastMessage(), items.empty() ? kCompletion : LeftMessage(items));
  }
  // Without the entry, nothing confirms the folder.
  Machine fixture;
  fixture.platform.RegDeleteKeyW(kHkeyLocalMachine, UninstallKeyPath);
  fixture.RunUninstall();
  EXPECT_TRUE(fixture.platform.Exists(kInstall));
  EXPECT_EQ(fixture.LastMessage(), LeftMessage({kInstall + u" (left in place for safety)"}));
}

// The Programs folder is read as Windows keeps it, every letter exact: a
// profile whose name the ANSI code page lacks still has its group removed,
// and a look-alike profile is not touched.
TEST_F(UninstallTest, TheProgramsFolderIsReadWithEveryLetter) {
  const std::u16string profile = u"C:\\Users\\\u0141ukasz";  // Łukasz
  const std::u16string menu = u"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  const std::u16string programs = profile + menu;
  platform.AddFile(programs + u"\\QuintelMarrow\\QuintelMarrow.lnk");
  platform.AddFile(u"C:\\Users\\Lukasz" + menu + u"\\QuintelMarrow\\keep.lnk");
  platform.AddFile(u"C:\\Users\\?ukasz" + menu + u"\\QuintelMarrow\\keep.lnk");
  platform.SetWideText(kShellFolders, "Programs", programs);
  platform.userProfile = profile;
  RunUninstall();
  EXPECT_FALSE(platform.Exists(programs + u"\\QuintelMarrow")) << platform.ToString();
  EXPECT_TRUE(platform.Exists(u"C:\\Users\\Lukasz" + menu + u"\\QuintelMarrow\\keep.lnk"));
  EXPECT_TRUE(platform.Exists(u"C:\\Users\\?ukasz" + menu + u"\\QuintelMarrow\\keep.lnk"));
  EXPECT_TRUE(platform.Exists(kGroup));
  EXPECT_EQ(LastMessage(), kCompletion);
}

// With a group name but no Programs value, the group is looked for where
// Windows keeps the account's Start menu, and named there; a name no folder
// can have is named as not found. Without a group name nothing is said.
TEST_F(UninstallTest, AGroupWhoseFolderCannotBeKnownIsNamed) {
  const std::u16string notFound = kGroup;
  const struct {
    const char* what;
    std::function<void(FakePlatform&)> change;
    std::u16string group;
    std::u16string item;  // empty: not named
  } cases[] = {
      {"no Programs value", [](FakePlatform& p) { p.RemoveValue(kShellFolders, "Programs"); }, u"", u""},
      {"no Shell Folders key", [](FakePlatform& p) { p.RegDeleteKeyW(kHkeyCurrentUser,
          u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"); }, u"", u""},
      {"a number", [](FakePlatform& p) { p.SetDword(kShellFolders, "Programs", 5); }, u"", u""},
      {"an expandable text", [](FakePlatform& p) {
         p.SetWideText(kShellFolders, "Programs", kPrograms, kRegExpandSz); }, u"", u""},
      {"empty text", [](FakePlatform& p) { p.SetWideText(kShellFolders, "Programs", u""); }, u"", u""},
      {"unreadable", [](FakePlatform& p) { p.failing.insert("RegQueryValueExW data Programs"); },
       u"", u""},
      {"a group name with a NUL",
       [](FakePlatform& p) { p.SetDword(kShellFolders, "Programs", 5); },
       std::u16string(u"Quintel") + u'\0' + u"Marrow",
       u"the Start-menu group \"Quintel[U+0000]Marrow\" (not found)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool withGroup : {true, false}) {
      Machine fixture;
      c.change(fixture.platform);
      auto& general = fixture.platform.settings[SettingsAppName][u"General"];
      if (!c.group.empty()) general[u"GrupName"] = c.group;
      if (!withGroup) general[u"GrupName"] = u"";
      fixture.RunUninstall();
      EXPECT_TRUE(fixture.platform.Exists(kGroup));
      EXPECT_FALSE(fixture.platform.Exists(kInstall));
      const std::u16string item = c.item.empty() ? notFound : c.item;
      EXPECT_EQ(fixture.LastMessage(), withGroup ? LeftMessage({item}) : kCompletion);
    }
  }
}

// Either product folder is a link to an empty folder beside it, and the
// system opens only what a link leads to, whatever it is asked (Wine; the
// fake opens the link as itself, so its open is made to fail as Wine's
// platform layer fails it). Nothing behind the link is touched, the link
// stays, and it is named as a link, with where it leads when that can be
// told; never as removed.
TEST(UninstallLinkAtTheTop, ALinkThatCannotBeOpenedAsItselfIsLeftAndNamed) {
  const std::u16string plugins = u"C:\\Program Files\\Neighbour\\plugins";
  const std::u16string beside = kPrograms + u"\\Neighbour";
  const struct {
    const char* what;
    std::u16string link, target;
    bool whereItLeadsKnown;
  } cases[] = {
      {"the installation folder", kInstall, plugins, true},
      {"the group", kGroup, beside, true},
      {"the installation folder, where it leads not told", kInstall, plugins, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    ASSERT_TRUE(p.Rename(c.link, c.link + u" old"));
    p.AddFolder(c.target);
    p.AddLink(c.link, c.target, true);
    p.failing.insert("OpenFolderForRemoval " + Narrow(c.link));
    if (!c.whereItLeadsKnown)
      p.beforeCall = [&](const std::string& call) {
        if (call == "OpenFolderForRemoval " + Narrow(c.link))
          p.failing.insert("ResolveFolder " + Narrow(c.link));
      };
    const auto before = p.Paths();

    fixture.RunUninstall();

    EXPECT_TRUE(p.Exists(c.target)) << p.ToString();
    EXPECT_EQ(p.AttributesOf(c.link) & attr::kReparsePoint, attr::kReparsePoint);
    const std::u16string other = c.link == kInstall ? kGroup : kInstall;
    EXPECT_EQ(fixture.PathsOutside(before, {other}), p.Paths()) << p.ToString();
    EXPECT_EQ(fixture.LastMessage(),
              LeftMessage({c.link + (c.whereItLeadsKnown ? u" (a link to " + c.target : u" (a link") +
                           u", left in place for safety)"}));
  }
}

// Another program of the user's made a chain of folders `depth` levels deep
// in the Start-menu group, the user's own folder; the uninstall runs on a
// thread with a stack of `bytes`. The process's exit code: 0 when the group
// went whole and the run reached its end and said it was done.
[[noreturn]] void UninstallWithADeepGroupOnStackOf(int depth, std::size_t bytes) {
  Machine machine;
  std::u16string deepest = kGroup;
  for (int level = 0; level < depth; ++level) deepest += u"\\d";
  machine.platform.AddFile(deepest + u"\\last.lnk");
  const bool ran = testing::RunOnStackOf(bytes, [&] { machine.RunUninstall(); });
  std::exit(ran && !machine.platform.Exists(kGroup) &&
                    !machine.platform.KeyExists(kUninstallKey) &&
                    machine.LastMessage() == kCompletion
                ? 0
                : 1);
}

// Setups record forms of their own that name the machine's folders: a
// Windows Installer setup records itself as msiexec.exe in System32, some
// as rundll32.exe with a full path, some record Program Files itself as
// their place. Such a record confirms nothing, so the Path is refused and
// listed as the product's may be; the folder it records is never listed as
// the product's, only said apart, once, as the system's.
TEST_F(UninstallTest, ARecordOfTheMachinesOwnFoldersConfirmsNothingAndIsNeverListed) {
  const std::u16string msiexec = u"C:\\windows\\system32\\msiexec.exe /X{6A1B0C2D-3E4F-4A5B-8C9D-0E1F2A3B4C5D}";
  const std::u16string apps = u"C:\\Users\\me\\Apps\\QuintelMarrow";
  const std::u16string refused = LeftMessage({kInstall + kSafety});
  const struct {
    const char* what;
    const char* value;  // of the Uninstall entry; the other one is removed
    std::u16string text;
    std::uint32_t type;
    std::u16string path;
    std::u16string message;
  } cases[] = {
      {"Windows Installer", "UninstallString", msiexec, kRegSz, kInstall + u"\\",
       refused + MachineNote(u"C:\\windows\\system32")},
      {"Program Files itself", "InstallLocation", u"C:\\Program Files\\", kRegSz, kInstall + u"\\",
       refused + MachineNote(u"C:\\Program Files")},
      {"rundll32 with a full path", "UninstallString",
       u"C:\\Windows\\System32\\rundll32.exe \"C:\\Program Files\\QuintelMarrow\\qm.ocx\",Uninstall", kRegSz,
       kInstall + u"\\", refused + MachineNote(u"C:\\Windows\\System32")},
      {"expanded from the machine's record", "UninstallString",
       u"%SystemRoot%\\System32\\MsiExec.exe /I{6A1B0C2D-3E4F-4A5B-8C9D-0E1F2A3B4C5D}", kRegExpandSz,
       kInstall + u"\\", refused + MachineNote(u"C:\\Windows\\System32")},
      {"no Path", "UninstallString", msiexec, kRegSz, u"", kCompletion + MachineNote(u"C:\\windows\\system32")},
      {"the Path naming the same", "InstallLocation", u"C:\\Program Files", kRegSz, u"C:\\program files\\",
       kCompletion + MachineNote(u"C:\\program files")},
      {"a drive root", "UninstallString", u"C:\\setup.exe /u", kRegSz, kInstall + u"\\",
       refused + MachineNote(u"C:\\")},
      {"through a link into Windows", "InstallLocation", u"C:\\SysLink", kRegSz, u"C:\\SysLink\\",
       kCompletion + MachineNote(u"C:\\SysLink")},
      {"a link into Windows, the Path elsewhere", "InstallLocation", u"C:\\SysLink", kRegSz,
       kInstall + u"\\", refused + MachineNote(u"C:\\SysLink")},
      {"the user's own profile", "InstallLocation", u"C:\\Users\\me", kRegSz, kInstall + u"\\",
       refused + MachineNote(u"C:\\Users\\me")},
      // Not the machine's: a folder of the product's in the user's profile.
      {"a folder in the profile", "InstallLocation", apps, kRegSz, apps + u"\\", kCompletion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine fixture;
    FakePlatform& p = fixture.platform;
    p.systemVariables = {{u"SYSTEMROOT", u"C:\\Windows"}};
    p.AddFile(apps + u"\\qm.ocx");
    p.AddLink(u"C:\\SysLink", u"C:\\Windows\\System32", true);
    p.RemoveValue(kUninstallKey, "UninstallString");
    p.SetWideText(kUninstallKey, c.value, c.text, c.type);
    fixture.SetPath(c.path);
    const auto before = p.Paths();
    fixture.RunUninstall();
    const bool removed = c.message == kCompletion;
    EXPECT_EQ(fixture.PathsOutside(before, {kGroup, removed ? apps : kGroup}), p.Paths())
        << p.ToString();
    EXPECT_FALSE(p.KeyExists(kUninstallKey));
    EXPECT_EQ(fixture.LastMessage(), c.message);
  }
}

// Three hundred levels (the fake's cost grows with the cube of the depth) on
// a 64 KiB stack, which they overflowed when each level cost frames of its
// own: the process ends, and the test fails by name.
TEST(UninstallDeathTest, ADeepTreeInTheGroupGoesAndTheRunReachesItsEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(UninstallWithADeepGroupOnStackOf(300, 64 * 1024), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrelvin
