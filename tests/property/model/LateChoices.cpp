// What a case gets after every other choice: hostile records and places,
// the Start menu's contents, Windows' own folders, other spellings, and
// characters shown as marks. Choice zero leaves each case as it was, so
// that the fuzz corpora keep their meaning.
#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

// What an unelevated program of the user's can do to name another program's
// folder, and what the administrators' record may hold. Decided after every
// other choice, each with choice zero leaving the case as the setup made it,
// so that the fuzz corpora keep their meaning.
void AddHostileRecordsAndPlaces(Choices& ch, Case& c) {
  const std::u16string root = c.productFolder.substr(0, 2);
  const std::u16string pf = c.systemFolders[2];  // Program Files
  const std::u16string program = c.productFolder + u"\\Kestrelvin.exe";
  // The entry's UninstallString.
  if (c.uninstallKey) {
    switch (ch.Pick({10, 2, 2, 1, 1, 1, 1, 1, 1})) {
      case 1: c.uninstallString = LocationValue{kRegSz, u"\"" + program + u"\" /remove"}; break;
      case 2: c.uninstallString = LocationValue{kRegSz, MixCase(ch, program) + u" /x"}; break;
      case 3: c.uninstallString = LocationValue{kRegSz, u""}; break;
      case 4: c.uninstallString = LocationValue{kRegDword, u""}; break;
      case 5: c.uninstallString = LocationValue{kRegSz, c.productFolder + u"\\uninstall"}; break;
      case 6: c.uninstallString = std::nullopt; break;
      case 7: c.uninstallString = LocationValue{kRegSz, u"\"" + program}; break;
      case 8: c.uninstallString = LocationValue{kRegSz, pf + u"\\Other\\unins000.exe"}; break;
      default: break;
    }
  }
  // Another program's folder as Path, often recorded by the entry too.
  if (const std::size_t choice = ch.Pick({12, 2, 1, 1, 1})) {
    const std::u16string others[] = {pf + u"\\Other", root + u"\\ProgramData\\Vendor", root + u"\\Tools",
                                     c.productFolder};
    const std::u16string& other = others[choice - 1];
    if (choice == 2) c.files.push_back({other + u"\\vendor.dat", attr::kNormal});
    if (choice == 3) c.files.push_back({other + u"\\bin\\tool.exe", attr::kNormal});
    c.path = choice == 4 ? MixCase(ch, other) + u"\\" : other + u"\\";
    if (c.uninstallKey && choice != 4 && ch.OneIn(2))
      c.installLocation = LocationValue{kRegSz, other};
  }
  // The Programs value pointed out of the profile, or at a share.
  if (c.shellFoldersKey) {
    switch (ch.Pick({12, 2, 1, 1})) {
      case 1:
        c.programs = WideProgramsValue(pf);
        c.group = u"Neighbour";
        c.files.push_back({pf + u"\\Neighbour\\neighbour.exe", attr::kNormal});
        break;
      case 2:
        c.programs = WideProgramsValue(root + u"\\Tools");
        c.group = u"bin";
        c.files.push_back({root + u"\\Tools\\bin\\tool.exe", attr::kNormal});
        break;
      case 3: c.programs = WideProgramsValue(u"\\\\server\\share\\Programs"); break;
      default: break;
    }
  }
  // Values longer than any path.
  switch (ch.Pick({20, 1, 1})) {
    case 1: {
      std::u16string names;
      for (std::uint32_t i = 16384 + ch.Below(4); i > 0; --i) names += u"\\a";
      c.path = c.productFolder + names + u"\\";
      break;
    }
    case 2:
      if (c.shellFoldersKey)
        c.programs = WideProgramsValue(c.programsFolder + std::u16string(32768, u'p'));
      break;
    default: break;
  }
  // The settings key replaced by a link to another program's: the values
  // are there, behind it.
  if (ch.OneIn(12)) {
    c.settingsLink = true;
    c.linkedPath = c.path;
    c.linkedGroup = c.group;
    c.path.reset();
    c.group.reset();
  }
  // The entry recording one of the machine's folders, as some setups do:
  // Windows Installer's msiexec.exe in System32, rundll32.exe with a full
  // path, Program Files or the user's profile as the place, or a link that
  // leads into Windows (where the machine has one).
  if (c.uninstallKey) {
    const std::u16string system32 = c.systemFolders[1];
    switch (ch.Pick({40, 2, 1, 1, 1, 1})) {
      case 1:
        c.uninstallString = LocationValue{
            kRegSz, MixCase(ch, system32) + u"\\MsiExec.exe /X{6A1B0C2D-3E4F-4A5B-8C9D-0E1F2A3B4C5D}"};
        c.installLocation.reset();
        break;
      case 2:
        c.uninstallString = LocationValue{
            kRegSz, system32 + u"\\rundll32.exe \"" + c.productFolder + u"\\qm.ocx\",Uninstall"};
        c.installLocation.reset();
        break;
      case 3: c.installLocation = LocationValue{kRegSz, pf + u"\\"}; break;
      case 4: c.installLocation = LocationValue{kRegSz, c.userProfile}; break;
      case 5: c.installLocation = LocationValue{kRegSz, root + u"\\Shortcut"}; break;
      default: break;
    }
  }
}

