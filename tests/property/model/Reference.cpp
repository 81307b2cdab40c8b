// The reference: which folders the outside values name, and whether each
// may be removed, from the rules as a user would state them.
#include <algorithm>
#include <cstring>

#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

using testing::FromCodePage;

// What a group may hold: shortcuts, and Windows' desktop.ini and Thumbs.db;
// endings compared in lower-case ASCII.
bool IsShortcutName(const std::u16string& name) {
  std::string lower;
  for (char16_t c : name)
    lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char>(c + 32) : c < 0x80 ? static_cast<char>(c) : '\x7F');
  if (lower == "desktop.ini" || lower == "thumbs.db") return true;
  for (const char* ending : {".lnk", ".url", ".pif", ".website", ".appref-ms"}) {
    const std::size_t n = std::strlen(ending);
    if (lower.size() >= n && lower.compare(lower.size() - n, n, ending) == 0) return true;
  }
  return false;
}

// Where a folded location really is, links along the way followed. A path
// goes on through a folder link only: below a file link there is nothing.
std::u16string Resolve(const Case& c, std::u16string location) {
  for (int hop = 0; hop < 8; ++hop) {
    bool followed = false;
    for (const Link& link : c.links) {
      const std::u16string from = Fold(link.path);
      if (!link.toFolder && location != from) continue;
      if (location == from || StartsWith(location, from + u"\\")) {
        std::u16string target = Fold(link.target);
        while (!target.empty() && target.back() == u'\\') target.pop_back();
        location = target + location.substr(from.size());
        followed = true;
        break;
      }
    }
    if (!followed) break;
  }
  return location;
}

namespace {

// A file that is not a shortcut in the group at the folded `location`,
// which really is `real`; empty when there is none, or when the group is
// itself a link, which is removed as a link without a look inside. Files
// lie where they are made: none is reached through a link in the group.
std::u16string NotAShortcut(const Case& c, const std::u16string& location, const std::u16string& real) {
  const std::size_t cut = location.rfind(u'\\');
  const std::u16string self = Resolve(c, location.substr(0, cut)) + location.substr(cut);
  for (const Link& link : c.links)
    if (Fold(link.path) == self) return u"";
  for (const Entry& e : c.files)
    if (StartsWith(Fold(e.path), real + u"\\") && !IsShortcutName(e.path.substr(e.path.rfind(u'\\') + 1)))
      return Fold(e.path);
  return u"";
}

// Windows' own folders under the shared ones, and at a drive's root, as
// this check knows them: a few, written down here on their own. Beside the
// shared components, ProgramData keeps the folders every account shares
// (Desktop, Documents, Start Menu and the like): the generator reaches
// them by the names of a profile's own folders.
const std::u16string kWindowsSharedNames[] = {u"Microsoft", u"Microsoft Shared", u"Desktop",
                                              u"Documents", u"Start Menu", u"Favorites",
                                              u"Templates", u"Application Data"};

const std::u16string kDriveRootNames[] = {u"$Recycle.Bin", u"System Volume Information",
                                          u"Config.Msi"};

// Windows' own in Program Files, and its groups in a profile's Programs
// folder.
const std::u16string kWindowsProgramFilesNames[] = {u"Internet Explorer", u"Windows NT",
                                                    u"WindowsApps", u"Microsoft"};

const std::u16string kWindowsGroupNames[] = {u"Startup", u"System Tools", u"Accessories"};

// The shared folders: those the machine records, and Common Files in each
// Program Files, where Windows lays it out.
std::vector<std::u16string> SharedFolders(const Case& c) {
  std::vector<std::u16string> shared = c.sharedFolders;
  for (const std::u16string& pf : c.programFilesFolders) shared.push_back(pf + u"\\Common Files");
  return shared;
}

// The trees nothing is removed from: the Windows folder, Windows' own
// folders under the shared ones and in Program Files, Windows' own groups
// in the user's Programs folder, and every profile but the user's own.
std::vector<std::u16string> Trees(const Case& c) {
  std::vector<std::u16string> trees;
  for (const std::u16string& t : c.systemTrees) trees.push_back(Fold(t));
  for (const std::u16string& shared : SharedFolders(c))
    for (const std::u16string& name : kWindowsSharedNames) trees.push_back(Fold(shared + u"\\" + name));
  for (const std::u16string& pf : c.programFilesFolders)
    for (const std::u16string& name : kWindowsProgramFilesNames) trees.push_back(Fold(pf + u"\\" + name));
  const std::u16string menu = Resolve(c, Fold(c.userProfile)) + Fold(kProgramsInProfile);
  for (const std::u16string& name : kWindowsGroupNames) trees.push_back(menu + u"\\" + Fold(name));
  std::vector<std::u16string> profiles = c.profileList;
  for (const Entry& e : c.folders)
    if (Fold(e.path.substr(0, e.path.rfind(u'\\'))) == Fold(c.profilesRoot)) profiles.push_back(e.path);
  for (const Entry& e : c.files) {
    const std::u16string root = Fold(c.profilesRoot) + u"\\";
    const std::u16string path = Fold(e.path);
    if (StartsWith(path, root)) {
      const std::size_t end = path.find(u'\\', root.size());
      if (end != std::u16string::npos) profiles.push_back(path.substr(0, end));
    }
  }
  for (const std::u16string& p : profiles)
    if (Fold(p) != Fold(c.userProfile)) trees.push_back(Fold(p));
  return trees;
}

}  // namespace

