// libFuzzer target: the path rules and the folder guard on texts of any
// kind. None may crash, they must agree with one another (a plain drive path
// is a plain absolute path, letter case and the kind of separator change
// nothing, ...), and what the guard accepts must be acceptable to the
// reference in tests/property/UninstallModel (and the other way round where
// the reference is sure).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/FolderGuard.h"
#include "app/ShownValue.h"
#include "platform/ExtendedPath.h"
#include "tests/property/UninstallModel.h"

using namespace kestrelvin;
using namespace kestrelvin::model;

namespace {

// Takes the rule's text and the one or two texts that broke it, prints them through Show, then
// aborts, which libFuzzer counts as a crash and so keeps the input.
[[noreturn]] void Broken(const char* rule, const std::u16string& a, const std::u16string& b = u"") {
  std::fprintf(stderr, "FAILED: %s\n  a = \"%s\"\n  b = \"%s\"\n", rule, Show(a).c_str(), Show(b).c_str());
  std::abort();
}

// The condition is worked out before the call, so one that reads s.front() or s.back() has to rule
// out an empty text itself, earlier in the same expression.
void Expect(bool holds, const char* rule, const std::u16string& a, const std::u16string& b = u"") {
  if (!holds) Broken(rule, a, b);
}

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// Covers ASCII and Latin-1 letters, whose two cases lie 32 apart: 0xE9 becomes 0xC9 and back. The
// signs 0xD7 and 0xF7 sit inside the letter ranges but have no case, and 0xDF and 0xFF have no
// partner 32 away, so all four stay as they are.
std::u16string SwapCase(std::u16string text) {
  for (char16_t& c : text) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
      c = static_cast<char16_t>(c - 32);
    else if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
      c = static_cast<char16_t>(c + 32);
  }
  return text;
}

// Exchanges both kinds in one pass, so a mixed text stays mixed: `C:\a/b` becomes `C:/a\b`.
std::u16string SwapSeparators(std::u16string text) {
  for (char16_t& c : text) c = c == u'\\' ? u'/' : c == u'/' ? u'\\' : c;
  return text;
}

// The test below 0x20 takes in NUL as well. A colon does not count as bad here, because a drive
// path holds one after its letter.
bool HasBadCharacter(const std::u16string& text) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F || c == u'*' || c == u'?' || c == u'<' || c == u'>' || c == u'|' || c == u'"')
      return true;
  return false;
}

// The machine the readings are made on: its names, and the volumes of its
// drives C and D.
const LocalMachine& ThisMachine() {
  static const LocalMachine machine = {
      {u"QUINTELPC", u"quintelpc.example.test"},
      {{u'C', {u"\\Device\\HarddiskVolume3", u"Volume{1b2c3d4e-0000-0000-0000-100000000000}"}},
       {u'D', {u"\\Device\\HarddiskVolume4"}}}};
  return machine;
}

bool SameReading(const FolderAsRead& a, const FolderAsRead& b) {
  return a.kind == b.kind && a.local == b.local &&
         (a.kind != FolderAsRead::Kind::kDrive || SamePathIgnoringCase(a.folder, b.folder));
}

