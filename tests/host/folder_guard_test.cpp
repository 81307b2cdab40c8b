// What the guard lets the uninstall remove.
#include <gtest/gtest.h>

#include "app/FolderGuard.h"
#include "tests/fake/FakePlatform.h"

namespace kestrelvin {
// Named, not anonymous: the test files are built as one unit.
namespace guard_test {

using testing::FakePlatform;
using testing::Narrow;

const std::u16string kInstall = u"C:\\Program Files\\QuintelMarrow";
const std::u16string kPrograms =
    u"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const std::string kUninstallKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuintelMarrow\u00A9 6.5 ActiveX control";

// A small machine: the product's folder beside another program's, both
// under Program Files; the user's Start menu with the product's group and
// a link out of it; another account's profile with a group of the same
// name. The Uninstall entry records the product's folder.
class GuardTest : public ::testing::Test {
 protected:
  GuardTest() {
    platform.systemFolders = {u"C:\\Windows", u"C:\\Program Files", u"C:\\Users",
                              u"C:\\Users\\me", kPrograms};
    platform.systemTrees = {u"C:\\Windows"};
    platform.userProfile = u"C:\\Users\\me";
    platform.profilesRoot = u"C:\\Users";
    platform.programFilesFolders = {u"C:\\Program Files", u"C:\\Program Files (x86)"};
    platform.AddFile(kInstall + u"\\qm.ocx");
    platform.AddFile(u"C:\\Program Files\\Other\\other.exe");
    platform.AddFile(kPrograms + u"\\QuintelMarrow\\QuintelMarrow.lnk");
    platform.AddFile(u"C:\\Users\\you\\Start Menu\\Programs\\QuintelMarrow\\QuintelMarrow.lnk");
    platform.AddLink(kPrograms + u"\\Elsewhere", u"C:\\Program Files\\Other", true);
    platform.SetWideText(kUninstallKey, "InstallLocation", kInstall);
  }

  FolderGuard Guard() { return BuildFolderGuard(platform, platform, platform); }

  static const char* Name(FolderDecision decision) {
    switch (decision) {
      case FolderDecision::kRemove: return "remove";
      case FolderDecision::kNotThere: return "not there";
      case FolderDecision::kRefuse: return "refuse";
      case FolderDecision::kNotInStartMenu: return "not in the Start menu";
      case FolderDecision::kMachineFolder: return "machine's";
      case FolderDecision::kHoldsUserFolder: return "holds the user's";
    }
    return "?";
  }

