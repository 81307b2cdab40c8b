// The text rules of paths: plain forms, letter folding, "inside" and the
// pieces of recorded values.
#include <gtest/gtest.h>

#include "app/PathRules.h"
#include "tests/fake/FakePlatform.h"

namespace kestrelvin {
namespace {

using testing::Narrow;

TEST(PathRules, PathForms) {
  struct Case {
    std::u16string path;
    bool plainDrive, plainAbsolute, plainRelative;
  };
  const Case cases[] = {
      {u"C:\\Program Files\\QuintelMarrow", true, true, false},
      {u"c:/program files/quintelmarrow", true, true, false},
      {u"C:\\", false, false, false},
      {u"C:\\a\\", false, false, false},
      {u"C:a", false, false, false},
      {u"C:\\a\\..\\b", false, false, false},
      {u"C:\\a\\.\\b", false, false, false},
      {u"C:\\a\\\\b", false, false, false},
      {u"C:\\a.", false, false, false},
      {u"C:\\a ", false, false, false},
      {u"C:\\a b.c", true, true, false},
      {u"C:\\a:b", false, false, false},
      {u"C:\\a\\b<c", false, false, false},
      {u"1:\\a", false, false, false},
      {u"\\\\server\\share\\a", false, true, false},
      {u"\\\\server\\share", false, false, false},
      {u"\\\\?\\C:\\a", false, false, false},
      {u"\\\\.\\C:\\a", false, false, false},
      {u"\\a", false, false, false},
      {u"a\\b", false, false, true},
      {u"QuintelMarrow", false, false, true},
      {u"a\\..\\b", false, false, false},
      {u"", false, false, false},
      {std::u16string(u"C:\\a") + u'\0' + u"b", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlainDrivePath(c.path), c.plainDrive) << Narrow(c.path);
    EXPECT_EQ(IsPlainAbsolutePath(c.path), c.plainAbsolute) << Narrow(c.path);
    EXPECT_EQ(IsPlainRelativePath(c.path), c.plainRelative) << Narrow(c.path);
  }
}

TEST(PathRules, InsideAndContains) {
  EXPECT_TRUE(IsStrictlyInside(u"C:\\A\\b", u"c:\\a"));
  EXPECT_TRUE(IsStrictlyInside(u"C:/A/b", u"c:\\a\\"));
  EXPECT_FALSE(IsStrictlyInside(u"C:\\A", u"C:\\A"));
  EXPECT_FALSE(IsStrictlyInside(u"C:\\AB", u"C:\\A"));
  EXPECT_TRUE(IsOrContains(u"C:\\Users", u"c:\\users\\me\\Documents"));
  EXPECT_TRUE(IsOrContains(u"C:\\Users\\", u"c:\\USERS"));
  EXPECT_FALSE(IsOrContains(u"C:\\Users\\me\\Documents\\Old", u"C:\\Users\\me\\Documents"));
  EXPECT_TRUE(IsOrContains(u"C:\\\u00C9t\u00E9", u"C:\\\u00E9T\u00C9\\x"));
}

// Every letter that has an upper case compares as it, as in Windows file
// names; other characters, and the two letters Windows keeps apart from
// ASCII ones, stay as they are.
TEST(PathRules, LettersFoldAsWindowsComparesFileNames) {
  const std::pair<char16_t, char16_t> cases[] = {
      {u'a', u'A'},           {u'z', u'Z'},           {u'A', u'A'},          {u'1', u'1'},
      {u'\\', u'\\'},         {u'\u00E9', u'\u00C9'}, {u'\u00FF', u'\u0178'}, {u'\u00DF', u'\u00DF'},
      {u'\u0142', u'\u0141'}, {u'\u0141', u'\u0141'}, {u'\u03C9', u'\u03A9'}, {u'\u03AD', u'\u0388'}, {u'\u0438', u'\u0418'},
      {u'\u0561', u'\u0531'}, {u'\uFF57', u'\uFF37'}, {u'\u0131', u'\u0131'}, {u'\u017F', u'\u017F'},
      {u'\u00F7', u'\u00F7'}, {u'\u4E2D', u'\u4E2D'},
  };
  for (const auto& [letter, folded] : cases)
    EXPECT_EQ(static_cast<int>(FoldLetter(letter)), static_cast<int>(folded)) << static_cast<int>(letter);
  EXPECT_TRUE(IsOrContains(u"C:\\Users\\\u0418\u0432\u0430\u043D", u"c:\\users\\\u0438\u0412\u0410\u041D\\Documents"));
  EXPECT_TRUE(SamePathIgnoringCase(u"C:\\\u03A9\\", u"c:/\u03C9"));
  EXPECT_FALSE(SamePathIgnoringCase(u"C:\\\u0131", u"C:\\I"));
}

// Each row of the folding table against an upper-casing made apart from it,
// the C library's (as the fake's file system folds names): every letter of
// a run folds as the library upper-cases it. Within the Latin-1, Greek and
// Cyrillic blocks, whose case pairs no later Unicode version has changed,
// the table leaves out no letter that the library upper-cases either.
TEST(PathRules, TheFoldingTableAgreesWithTheCLibrary) {
  if (testing::UpperLetter(u'\u0436') != u'\u0416') GTEST_SKIP() << "no UTF-8 locale";
  struct Run {
    char16_t first, last;
    int step, delta;
  };
  const Run runs[] = {
#include "app/CaseFoldTable.inc"
  };
  for (const Run& run : runs)
    for (char32_t c = run.first; c <= run.last; c += static_cast<char32_t>(run.step)) {
      const auto letter = static_cast<char16_t>(c);
      SCOPED_TRACE(::testing::Message() << "row from U+" << std::hex << static_cast<int>(run.first)
                                      << ", U+" << static_cast<int>(letter));
      EXPECT_EQ(static_cast<int>(testing::UpperLetter(letter)), static_cast<int>(c) + run.delta);
      EXPECT_EQ(static_cast<int>(FoldLetter(letter)), static_cast<int>(c) + run.delta);
    }
  for (const auto& [first, last] : {std::pair<int, int>{0x00C0, 0x00FF}, {0x0370, 0x052F}})
    for (int c = first; c <= last; ++c) {
      const auto letter = static_cast<char16_t>(c);
      EXPECT_EQ(static_cast<int>(FoldLetter(letter)), static_cast<int>(testing::UpperLetter(letter)))
          << "U+" << std::hex << c;
    }
}

TEST(PathRules, InstallFolderKeepsAllButOneTrailingSeparator) {
  EXPECT_EQ(InstallFolderFromSetting(u"C:\\a\\"), u"C:\\a");
  EXPECT_EQ(InstallFolderFromSetting(u"C:\\a/"), u"C:\\a");
  EXPECT_EQ(InstallFolderFromSetting(u"C:\\a"), u"C:\\a");
  EXPECT_EQ(InstallFolderFromSetting(u"C:\\a\\\\"), u"C:\\a\\");
  EXPECT_EQ(InstallFolderFromSetting(u"C:\\"), u"C:\\");
  EXPECT_EQ(InstallFolderFromSetting(u""), u"");
  EXPECT_EQ(CutAtFirstNul(std::u16string(u"C:\\P") + u'\0' + u'\0'), u"C:\\P");
  EXPECT_EQ(JoinGroupFolder(u"C:\\P\\", u"G"), u"C:\\P\\G");
}

// What Windows reads a value as, to tell whether it still names one of the
// machine's folders: the dots, device prefixes, streams, drive-relative and
// administrative-share forms a hostile value may use, and the volumes and
// devices the system places on a drive, or does not.
TEST(PathRules, FolderAsWindowsReadsIt) {
  LocalMachine machine;
  machine.computerNames = {u"QUINTELPC", u"quintelpc.example.test"};
  machine.volumes = {{u'C', {u"\\Device\\HarddiskVolume3", u"Volume{1b2c3d4e-0000-0000-0000-100000000000}"}},
                     {u'D', {u"\\Device\\HarddiskVolume4"}}};
  const std::u16string elsewhere = u"(elsewhere)";  // a drive of a server that may be another
  const std::u16string machines = u"(the machine's)";
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\Program Files\\QuintelMarrow", u"C:\\Program Files\\QuintelMarrow"},
      {u"c:/program files//x/", u"c:\\program files\\x"},
      {u"C:\\Program Files\\..", u"C:\\"},
      {u"C:\\a\\..\\..\\..\\Windows", u"C:\\Windows"},
      {u"C:\\Program Files\\.\\", u"C:\\Program Files"},
      {u"C:\\Windows.\\System32 \\", u"C:\\Windows\\System32"},
      {u"C:\\a\\...\\", u"C:\\a"},
      {u"C:Windows", u"C:\\Windows"},
      {u"C:", u"C:\\"},
      {u"C:\\Windows::$INDEX_ALLOCATION", u"C:\\Windows"},
      {u"\\\\?\\C:\\Windows\\System32", u"C:\\Windows\\System32"},
      {u"//./c:/Users", u"c:\\Users"},
      {u"\\??\\C:\\Users", u"C:\\Users"},
      {std::u16string(u"C:\\Windows") + u'\0' + u"\\..\\x", u"C:\\Windows"},
      // The administrative shares: of this machine by its names, of any
      // other as likely this one; Windows' own folder on any.
      {u"\\\\localhost\\C$\\Windows", u"C:\\Windows"},
      {u"\\\\127.0.0.1\\c$", u"c:\\"},
      {u"\\\\127.1.2.3\\D$\\Apps", u"D:\\Apps"},
      {u"\\\\::1\\C$\\Users", u"C:\\Users"},
      {u"\\\\[::1]\\C$\\Users", u"C:\\Users"},
      {u"\\\\0--1.IPV6-literal.net\\C$", u"C:\\"},
      {u"\\\\?\\UNC\\.\\C$\\Windows", u"C:\\Windows"},
      {u"\\\\.\\C$\\Windows", u"C:\\Windows"},
      {u"\\\\quintelpc\\C$\\Windows", u"C:\\Windows"},
      {u"\\\\QuintelPC.example.test.\\C$", u"C:\\"},
      {u"\\\\?\\UNC\\localhost\\d$\\Program Files", u"d:\\Program Files"},
      {u"\\\\server\\C$\\Windows", elsewhere},
      {u"\\\\localhost.evil\\C$\\Windows", elsewhere},
      {u"\\\\localhost\\ADMIN$", machines},
      {u"\\\\server\\admin$\\Temp\\QuintelMarrow", machines},
      {u"\\\\127.0.0.1\\PRINT$\\x64", machines},
      // Through the root of all devices.
      {u"\\\\?\\GLOBALROOT\\??\\C:\\Windows", u"C:\\Windows"},
      {u"\\\\?\\globalroot\\GLOBAL??\\C:\\Windows", u"C:\\Windows"},
      {u"\\\\.\\GLOBALROOT\\DosDevices\\C:\\Windows", u"C:\\Windows"},
      {u"\\\\?\\GLOBALROOT\\??\\GLOBALROOT\\??\\C:\\Windows", u"C:\\Windows"},
      {u"\\\\?\\GLOBALROOT\\??\\UNC\\localhost\\C$\\Users", u"C:\\Users"},
      {u"\\\\?\\GLOBALROOT\\Device\\Mup\\localhost\\C$\\Users", u"C:\\Users"},
      {u"\\\\?\\GLOBALROOT\\Device\\LanmanRedirector\\;Z:0000000000012345\\server\\share\\x", u""},
      {u"\\\\?\\GLOBALROOT\\SystemRoot\\System32", machines},
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\Windows", machines},
      {u"\\\\?\\GLOBALROOT\\ArcName\\multi(0)disk(0)rdisk(0)partition(2)\\Windows", machines},
      {u"\\\\?\\GLOBALROOT", machines},
      // Volumes: on the drive the system places them on, or the machine's.
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Windows", u"C:\\Windows"},
      {u"\\\\?\\GLOBALROOT\\Device\\harddiskvolume4\\Apps", u"D:\\Apps"},
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume9\\Apps", machines},
      {u"\\\\?\\HarddiskVolume3\\Program Files", u"C:\\Program Files"},
      {u"\\\\?\\Volume{1B2C3D4E-0000-0000-0000-100000000000}\\Users", u"C:\\Users"},
      {u"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\Apps\\QuintelMarrow", machines},
      {u"\\\\.\\PhysicalDrive0", machines},
      {u"\\\\server\\share\\Windows", u""},
      {u"\\\\?\\UNC\\server\\share", u""},
      {u"\\\\?\\", u""},
      {u"Windows\\System32", u""},
      {u"\\Windows", u""},
      {u"1:\\Windows", u""},
      {u"", u""},
  };
  for (const auto& [path, expected] : cases) {
    const FolderAsRead read = ReadFolderAsWindows(path, machine);
    const std::u16string got = read.kind == FolderAsRead::Kind::kMachine ? machines
                               : read.kind == FolderAsRead::Kind::kNoFolder ? u""
                               : read.local ? read.folder
                                            : elsewhere;
    EXPECT_EQ(Narrow(got), Narrow(expected)) << Narrow(path);
  }
  // Knowing nothing of the machine, no server is this one and no volume is
  // placed.
  EXPECT_EQ(ReadFolderAsWindows(u"\\\\quintelpc\\C$", {}).local, false);
  EXPECT_EQ(ReadFolderAsWindows(u"\\\\?\\HarddiskVolume3\\Users", {}).kind, FolderAsRead::Kind::kMachine);
}

}  // namespace
}  // namespace kestrelvin