// What Windows reads a text as is nothing, the machine's, or a drive folder
// that reads as itself again; a plain drive path reads as the same folder.
// Each other spelling of a drive folder of this machine reads as it too: a
// device path, through the root of all devices, a volume the system places
// on that drive, an administrative share of this machine by any of its
// names; a volume it places on none, and Windows' own shares, are the
// machine's.
void CheckReading(const std::u16string& s, bool plainDrive) {
  const LocalMachine& machine = ThisMachine();
  const FolderAsRead read = ReadFolderAsWindows(s, machine);
  const bool drive = read.kind == FolderAsRead::Kind::kDrive;
  Expect(drive == !read.folder.empty(), "only a drive reading names a folder", s, read.folder);
  Expect(!drive || IsDrivePath(read.folder), "a text is read as nothing, the machine's or a drive path", s, read.folder);
  if (drive) {
    const FolderAsRead again = ReadFolderAsWindows(read.folder, machine);
    Expect(again.kind == FolderAsRead::Kind::kDrive && again.local && again.folder == read.folder,
           "what is read reads as itself", s, read.folder);
  }
  Expect(!plainDrive || (drive && read.local && SamePathIgnoringCase(read.folder, s)),
         "a plain drive path reads as itself", s, read.folder);
  for (const std::u16string& t : {SwapCase(s), SwapSeparators(s)})
    Expect(SameReading(ReadFolderAsWindows(t, machine), read), "case and separators do not matter (readings)", s, t);
  if (!drive || !read.local) return;

  const std::u16string names = read.folder.substr(3);
  const char16_t letter = read.folder[0];
  const std::u16string x(1, letter);
  std::vector<std::u16string> same = {
      u"\\\\?\\" + read.folder, u"\\??\\" + read.folder, u"\\\\?\\GLOBALROOT\\??\\" + read.folder,
      u"\\\\.\\GLOBALROOT\\GLOBAL??\\GLOBALROOT\\DosDevices\\" + read.folder,
      u"\\\\localhost\\" + x + u"$\\" + names, u"\\\\127.0.0.1\\" + x + u"$\\" + names,
      u"\\\\?\\UNC\\quintelpc\\" + x + u"$\\" + names, u"\\\\.\\" + x + u"$\\" + names,
      u"\\\\?\\GLOBALROOT\\Device\\Mup\\[::1]\\" + x + u"$\\" + names};
  for (const DriveVolume& volume : machine.volumes) {
    if (FoldLetter(volume.letter) != FoldLetter(letter)) continue;
    for (const std::u16string& name : volume.names)
      same.push_back((name[0] == u'\\' ? u"\\\\?\\GLOBALROOT" : u"\\\\?\\") + name + u"\\" + names);
  }
  for (const std::u16string& t : same) {
    const FolderAsRead other = ReadFolderAsWindows(t, machine);
    Expect(other.kind == FolderAsRead::Kind::kDrive && other.local &&
               SamePathIgnoringCase(other.folder, std::u16string(1, letter) + u":\\" + names),
           "another spelling of a drive folder reads as it", s, t);
  }
  for (const std::u16string& t :
       {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume9\\" + names,
        u"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\" + names,
        u"\\\\localhost\\ADMIN$\\" + names, u"\\\\server\\PRINT$\\" + names,
        u"\\\\?\\GLOBALROOT\\SystemRoot\\" + names})
    Expect(ReadFolderAsWindows(t, machine).kind == FolderAsRead::Kind::kMachine,
           "an unplaced volume or Windows' own share is the machine's", s, t);
  const FolderAsRead remote = ReadFolderAsWindows(u"\\\\server\\" + x + u"$\\" + names, machine);
  Expect(remote.kind == FolderAsRead::Kind::kDrive && !remote.local &&
             SamePathIgnoringCase(remote.folder, read.folder),
         "another server's administrative share reads as likely this one, not as this one", s);
}