  FakePlatform platform;
};

TEST_F(GuardTest, OnlyTheFolderTheUninstallEntryRecordsGoes) {
  const FolderGuard guard = Guard();
  const std::pair<std::u16string, FolderDecision> cases[] = {
      {kInstall + u"\\", FolderDecision::kRemove},
      {u"c:/program files/QUINTELMARROW", FolderDecision::kRemove},
      {u"C:\\Program Files\\Other\\", FolderDecision::kRefuse},  // not recorded
      {u"C:\\Program Files\\", FolderDecision::kMachineFolder},
      {u"C:\\Windows\\QuintelMarrow\\", FolderDecision::kMachineFolder},
      {u"C:\\Program Files\\Other\\..\\", FolderDecision::kMachineFolder},
      {u"QuintelMarrow\\", FolderDecision::kRefuse},
      {u"\\\\server\\share\\QuintelMarrow\\", FolderDecision::kRefuse},
  };
  for (const auto& [path, expected] : cases) {
    std::u16string real;
    EXPECT_STREQ(Name(guard.DecideInstallFolder(path, &real)), Name(expected)) << Narrow(path);
    if (expected == FolderDecision::kRemove) {
      EXPECT_EQ(Narrow(real), Narrow(kInstall));
    }
  }
  EXPECT_EQ(Narrow(guard.RecordedFolder()), Narrow(kInstall));
}

TEST_F(GuardTest, NoInstallationFolderGoesWithoutARecord) {
  platform.RemoveValue(kUninstallKey, "InstallLocation");
  EXPECT_STREQ(Name(Guard().DecideInstallFolder(kInstall + u"\\")), Name(FolderDecision::kRefuse));
}

// A record that names one of the machine's folders, in any form, counts as
// no record: it confirms nothing, and is kept apart to be said as the
// machine's.
TEST_F(GuardTest, ARecordOfTheMachinesOwnFoldersIsNoRecord) {
  platform.AddFile(u"C:\\Windows\\System32\\kernel32.dll");
  platform.AddFile(u"C:\\Users\\me\\Apps\\qm.ocx");
  platform.AddLink(u"C:\\WinLink", u"C:\\Windows", true);
  const struct {
    std::u16string recorded;
    std::u16string said;  // as the machine's; empty: a record of the product's
  } cases[] = {
      {kInstall, u""},
      {u"C:\\Users\\me\\Apps", u""},
      {u"C:\\Program Files", u"C:\\Program Files"},
      {u"c:\\program files\\", u"c:\\program files"},
      {u"C:\\", u"C:\\"},
      {u"C:\\Windows\\System32", u"C:\\Windows\\System32"},
      {u"C:\\Users\\you\\Apps", u"C:\\Users\\you\\Apps"},  // another account's profile
      {u"C:\\WinLink", u"C:\\WinLink"},                    // leads into Windows
      {u"C:\\Program Files\\Other\\..", u"C:\\Program Files\\Other\\.."},
      {u"\\\\?\\C:\\Windows", u"\\\\?\\C:\\Windows"},
      {u"D:\\Program Files", u"D:\\Program Files"},  // a protected tail, on any drive
      // Spelled as Windows also reads them.
      {u"\\\\localhost\\ADMIN$", u"\\\\localhost\\ADMIN$"},
      {u"\\\\?\\GLOBALROOT\\??\\C:\\Windows", u"\\\\?\\GLOBALROOT\\??\\C:\\Windows"},
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume9\\Apps", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume9\\Apps"},
      // Windows' own in Program Files, of either view.
      {u"C:\\Program Files\\Internet Explorer", u"C:\\Program Files\\Internet Explorer"},
      {u"C:\\Program Files (x86)\\Windows NT\\", u"C:\\Program Files (x86)\\Windows NT"},
  };
  for (const auto& c : cases) {
    const FolderGuard guard(platform, platform, c.recorded);
    EXPECT_EQ(guard.RecordedFolder().empty(), !c.said.empty()) << Narrow(c.recorded);
    const std::vector<std::u16string> said =
        c.said.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.said};
    EXPECT_EQ(guard.RecordedMachineFolders(), said) << Narrow(c.recorded);
    if (!c.said.empty()) {
      EXPECT_NE(guard.DecideInstallFolder(c.recorded + u"\\"), FolderDecision::kRemove)
          << Narrow(c.recorded);
    }
  }
}