// What the Start menu may hold, and where a Programs value may lead inside
// the user's own profile: data files in the group (and the names a group's
// files have), the Programs value at the profile and at folders of the
// user's data in it, which hold shortcuts too, a group of several names,
// and Windows' own folder in the Programs folder. Decided after every other
// choice, each with choice zero leaving the case as it was.
void AddStartMenuPlacesAndContents(Choices& ch, Case& c) {
  const std::u16string& group = c.groupFolder;
  switch (ch.Pick({10, 2, 2, 2, 1})) {
    case 1: c.files.push_back({group + u"\\readme.txt", FileAttributes(ch)}); break;
    case 2: c.files.push_back({group + u"\\Help\\Deeper\\manual.pdf", FileAttributes(ch)}); break;
    case 3:
      for (const char16_t* name : {u"desktop.ini", u"Thumbs.db", u"Site.URL", u"Old.Pif", u"Home.website",
                                   u"App.appref-ms", u"Help\\More.lnk"})
        c.files.push_back({group + u"\\" + name, FileAttributes(ch)});
      break;
    case 4:
      c.files.push_back({group + u"\\" + OneOf<std::u16string>(ch, {u"Site.url.txt", u"a.ln\u212A", u"lnk", u"a.lnk "}),
                         attr::kNormal});
      break;
    default: break;
  }
  if (!c.shellFoldersKey || c.settingsLink) return;
  const std::u16string& profile = c.userProfile;
  const std::u16string local = profile + u"\\AppData\\Local";
  switch (ch.Pick({12, 2, 2, 1, 1, 1, 2})) {
    case 1:
      c.programs = WideProgramsValue(profile);
      c.group = u"Documents\\mine";
      c.files.push_back({profile + u"\\Documents\\mine\\letter.doc", attr::kNormal});
      c.files.push_back({profile + u"\\Documents\\mine\\Bank.url", attr::kNormal});
      break;
    case 2:
      c.programs = WideProgramsValue(local);
      c.group = ch.OneIn(2) ? u"Microsoft" : u"Microsoft\\Windows";
      c.files.push_back({local + u"\\Microsoft\\Credentials\\cred.dat", attr::kHidden});
      c.files.push_back({local + u"\\Microsoft\\Windows\\History\\site.lnk", attr::kNormal});
      break;
    case 3:
      // Only shortcuts, but in the user's Favorites.
      c.programs = WideProgramsValue(profile + u"\\Favorites");
      c.group = u"Links";
      c.files.push_back({profile + u"\\Favorites\\Links\\Site.url", attr::kNormal});
      break;
    case 4:
      c.programs = WideProgramsValue(profile + u"\\AppData\\Roaming\\Microsoft\\Internet Explorer");
      c.group = u"Quick Launch";
      c.files.push_back(
          {profile + u"\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\Shell.lnk",
           attr::kNormal});
      break;
    case 5: c.group = u"Startup"; break;
    case 6: {
      const std::u16string vendor = c.programsFolder + u"\\Vendor";
      c.group = u"Vendor\\" + c.groupFolder.substr(c.programsFolder.size() + 1);
      c.files.push_back({vendor + u"\\Other.lnk", attr::kNormal});
      for (const std::u16string& file : c.groupFiles)
        c.files.push_back({vendor + file.substr(c.programsFolder.size()), attr::kNormal});
      break;
    }
    default: break;
  }
}

// Windows' own folders in Program Files and its own groups in the Programs
// folder, named by the Path, recorded by the entry or named by the group.
// Decided after every other choice, choice zero leaving the case as it was.
void AddWindowsOwnFolders(Choices& ch, Case& c) {
  if (c.settingsLink) return;
  const std::u16string pf = OneOf(ch, c.programFilesFolders);
  switch (ch.Pick({400, 2, 2, 1, 2, 1})) {
    case 1:
      c.files.push_back({pf + u"\\Internet Explorer\\iexplore.exe", attr::kNormal});
      c.path = pf + u"\\Internet Explorer\\";
      if (c.uninstallKey && ch.OneIn(2)) c.installLocation = LocationValue{kRegSz, pf + u"\\Internet Explorer"};
      break;
    case 2:
      c.files.push_back({pf + u"\\Windows NT\\Accessories\\wordpad.exe", attr::kNormal});
      c.path = MixCase(ch, pf + u"\\Windows NT\\Accessories") + u"\\";
      break;
    case 3:
      if (c.uninstallKey) c.installLocation = LocationValue{kRegSz, pf + u"\\WindowsApps"};
      break;
    case 4:
      c.files.push_back({c.programsFolder + u"\\System Tools\\Task Manager.lnk", attr::kNormal});
      c.group = ch.OneIn(2) ? u"System Tools" : u"SYSTEM TOOLS";
      break;
    case 5:
      c.files.push_back({c.programsFolder + u"\\Accessories\\Accessibility\\Magnify.lnk", attr::kNormal});
      c.group = u"Accessories\\Accessibility";
      break;
    default: break;
  }
}

