// The rules that decide which folders may be removed.
#include <gtest/gtest.h>

#include "app/FolderSafety.h"
#include "tests/fake/FakePlatform.h"

namespace kestrelvin {
namespace {

using testing::Narrow;

// In every row a plain drive path is also a plain absolute one, while a UNC path is only the
// latter; no row is both absolute and relative.
TEST(FolderSafety, PathForms) {
  struct Case {
    std::u16string path;
    bool plainDrive, plainAbsolute, plainRelative;
  };
  // The refused rows are mostly spellings that Windows would resolve to another name or place: dot
  // segments, doubled separators, a trailing dot or space, and "C:a", which depends on the drive's
  // current folder. A bare drive root or share is refused as well, so a plain absolute path names
  // something below one.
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

// The whole remainder after the drive has to match, so folders below a protected one are not
// caught here: "D:\WINDOWS\" is protected but "C:\Windows\System32\" is not. Callers must pass the
// trailing separator. Strings too short to hold a path, empty or a single letter, count as
// protected.
TEST(FolderSafety, ProtectedTailsIgnoreLetterCaseAndTheDriveLetter) {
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

// The folder comes second in IsStrictlyInside but first in IsOrContains, where equal paths also
// count. Names are compared whole, so "C:\AB" is not inside "C:\A" although the text begins alike.
TEST(FolderSafety, InsideAndContains) {
  EXPECT_TRUE(IsStrictlyInside(u"C:\\A\\b", u"c:\\a"));
  EXPECT_TRUE(IsStrictlyInside(u"C:/A/b", u"c:\\a\\"));
  EXPECT_FALSE(IsStrictlyInside(u"C:\\A", u"C:\\A"));
  EXPECT_FALSE(IsStrictlyInside(u"C:\\AB", u"C:\\A"));
  EXPECT_TRUE(IsOrContains(u"C:\\Users", u"c:\\users\\me\\Documents"));
  EXPECT_TRUE(IsOrContains(u"C:\\Users\\", u"c:\\USERS"));
  EXPECT_FALSE(IsOrContains(u"C:\\Users\\me\\Documents\\Old", u"C:\\Users\\me\\Documents"));
  // Letter case must be ignored beyond ASCII too: É and é are the same letter here.
  EXPECT_TRUE(IsOrContains(u"C:\\\u00C9t\u00E9", u"C:\\\u00E9T\u00C9\\x"));
}

TEST(FolderSafety, InstallFolderKeepsAllButOneTrailingSeparator) {
  EXPECT_EQ(InstallFolderFromSetting(u"C:\\a\\"), u"C:\\a");
  EXPECT_EQ(InstallFolderFromSetting(u"C:\\a/"), u"C:\\a");
  EXPECT_EQ(InstallFolderFromSetting(u"C:\\a"), u"C:\\a");
  // Only one separator goes, so the result still ends in one, a form that the PathForms rows
  // refuse as not plain.
  EXPECT_EQ(InstallFolderFromSetting(u"C:\\a\\\\"), u"C:\\a\\");
  // A drive root keeps its separator, since "C:" alone means the current folder on that drive.
  EXPECT_EQ(InstallFolderFromSetting(u"C:\\"), u"C:\\");
  EXPECT_EQ(InstallFolderFromSetting(u""), u"");
  // Everything from the first nul on is dropped, so both trailing nuls go.
  EXPECT_EQ(CutAtFirstNul(std::u16string(u"C:\\P") + u'\0' + u'\0'), u"C:\\P");
  // The separator already ending the first part is not doubled; a doubled one would make the path
  // no longer plain.
  EXPECT_EQ(JoinGroupFolder(u"C:\\P\\", u"G"), u"C:\\P\\G");
}

}  // namespace
}  // namespace kestrelvin