TEST_F(GuardTest, OnlyAGroupInsideTheAccountsOwnProgramsFolderGoes) {
  const std::u16string profile = u"C:\\Users\\me";
  // The user's own data, which a Programs value may name as well as a group.
  platform.AddFile(profile + u"\\Documents\\mine\\letter.doc");
  platform.AddFile(profile + u"\\AppData\\Local\\Microsoft\\Credentials\\cred.dat");
  platform.AddFile(profile + u"\\Favorites\\Links\\site.url");
  platform.AddFile(kPrograms + u"\\Startup\\agent.lnk");
  platform.AddFile(kPrograms + u"\\Vendor\\QuintelMarrow\\QuintelMarrow.lnk");
  platform.AddFile(u"C:\\Menu\\Programs\\QuintelMarrow\\QuintelMarrow.lnk");
  const FolderGuard guard = Guard();
  struct Case {
    std::u16string programs, group;
    FolderDecision expected;
  };
  const FolderDecision elsewhere = FolderDecision::kNotInStartMenu;
  const Case cases[] = {
      {kPrograms, u"QuintelMarrow", FolderDecision::kRemove},
      {kPrograms + u"\\", u"QuintelMarrow", FolderDecision::kRemove},
      {kPrograms, u"Vendor\\QuintelMarrow", FolderDecision::kRemove},
      {kPrograms, u"Missing", FolderDecision::kNotThere},
      {kPrograms, u"..\\..\\..", FolderDecision::kMachineFolder},
      {kPrograms, u"Elsewhere", elsewhere},  // a link out of the profile
      {u"C:\\Program Files", u"Other", elsewhere},
      // Another account's profile.
      {u"C:\\Users\\you\\Start Menu\\Programs", u"QuintelMarrow", FolderDecision::kMachineFolder},
      {u"\\\\server\\share\\Programs", u"QuintelMarrow", FolderDecision::kRefuse},
      // Inside the profile, but not in its Programs folder.
      {profile, u"Documents\\mine", elsewhere},
      {profile + u"\\AppData\\Local", u"Microsoft", elsewhere},
      {profile + u"\\AppData\\Local", u"Microsoft\\Credentials", elsewhere},
      {profile, u"Favorites", elsewhere},
      {profile + u"\\Start Menu\\Programs", u"QuintelMarrow", elsewhere},
      {profile + u"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu", u"Programs",
       FolderDecision::kMachineFolder},
      {u"C:\\Menu\\Programs", u"QuintelMarrow", elsewhere},
      {u"C:\\Menu\\Programs", u"Missing", elsewhere},
      // Windows' own groups in it.
      {kPrograms, u"Startup", FolderDecision::kMachineFolder},
      {kPrograms, u"STARTUP", FolderDecision::kMachineFolder},
      {kPrograms, u"Startup\\Missing", FolderDecision::kMachineFolder},
      {kPrograms, u"Windows PowerShell", FolderDecision::kMachineFolder},
      {kPrograms, u"Administrative Tools\\Missing", FolderDecision::kMachineFolder},
      {kPrograms, u"Startup Tools", FolderDecision::kNotThere},
  };
  for (const Case& c : cases) {
    std::u16string real;
    EXPECT_STREQ(Name(guard.DecideGroupFolder(c.programs, c.group, &real)), Name(c.expected))
        << Narrow(c.programs) << " + " << Narrow(c.group);
    if (c.expected == FolderDecision::kRemove) {
      EXPECT_EQ(Narrow(real), Narrow(kPrograms + u"\\" + c.group));
    }
  }
  // A share is refused without being asked anything.
  for (const std::string& call : platform.calls)
    EXPECT_EQ(call.find("server"), std::string::npos) << call;
}

TEST_F(GuardTest, WhatIsOpenedMustStillBeWhatWasApproved) {
  const FolderGuard guard = Guard();
  EXPECT_TRUE(guard.IsStillApproved(kInstall, u"C:\\PROGRAM FILES\\QuintelMarrow", false));
  EXPECT_FALSE(guard.IsStillApproved(kInstall, u"C:\\Program Files\\Other", false));
  EXPECT_FALSE(guard.IsStillApproved(kInstall, u"", false));
  // A link is removed alone: it only has to lie clear of the system's folders.
  EXPECT_TRUE(guard.IsStillApproved(kInstall, u"C:\\Temp\\QuintelMarrow", true));
  EXPECT_FALSE(guard.IsStillApproved(kInstall, u"C:\\Windows\\QuintelMarrow", true));
}

TEST(FolderGuard, ProtectedTailsIgnoreLetterCaseAndTheDriveLetter) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"", true},
      {u"Z", true},
      {u"Q:\\", true},
      {u"C:/", true},
      {u"D:\\WINDOWS\\", true},
      {u"C:\\archivos DE programa\\", true},
      {u"C:\\Windows", false},  // no trailing backslash: another tail
      {u"C:\\Windows\\System32\\", false},
      {u"C:\\Program Files\\QuintelMarrow\\", false},
  };
  for (const auto& [path, protectedTail] : cases)
    EXPECT_EQ(HasProtectedTail(path), protectedTail) << Narrow(path);
}

TEST(FolderGuard, DriveRootSystemFolders) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"C:\\$Recycle.Bin", true},
      {u"d:\\$RECYCLE.BIN\\S-1-5-21\\x", true},
      {u"C:/System Volume Information/x", true},
      {u"C:\\Config.Msi", true},
      {u"C:\\Apps\\$Recycle.Bin", false},
      {u"C:\\Recycled Things", false},
      {u"\\\\server\\$Recycle.Bin", false},
      {u"C:\\", false},
  };
  for (const auto& [path, inside] : cases)
    EXPECT_EQ(IsInDriveRootSystemFolder(path), inside) << Narrow(path);
}

}  // namespace guard_test
}  // namespace kestrelvin
