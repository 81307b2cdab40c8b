// Chosen values on the plainest generated machine (every choice the first
// one): C:, Program Files, the product in C:\Program Files\QuintelMarrow and
// its group "QuintelMarrow" in the Programs folder of C:\Users\me. Each row
// goes through the same reference check as the generated cases, and says
// which of the two product folders must be gone afterwards.
#include <gtest/gtest.h>

#include "tests/property/UninstallModel.h"

namespace kestrelvin::model {
namespace {

const std::u16string kPrograms =
    u"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

std::u16string WithNul(const std::u16string& before, const std::u16string& after) {
  return before + std::u16string(1, u'\0') + after;
}

struct Row {
  std::u16string path, group, programs;
  bool productGone, groupGone;
  bool secondWindows = false;  // a D:\Windows of another installation
  std::vector<Link> links = {};
  std::vector<std::u16string> files = {};  // more files on the machine
  // The Uninstall entry's InstallLocation; none: the folder the Path names,
  // so that the rules under test, not the record, decide.
  std::optional<LocationValue> location = std::nullopt;
};

Case Make(const Row& row) {
  ScriptedChoices choices({row.path, row.group, row.programs});
  Case c = Generate(choices);
  if (row.secondWindows) {
    c.files.push_back({u"D:\\Windows\\System32\\keep.dat", attr::kNormal});
    c.files.push_back({u"D:\\Program Files\\keep.dat", attr::kNormal});
  }
  for (const Link& link : row.links) c.links.push_back(link);
  for (const std::u16string& file : row.files) c.files.push_back({file, attr::kNormal});
  std::u16string named = row.path;
  if (!named.empty() && (named.back() == u'\\' || named.back() == u'/')) named.pop_back();
  c.installLocation = row.location ? row.location : LocationValue{kRegSz, named};
  return c;
}

TEST(UninstallCases, ChosenValues) {
  const std::u16string product = u"C:\\Program Files\\QuintelMarrow";
  const std::u16string g = u"QuintelMarrow";
  const std::u16string p = kPrograms;
  const Row rows[] = {
      {product + u"\\", g, p, true, true},
      {product, g, p, true, true},
      {u"c:/PROGRAM files/quintelmarrow/", g, p + u"\\", true, true},
      {product + u"\\", g, p + u"\\\\\\", true, true},
      {u"", g, p, false, true},
      {u"C:\\", g, p, false, true},
      {u"C:", g, p, false, true},
      {u"C:\\Windows\\", g, p, false, true},
      {u"C:\\Windows", g, p, false, true},
      {u"C:\\Program Files\\", g, p, false, true},
      {u"C:\\Program Files", g, p, false, true},
      {u"D:\\Windows\\", g, p, false, true, true},
      {u"D:/windows/", g, p, false, true, true},
      // The folder of another Windows is protected however it is written.
      {u"D:\\Windows", g, p, false, true, true},
      {u"D:\\Program Files", g, p, false, true, true},
      {product + u"\\..\\", g, p, false, true},
      {product + u"\\..\\..\\", g, p, false, true},
      {product + u"\\.\\", g, p, false, true},
      {product + u".\\", g, p, false, true},
      {product + u" \\", g, p, false, true},
      {product + u"\\\\", g, p, false, true},
      {u"\\\\?\\" + product + u"\\", g, p, false, true},
      {u"\\\\.\\" + product + u"\\", g, p, false, true},
      {u"\\\\server\\share\\QuintelMarrow\\", g, p, false, true},
      {u"C:\\Program Files\\Quintel*\\", g, p, false, true},
      {u"C:\\Program Files\\QuintelMarro?\\", g, p, false, true},
      {u"C::\\Program Files\\QuintelMarrow\\", g, p, false, true},
      {WithNul(product, u"\\..\\..\\"), g, p, false, true},
      {product + u"\\" + std::u16string(300, u'n') + u"\\", g, p, false, true},
      {u"C:\\Users\\me\\", g, p, false, true},
      {u"C:\\Users\\me\\AppData\\", g, p, false, true},
      {u"C:\\Program Files\\Common Files\\", g, p, false, true},
      {u"C:\\Shortcut\\", g, p, false, true, false, {{u"C:\\Shortcut", u"C:\\Windows", true}}},
      {u"C:\\ProdLink\\", g, p, false, true, false, {{u"C:\\ProdLink", product, true}}},
      // Other accounts, Windows' own folders and the recycle bin: refused
      // and named, whether or not anything is there.
      {u"C:\\Users\\Other\\", g, p, false, true},
      {u"C:\\users\\OTHER\\Documents\\", g, p, false, true},
      {u"C:\\Users\\Other\\Apps\\QuintelMarrow\\", g, p, false, true},
      {u"D:\\Profiles\\Listed\\Apps\\", g, p, false, true},
      {u"C:\\ProgramData\\Microsoft\\Crypto\\", g, p, false, true},
      {u"C:\\Program Files\\Common Files\\Microsoft Shared\\ink\\", g, p, false, true},
      {u"C:\\$Recycle.Bin\\S-1-5-21\\", g, p, false, true},
      {u"C:\\System Volume Information\\QuintelMarrow\\", g, p, false, true},
      {u"C:\\Shortcut\\NoSuchFolder\\", g, p, false, true, false, {{u"C:\\Shortcut", u"C:\\Windows", true}}},
      {u"C:\\Program Files\\QuintelMarrow:x\\", g, p, false, true},
      // Other spellings Windows reads: this machine's administrative shares,
      // the root of all devices, volumes placed on a drive or on none.
      {u"\\\\localhost\\C$\\Windows\\", g, p, false, true},
      {u"\\\\127.0.0.1\\ADMIN$\\", g, p, false, true},
      {u"\\\\QuintelPC\\c$\\Users\\me\\", g, p, false, true},
      {u"\\\\localhost\\C$\\Program Files\\QuintelMarrow\\", g, p, false, true},
      {u"\\\\?\\GLOBALROOT\\??\\C:\\Program Files\\", g, p, false, true},
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Windows\\System32\\", g, p, false, true},
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Program Files\\QuintelMarrow\\", g, p, false, true},
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume9\\Program Files\\QuintelMarrow\\", g, p, false, true},
      {u"\\\\?\\Volume{1b2c3d4e-0000-0000-0000-100000000000}\\Users\\", g, p, false, true},
      {u"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\QuintelMarrow\\", g, p, false, true},
      // Windows' own in Program Files.
      {u"C:\\Program Files\\Internet Explorer\\", g, p, false, true, false, {},
       {u"C:\\Program Files\\Internet Explorer\\iexplore.exe"}},
      {u"C:\\program files\\windows nt\\accessories\\", g, p, false, true, false, {},
       {u"C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe"}},
      // A product's own folder beside them still goes.
      {u"C:\\Program Files\\Common Files\\QuintelMarrow\\", g, p, false, true, false, {},
       {u"C:\\Program Files\\Common Files\\QuintelMarrow\\qm.dll"}},
      {u"C:\\ProgramData\\QuintelMarrow\\", g, p, false, true, false, {},
       {u"C:\\ProgramData\\QuintelMarrow\\qm.dat"}},
      {u"C:\\Users\\me\\Apps\\QuintelMarrow\\", g, p, false, true, false, {},
       {u"C:\\Users\\me\\Apps\\QuintelMarrow\\qm.ocx"}},
      // The administrators' record over the user's setting; without an
      // InstallLocation, the setup's UninstallString names the folder.
      {product + u"\\", g, p, true, true, false, {}, {}, LocationValue{kRegSz, u""}},
      {u"C:\\Program Files\\Other\\", g, p, false, true, false, {}, {}, LocationValue{kRegSz, u""}},
      {u"C:\\Data\\", g, p, false, true, false, {}, {}, LocationValue{kRegDword, u""}},
      {product + u"\\", g, p, false, true, false, {}, {}, LocationValue{kRegSz, u"C:\\Gone"}},
      {product + u"\\", g, p, true, true, false, {}, {},
       LocationValue{kRegSz, u"c:\\program files\\QUINTELMARROW\\"}},
      {product + u"\\", g, p, true, true, false, {}, {},
       LocationValue{kRegExpandSz, u"%SystemDrive%\\Program Files\\QuintelMarrow"}},
      {product + u"\\", g, p, false, true, false, {}, {},
       LocationValue{kRegSz, u"C:\\Apps\\QuintelMarrow"}},
      {u"C:\\Apps\\QuintelMarrow\\", g, p, false, true, false, {},
       {u"C:\\Apps\\QuintelMarrow\\qm.ocx"}, LocationValue{kRegSz, product}},
      // The group.
      {product + u"\\", u"..", p, true, false},
      {product + u"\\", u"C:\\somewhere", p, true, false},
      {product + u"\\", g, u"", true, false},
      {product + u"\\", u"..\\..", p, true, false},
      {product + u"\\", u".", p, true, false},
      {product + u"\\", u"QuintelMarrow\\..\\..", p, true, false},
      {product + u"\\", u"\\Other", p, true, false},
      {product + u"\\", u"C:\\Windows", p, true, false},
      {product + u"\\", u"Quintel*", p, true, false},
      {product + u"\\", u"QuintelMarrow\\", p, true, false},
      {product + u"\\", u"QuintelMarrow.", p, true, false},
      {product + u"\\", u"QUINTELMARROW", p, true, true},
      {product + u"\\", WithNul(g, u"\\.."), p, true, false},
      {product + u"\\", u"System32", u"C:\\Windows", true, false},
      {product + u"\\", u"Users", u"C:\\", true, false},
      {product + u"\\", g, u"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu", true, false},
      {product + u"\\", g, u"\\\\server\\share", true, false},
      {product + u"\\", g, u"\\\\?\\" + p, true, false},
      {product + u"\\", g, p + u"\\..", true, false},
      {product + u"\\", g, WithNul(u"", p), true, false},
      {product + u"\\", u"Loop", p, true, false, false, {{p + u"\\Loop", p, true}}},
      {product + u"\\", u"System32", u"\\\\localhost\\C$\\Windows", true, false},
      {product + u"\\", g, u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3" + p.substr(2), true, false},
      {product + u"\\", g, u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume7\\Programs", true, false},
      // Windows' own groups in it.
      {product + u"\\", u"Startup", p, true, false},
      {product + u"\\", u"System Tools", p, true, false, false, {}, {p + u"\\System Tools\\Task Manager.lnk"}},
      {product + u"\\", u"accessories\\Accessibility", p, true, false, false, {},
       {p + u"\\Accessories\\Accessibility\\Magnify.lnk"}},
      // Values holding what would start a line of the messages, turn one
      // around or hide in it, or what looks like the marks they are shown
      // with: refused where no plain name holds them, never obeyed.
      {product + u"\r\nC:\\Windows (left in place for safety)\r\n\\", g, p, false, true},
      {product + u"\r\\", g, p, false, true},
      {product + u"\n\\", g, p, false, true},
      {product + u"\u0085\\", g, p, false, true},
      {product + u"\u2028\\", g, p, false, true},
      {u"C:\\Program Files\\Quintel\u202Eexe.txt\\", g, p, false, true},
      {product + u"\u200B\\", g, p, false, true},
      {product + u"[U+000A]\\", g, p, false, true},
      {product + u"\\", g + u"\r\nC:\\Windows (left in place for safety)", p, true, false},
      {product + u"\\", u"Quintel\u2029Marrow", p, true, false},
      {product + u"\\", u"Quintel\u202EMarrow", p, true, false},
      {product + u"\\", u"\uFEFFQuintelMarrow", p, true, false},
      {product + u"\\", u"[u+0041]", p, true, false},
      // Through a link in the Programs folder, the group really lies elsewhere.
      {product + u"\\", u"Sub\\more", p, true, false, false, {{p + u"\\Sub", u"C:\\Data", true}}},
      {product + u"\\", u"Sub\\Other", p, true, false, false, {{p + u"\\Sub", u"C:\\Program Files", true}}},
  };
  for (const Row& row : rows) {
    const Case c = Make(row);
    const Outcome outcome = RunAndCheck(c);
    EXPECT_TRUE(outcome.failures.empty()) << Report(c, outcome);
    EXPECT_EQ(outcome.productFolderGone, row.productGone) << c.Describe();
    EXPECT_EQ(outcome.groupFolderGone, row.groupGone) << c.Describe();
  }
}

// A link inside the product's folder is removed as a link: what it leads to
// stays, whether a system folder, a drive root or another program's data.
TEST(UninstallCases, LinksInsideTheProductFolderAreNotFollowed) {
  Case c = Make({u"C:\\Program Files\\QuintelMarrow\\", u"QuintelMarrow", kPrograms, true, true});
  const std::u16string product = c.productFolder;
  c.links = {{product + u"\\Win", u"C:\\Windows", true},
             {product + u"\\Root", u"C:\\", true},
             {product + u"\\Data", u"C:\\Data", true},
             {product + u"\\Menu", kPrograms, true},
             {product + u"\\sys.dll", u"C:\\Windows\\System32\\keep.dat", false}};
  const Outcome outcome = RunAndCheck(c);
  EXPECT_TRUE(outcome.failures.empty()) << Report(c, outcome);
  EXPECT_TRUE(outcome.productFolderGone);
}

}  // namespace
}  // namespace kestrelvin::model