void CheckOne(const std::u16string& s) {
  const bool drive = IsDrivePath(s), share = IsUncOrDevicePath(s);
  const bool plainDrive = IsPlainDrivePath(s), plainAbsolute = IsPlainAbsolutePath(s);
  const bool plainRelative = IsPlainRelativePath(s), ordinary = IsOrdinaryName(s);

  Expect(!plainDrive || (plainAbsolute && drive && !share), "plain drive path is plain absolute", s);
  Expect(!plainAbsolute || (drive || share), "plain absolute path starts with a drive or two separators", s);
  Expect(!plainAbsolute || !plainRelative, "plain absolute is not plain relative", s);
  Expect(!(plainAbsolute || plainRelative) || !HasBadCharacter(s), "plain path has no bad character", s);
  Expect(!plainRelative || (!drive && !share && !s.empty() && !IsSep(s.front()) && !IsSep(s.back())),
         "plain relative path has no root and no trailing separator", s);
  Expect(!ordinary || (plainRelative && s.find_first_of(u"\\/:") == std::u16string::npos),
         "ordinary name is a plain relative path of one name", s);
  if (plainAbsolute || plainRelative) {
    // The names after the root ("X:\" or the leading pair of a share).
    const std::u16string names = s.substr(drive ? 3 : share ? 2 : 0);
    std::u16string name;
    for (std::size_t i = 0; i <= names.size(); ++i) {
      if (i < names.size() && !IsSep(names[i])) {
        name.push_back(names[i]);
        continue;
      }
      Expect(!name.empty() && name != u"." && name != u"..", "plain path has no . or .. or empty name", s, name);
      name.clear();
    }
  }

  for (const std::u16string& t : {SwapCase(s), SwapSeparators(s)}) {
    Expect(IsDrivePath(t) == drive && IsUncOrDevicePath(t) == share, "case and separators do not matter (roots)", s, t);
    Expect(IsPlainDrivePath(t) == plainDrive && IsPlainAbsolutePath(t) == plainAbsolute &&
               IsPlainRelativePath(t) == plainRelative,
           "case and separators do not matter (plain forms)", s, t);
    Expect(HasProtectedTail(t) == HasProtectedTail(s), "case and separators do not matter (protected tails)", s, t);
    Expect(IsOrContains(s, t) && IsOrContains(t, s), "case and separators do not matter (same folder)", s, t);
  }

  const std::u16string cut = CutAtFirstNul(s);
  Expect(cut.find(u'\0') == std::u16string::npos && s.compare(0, cut.size(), cut) == 0 &&
             (cut.size() == s.size() || s[cut.size()] == u'\0'),
         "CutAtFirstNul keeps what comes before the first NUL", s, cut);

  const std::u16string folder = InstallFolderFromSetting(s);
  Expect(folder == s || (folder.size() + 1 == s.size() && IsSep(s.back()) && s.compare(0, folder.size(), folder) == 0),
         "the installation folder loses at most one trailing separator", s, folder);
  Expect(!(s.size() == 3 && drive) || folder == s, "a drive root keeps its separator", s, folder);

  if (!s.empty()) {
    Expect(IsStrictlyInside(s + u"\\x", s), "a name below a folder is inside it", s);
    Expect(IsOrContains(s, s + u"\\x") && !IsOrContains(s + u"\\x", s), "a folder contains what is below it", s);
    Expect(!IsStrictlyInside(s, s), "nothing is strictly inside itself", s);
    if (!IsSep(s.back())) Expect(!IsStrictlyInside(s + u"x", s), "a longer name is not inside", s);
  }

  CheckReading(s, plainDrive);

  const std::optional<std::u16string> win32 = ToWin32Path(s);
  Expect(win32.has_value() == (s.find(u'\0') == std::u16string::npos), "only a NUL makes a path unusable", s);
  if (win32 && s.size() < 260) Expect(*win32 == s, "a short path is kept", s, *win32);

  // As a message shows it, the text breaks no line, turns nothing around
  // and hides nothing, and reads back as itself.
  const std::u16string shown = ShownValue(s);
  Expect(UnsafeCharacters(shown).empty(), "a value is shown without the characters that write the layout", s, shown);
  Expect(shown.find(u'\r') == std::u16string::npos && shown.find(u'\n') == std::u16string::npos,
         "a value is shown on one line", s, shown);
  const std::optional<std::u16string> back = ReadShown(shown);
  Expect(back && *back == s, "a value shown reads back as itself", s, shown);
}