namespace {

// `folder` ("X:\\..."), another way Windows reads it: through an
// administrative share of this machine, the root of all devices, or a
// volume, placed on a drive or on none; or Windows' own share.
std::u16string Spelled(Choices& ch, const Case& c, const std::u16string& folder) {
  const std::u16string x = folder.substr(0, 1), rest = folder.size() > 3 ? folder.substr(3) : u"";
  std::u16string volume = u"\\Device\\HarddiskVolume9", guid = u"Volume{00000000-0000-0000-0000-000000000000}";
  for (const DriveVolume& drive : c.volumes)
    if (drive.letter == x[0] && !ch.OneIn(4)) {
      volume = drive.names[0];
      if (drive.names.size() > 1) guid = MixCase(ch, drive.names[1]);
    }
  switch (ch.Below(10)) {
    case 0: return u"\\\\localhost\\" + x + u"$\\" + rest;
    case 1: return u"\\\\127.0.0.1\\" + x + u"$\\" + rest;
    case 2: return u"\\\\::1\\" + x + u"$\\" + rest;
    case 3: return u"\\\\?\\UNC\\.\\" + x + u"$\\" + rest;
    case 4: return u"\\\\" + MixCase(ch, c.computerNames[0]) + u"\\" + x + u"$\\" + rest;
    case 5: return u"\\\\?\\GLOBALROOT\\??\\" + folder;
    case 6: return u"\\\\?\\GLOBALROOT" + volume + u"\\" + rest;
    case 7: return u"\\\\?\\" + guid + u"\\" + rest;
    case 8: return u"\\\\server\\" + x + u"$\\" + rest;
    default: return u"\\\\localhost\\ADMIN$" + std::u16string(ch.OneIn(2) ? u"\\System32" : u"");
  }
}

}  // namespace

// The Path, the record or the Programs value in those other spellings, of
// the product's folder, of the machine's own or of the Programs folder.
// Decided after every other choice, choice zero leaving the case as it was.
void AddOtherSpellings(Choices& ch, Case& c) {
  if (c.settingsLink) return;
  const std::size_t target = ch.Pick({400, 3, 2, 2});
  const std::vector<std::u16string> folders = {c.productFolder, c.systemFolders[0], c.systemFolders[1],
                                               c.userProfile, c.systemFolders[2]};
  switch (target) {
    case 1: c.path = Spelled(ch, c, OneOf(ch, folders)) + u"\\"; break;
    case 2:
      if (c.uninstallKey) c.installLocation = LocationValue{kRegSz, Spelled(ch, c, OneOf(ch, folders))};
      break;
    case 3:
      if (c.shellFoldersKey)
        c.programs = WideProgramsValue(Spelled(ch, c, ch.OneIn(3) ? c.systemFolders[0] : c.programsFolder));
      break;
    default: break;
  }
}

// Characters that would write the closing message's lines, turn them
// around or hide in them, and texts that look like the marks they are
// shown as: put into the Path, the group's name, the name of a file that
// keeps the group, or the name of a folder the record confirms and a file
// in use keeps, so that the message lists it as left. Decided last, choice
// zero leaving the case as it was.
void AddCharactersShownAsMarks(Choices& ch, Case& c) {
  static const std::vector<std::u16string> kinds = {
      u"\r", u"\n", u"\r\n", u"\t", u"\x1B", u"\x7F", u"\u0085", u"\u009B", u"\u2028", u"\u2029",
      u"\u202E", u"\u202A", u"\u2067", u"\u2069", u"\u200E", u"\u061C", u"\u200B", u"\u200D",
      u"\u2060", u"\uFEFF", std::u16string(1, static_cast<char16_t>(0xD83D)),
      std::u16string(1, static_cast<char16_t>(0xDE00)), u"\U0001F600", u"\U000E0041", u"[U+000A]",
      u"[u+000a]", u"[U+", u"[", u"\r\nC:\\Windows (left in place for safety)\r\n"};
  const std::size_t where = c.settingsLink ? 0 : ch.Pick({300, 4, 4, 3, 3});
  if (where == 0) return;
  const std::u16string& kind = OneOf(ch, kinds);
  const auto insert = [&](std::u16string text, std::size_t from) {
    text.insert(from + ch.Below(static_cast<std::uint32_t>(text.size() - from + 1)), kind);
    return text;
  };
  switch (where) {
    case 1: c.path = insert(c.path.value_or(c.productFolder + u"\\"), 0); break;
    case 2: c.group = insert(c.group.value_or(u"QuintelMarrow"), 0); break;
    case 3: c.files.push_back({c.groupFolder + u"\\" + insert(u"Read me.txt", 0), attr::kNormal}); break;
    default: {
      const std::u16string folder = insert(c.productFolder, c.productFolder.rfind(u'\\') + 1);
      c.files.push_back({folder + u"\\qm.ocx", attr::kNormal});
      c.locked.push_back(folder + u"\\qm.ocx");
      c.path = folder + u"\\";
      if (c.uninstallKey) c.installLocation = LocationValue{kRegSz, folder};
      break;
    }
  }
}

}  // namespace kestrelvin::model