// Is, or holds, one of the machine's own folders, or lies in a tree of
// Windows' or another account's; a drive root holds them all. With
// `strictUsers`, the user's own folders count only where it is one: a
// folder of the product's may hold them.
bool TouchesSystem(const Case& c, const std::u16string& location, bool strictUsers) {
  std::u16string base = location;
  while (!base.empty() && base.back() == u'\\') base.pop_back();
  if (base.size() <= 2) return true;
  const std::vector<std::u16string> names = SplitOnSeparators(base.substr(3));
  if (std::any_of(std::begin(kDriveRootNames), std::end(kDriveRootNames),
                  [&](const std::u16string& n) { return Fold(n) == names[0]; }))
    return true;
  const std::vector<std::u16string> trees = Trees(c);
  std::vector<std::u16string> system = c.systemFolders;
  for (const std::u16string& pf : c.programFilesFolders) system.push_back(pf + u"\\Common Files");
  const auto isUsers = [&](const std::u16string& s) {
    return std::find(c.userFolders.begin(), c.userFolders.end(), s) != c.userFolders.end();
  };
  return std::any_of(system.begin(), system.end(),
                     [&](const std::u16string& s) {
                       return strictUsers && isUsers(s) ? Fold(s) == base : AtOrUnder(Fold(s), base);
                     }) ||
         std::any_of(trees.begin(), trees.end(), [&](const std::u16string& t) {
           return AtOrUnder(base, t) || AtOrUnder(t, base);
         });
}

bool IsProtectedTopLevel(const std::u16string& location) {
  const std::vector<std::u16string> names = SplitOnSeparators(location.substr(3));
  return names.size() == 1 &&
         std::any_of(std::begin(kProtectedNames), std::end(kProtectedNames),
                     [&](const std::u16string& p) { return Fold(p) == names[0]; });
}

namespace {

Verdict Judge(const Case& c, const std::u16string& location, bool strictAboutLinks) {
  if (TouchesSystem(c, location)) return Verdict::kRefuse;
  const std::u16string real = Resolve(c, location);
  if (real == location) return Verdict::kAccept;
  if (TouchesSystem(c, real)) return Verdict::kRefuse;
  return strictAboutLinks ? Verdict::kAccept : Verdict::kEither;
}

}  // namespace

std::optional<Named> InstallFolder(const Case& c) {
  if (!c.path || c.path->empty() || c.unreadablePath) return std::nullopt;
  const std::u16string& path = *c.path;
  std::u16string folder = path;
  // No Windows path is longer.
  if (path.size() > 32767) return Named{folder.substr(0, folder.size() - IsSep(path.back())), Verdict::kRefuse, u""};
  // One trailing separator goes; a drive root keeps its own.
  if (IsSep(path.back()) && !(path.size() == 3 && IsLetter(path[0]) && path[1] == u':'))
    folder.pop_back();
  if (!PlainDrive(folder)) return Named{folder, Verdict::kRefuse, u""};
  const std::u16string location = Fold(folder);
  if (IsProtectedTopLevel(location)) return Named{folder, Verdict::kRefuse, location};
  // Only the folder the administrators recorded, and only where it exists.
  const std::u16string recorded = RecordedLocation(c);
  if (recorded.empty() || Resolve(c, location) != recorded)
    return Named{folder, Verdict::kRefuse, location};
  // A link named by the setting is removed as a link, never followed.
  Named named{folder, Judge(c, location, true), location};
  // The user's own folders may have been put in it: then it stays, the
  // product's still.
  named.holdsUserFolder = named.verdict == Verdict::kRefuse &&
                          (TouchesSystem(c, location) || TouchesSystem(c, recorded)) &&
                          !TouchesSystem(c, location, true) && !TouchesSystem(c, recorded, true);
  return named;
}

std::u16string ProgramsText(const Case& c) {
  if (!c.shellFoldersKey || !c.programs || c.programs->type != kRegSz) return u"";
  const std::string& bytes = c.programs->bytes;
  std::u16string text;
  if (c.programs->wide) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  } else {
    text = FromCodePage(c.codePage, bytes);
  }
  return text.substr(0, text.find(u'\0'));
}

std::optional<Named> GroupFolder(const Case& c) {
  const std::u16string programs = ProgramsText(c);
  if (!c.group || c.group->empty() || c.unreadableGroup || programs.empty()) return std::nullopt;
  std::u16string base = programs;
  while (!base.empty() && IsSep(base.back())) base.pop_back();
  const std::u16string folder = base + u"\\" + *c.group;
  if (folder.size() > 32767 || !AllOrdinary(SplitOnSeparators(*c.group)))
    return Named{folder, Verdict::kRefuse, u""};
  if (!PlainDrive(base)) return Named{folder, Verdict::kRefuse, u""};
  // A group is a folder of the Programs folder: one that really lies
  // elsewhere, through a link on the way, is not the group.
  std::u16string realBase = Resolve(c, Fold(base));
  while (!realBase.empty() && realBase.back() == u'\\') realBase.pop_back();
  const std::u16string real = Resolve(c, Fold(folder));
  // The user's Start menu is in the user's own profile, where the system's
  // record of the account puts it, and there where Windows lays it out; a
  // group anywhere else is not the user's.
  const std::u16string menu = Resolve(c, Fold(c.userProfile)) + Fold(kProgramsInProfile);
  Named named{folder, Verdict::kRefuse, Fold(folder)};
  named.outsideStartMenu = !StartsWith(real, menu + u"\\");
  if (!StartsWith(real, realBase + u"\\") || named.outsideStartMenu) return named;
  named.verdict = Judge(c, Fold(folder), false);
  if (named.verdict != Verdict::kRefuse) named.notShortcut = NotAShortcut(c, Fold(folder), real);
  return named;
}

}  // namespace kestrelvin::model