// The caller passes every ordered pair, a text with itself included, so a rule written for one
// direction gets tested in both.
void CheckPair(const std::u16string& a, const std::u16string& b) {
  if (IsStrictlyInside(a, b)) {
    Expect(!IsStrictlyInside(b, a), "inside is one way only", a, b);
    Expect(IsOrContains(b, a) && !IsOrContains(a, b), "inside means contained", a, b);
  }
  Expect(IsOrContains(a, b) == IsOrContains(SwapCase(a), SwapSeparators(b)), "containment ignores case", a, b);
  // The expected value drops every trailing separator of the base but leaves the group untouched:
  // `C:\p\\` and `g` give `C:\p\g`. A base made of separators alone becomes empty, giving `\g`.
  const std::u16string joined = JoinGroupFolder(a, b);
  std::u16string base = a;
  while (!base.empty() && IsSep(base.back())) base.pop_back();
  Expect(joined == base + u"\\" + b, "the group folder is the base, a backslash and the group", a, b);
}

// The guard on the machine of `c` against the reference.
void CheckGuard(const Case& c) {
  testing::FakePlatform platform;
  SetUp(c, platform);
  // Built as the program builds it, from the machine's record.
  const FolderGuard guard = BuildFolderGuard(platform, platform, platform);
  const std::vector<std::u16string> system = platform.SystemFolders();

  // A setting that cannot be read names nothing the program judges.
  if (c.path && !c.unreadablePath) {
    const bool safe = guard.IsSafeInstallFolder(*c.path);
    const std::optional<Named> named = InstallFolder(c);
    const std::u16string folder = InstallFolderFromSetting(*c.path);
    if (safe) {
      Expect(named && named->verdict != Verdict::kRefuse, "the guard accepts a folder the reference refuses", *c.path);
      Expect(IsPlainDrivePath(folder) && !HasProtectedTail(*c.path), "an accepted folder is plain", *c.path);
      for (const std::u16string& s : system)
        Expect(!IsOrContains(folder, s), "an accepted folder holds no system folder", *c.path, s);
    } else if (named && platform.ResolveFolder(folder).presence == Presence::kThere) {
      // A folder that is not there is refused: there is nothing to remove.
      Expect(named->verdict != Verdict::kAccept, "the guard refuses a folder the reference accepts", *c.path);
    }
  }

  const std::u16string programs = ProgramsText(c);
  if (c.group && !c.unreadableGroup && !c.group->empty() && !programs.empty()) {
    const bool safe = guard.IsSafeGroupFolder(programs, *c.group);
    const std::optional<Named> named = GroupFolder(c);
    const std::u16string folder = JoinGroupFolder(programs, *c.group);
    if (safe) {
      Expect(named && named->verdict != Verdict::kRefuse, "the guard accepts a group the reference refuses", programs, *c.group);
      Expect(IsPlainAbsolutePath(folder) && IsPlainRelativePath(*c.group), "an accepted group folder is plain", programs, *c.group);
      for (const std::u16string& s : system)
        Expect(!IsOrContains(folder, s), "an accepted group folder holds no system folder", folder, s);
    } else if (named && platform.ResolveFolder(folder).presence == Presence::kThere) {
      Expect(named->verdict != Verdict::kAccept, "the guard refuses a group the reference accepts", programs, *c.group);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input itself, as Latin-1 text and as UTF-16.
  std::u16string latin1, utf16;
  // Each byte becomes one character from 0 to 0xFF, so every input gives a text, whatever its
  // length.
  for (std::size_t i = 0; i < size; ++i) latin1.push_back(data[i]);
  // Low byte first: 0x41 0x00 gives "A". An odd last byte is dropped, and writing the bound as i +
  // 1 < size avoids the wrap-around of size - 1 on empty input.
  for (std::size_t i = 0; i + 1 < size; i += 2) utf16.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  // And the values a generated case holds, which reach the rules' corners
  // far more often.
  ByteChoices choices(data, size);
  const Case c = Generate(choices);
  std::vector<std::u16string> texts = {latin1, utf16, ProgramsText(c)};
  if (c.path) texts.push_back(*c.path);
  if (c.group) texts.push_back(*c.group);
  for (const std::u16string& t : texts) CheckOne(t);
  // There are three to five texts, so at most 25 pairs.
  for (const std::u16string& a : texts)
    for (const std::u16string& b : texts) CheckPair(a, b);
  CheckGuard(c);
  return 0;
}
