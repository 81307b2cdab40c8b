#include "app/PathRules.h"

#include <vector>

namespace kestrelvin {

namespace {

// Runs of lower-case letters: first, last, step, distance to the upper case.
struct FoldRun {
  char16_t first, last;
  // FoldLetter divides by step, so it must not be 0. With a step of 2, a run covers every second
  // character from first on and passes over those between.
  int step, delta;
};
constexpr FoldRun kFoldRuns[] = {
#include "app/CaseFoldTable.inc"
};

// Folded, without a trailing separator.
std::u16string Normalize(const std::u16string& path) {
  // Folding first leaves one kind of separator to strip. A lone backslash stays, but "C:\" becomes
  // "C:", so IsStrictlyInside has to put the backslash back.
  std::u16string out = FoldedPath(path);
  while (out.size() > 1 && out.back() == u'\\') out.pop_back();
  return out;
}

// Splits on either separator; empty names are kept so that "a\\b" and a
// trailing separator show up as an empty name.
std::vector<std::u16string> SplitNames(const std::u16string& path) {
  // Starts with one empty name, so an empty text gives one empty name, not none.
  std::vector<std::u16string> names(1);
  for (char16_t c : path) {
    if (IsPathSeparator(c))
      names.emplace_back();
    else
      names.back().push_back(c);
  }
  return names;
}

bool AllOrdinary(const std::vector<std::u16string>& names, std::size_t from) {
  if (from >= names.size()) return false;
  for (std::size_t i = from; i < names.size(); ++i)
    if (!IsOrdinaryName(names[i])) return false;
  return true;
}

}  // namespace

std::u16string FoldedPath(const std::u16string& path) {
  std::u16string out;
  out.reserve(path.size());
  for (char16_t c : path) out.push_back(IsPathSeparator(c) ? u'\\' : FoldLetter(c));
  return out;
}

char16_t FoldLetter(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  for (const FoldRun& run : kFoldRuns)
    if (c >= run.first && c <= run.last && (c - run.first) % run.step == 0)
      return static_cast<char16_t>(c + run.delta);
  return c;
}

std::u16string InstallFolderFromSetting(const std::u16string& path) {
  if (path.empty() || !IsPathSeparator(path.back())) return path;
  // Without its separator "C:\" would become "C:", which Windows reads as the current folder on
  // that drive.
  if (path.size() == 3 && IsDrivePath(path)) return path;
  return path.substr(0, path.size() - 1);
}

std::u16string CutAtFirstNul(const std::u16string& text) {
  return text.substr(0, text.find(u'\0'));
}

std::u16string JoinGroupFolder(const std::u16string& programs,
                               const std::u16string& group) {
  std::u16string base = programs;
  while (!base.empty() && IsPathSeparator(base.back())) base.pop_back();
  return base + u"\\" + group;
}

bool IsUncOrDevicePath(const std::u16string& path) {
  return path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

bool IsPlainDrivePath(const std::u16string& path) {
  // "C:\" leaves an empty text after the third character, hence one empty name, and is refused: a
  // bare root is not a plain path.
  return IsDrivePath(path) && AllOrdinary(SplitNames(path.substr(3)), 0);
}

bool IsPlainAbsolutePath(const std::u16string& path) {
  if (IsPlainDrivePath(path)) return true;
  // \\server\share\name…: the first two names after the leading pair are
  // the server and the share; "\\?\" and "\\.\" are not ordinary servers.
  if (!IsUncOrDevicePath(path)) return false;
  const std::vector<std::u16string> names = SplitNames(path.substr(2));
  // Three names at least, so a share's own root, "\\server\share", is refused.
  return names.size() >= 3 && AllOrdinary(names, 0);
}

bool IsPlainRelativePath(const std::u16string& path) {
  return AllOrdinary(SplitNames(path), 0);
}

bool IsOrdinaryName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // Windows drops trailing dots and spaces, so "a." would reach the file "a" under a name that
  // compares as different.
  if (name.back() == u'.' || name.back() == u' ') return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
      case u'*': case u'?': case u':': case u'<': case u'>': case u'|':
      case u'"': case u'/': case u'\\':
        return false;
      default:
        break;
    }
  }
  return true;
}

bool SamePathIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return Normalize(a) == Normalize(b);
}

bool IsStrictlyInside(const std::u16string& inner, const std::u16string& outer) {
  const std::u16string in = Normalize(inner);
  std::u16string out = Normalize(outer);
  if (out.empty()) return false;
  // The closing backslash makes the match end at a whole name: "C:\AB" becomes "C:\AB\", which
  // "C:\ABC" does not start with. An equal path, stripped by Normalize, is shorter than this and
  // so is not inside.
  if (out.back() != u'\\') out.push_back(u'\\');
  return in.size() > out.size() && in.compare(0, out.size(), out) == 0;
}

bool IsOrContains(const std::u16string& folder, const std::u16string& other) {
  return SamePathIgnoringCase(folder, other) || IsStrictlyInside(other, folder);
}

std::u16string ShortenedForMessage(const std::u16string& text) {
  if (text.size() <= kLongestPath) return text;
  // By hand rather than std::to_string, which brings the whole printf
  // family into the program.
  std::u16string digits;
  // The last digit comes out first, so each goes in at the front.
  for (std::size_t rest = text.size(); rest != 0; rest /= 10)
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + rest % 10));
  return text.substr(0, 100) + u"\u2026 (" + digits + u" characters)";
}

std::u16string ProgramOfCommand(const std::u16string& command) {
  const std::size_t start = command.find_first_not_of(u' ');
  if (start == std::u16string::npos) return u"";
  if (command[start] == u'"') {
    const std::size_t close = command.find(u'"', start + 1);
    return close == std::u16string::npos ? u"" : command.substr(start + 1, close - start - 1);
  }
  static const std::u16string kExe = u".EXE";
  for (std::size_t at = start; at + kExe.size() <= command.size(); ++at)
    if (FoldedPath(command.substr(at, kExe.size())) == kExe)
      return command.substr(start, at + kExe.size() - start);
  return u"";
}

std::u16string FolderOfProgram(const std::u16string& program) {
  const std::size_t cut = program.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return u"";
  if (cut == 2 && IsDrivePath(program)) return program.substr(0, 3);
  return program.substr(0, cut);
}

namespace {

bool SameName(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && FoldedPath(a) == FoldedPath(b);
}

bool StartsWithName(const std::u16string& name, const std::u16string& prefix) {
  return name.size() >= prefix.size() && SameName(name.substr(0, prefix.size()), prefix);
}

// "HarddiskVolume" and digits: the name the table of devices gives a
// volume, as in \Device\HarddiskVolume3.
bool IsHarddiskVolume(const std::u16string& name) {
  static const std::u16string kPrefix = u"HarddiskVolume";
  if (name.size() <= kPrefix.size() || !StartsWithName(name, kPrefix)) return false;
  for (std::size_t i = kPrefix.size(); i < name.size(); ++i)
    if (name[i] < u'0' || name[i] > u'9') return false;
  return true;
}

// A server name that, by its text alone, is this machine.
bool IsThisMachine(std::u16string server, const LocalMachine& machine) {
  // A DNS name may end in the dot of the root.
  while (server.size() > 1 && server.back() == u'.') server.pop_back();
  if (server == u"." || SameName(server, u"localhost") || server == u"::1" ||
      server == u"[::1]" || SameName(server, u"0--1.ipv6-literal.net") ||
      server.compare(0, 4, u"127.") == 0)
    return true;
  for (const std::u16string& name : machine.computerNames)
    if (!name.empty() && SameName(server, name)) return true;
  return false;
}

// "X:\" and the names from `from` on, as a drive folder reads them; `first`
// is what follows the colon of "X:" in its own name, read from the root.
FolderAsRead OnDrive(char16_t letter, const std::u16string& first,
                     const std::vector<std::u16string>& names, std::size_t from, bool local) {
  std::vector<std::u16string> kept;
  const auto keep = [&](std::u16string name) {
    if (name == u"..") {
      if (!kept.empty()) kept.pop_back();
      return;
    }
    if (const std::size_t colon = name.find(u':'); colon != std::u16string::npos) name.resize(colon);
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    if (!name.empty()) kept.push_back(name);
  };
  keep(first);
  for (std::size_t i = from; i < names.size(); ++i) keep(names[i]);
  FolderAsRead read;
  read.kind = FolderAsRead::Kind::kDrive;
  read.local = local;
  read.folder = std::u16string(1, letter) + u":\\";
  for (std::size_t i = 0; i < kept.size(); ++i) read.folder += (i ? u"\\" : u"") + kept[i];
  return read;
}

FolderAsRead OnMachine() {
  FolderAsRead read;
  read.kind = FolderAsRead::Kind::kMachine;
  return read;
}

// The share `names[at + 1]` of the server `names[at]`.
FolderAsRead OnShare(const std::vector<std::u16string>& names, std::size_t at,
                     const LocalMachine& machine) {
  if (names.size() < at + 2) return {};
  const std::u16string& share = names[at + 1];
  // Where Windows shares its own folder, on any server.
  if (SameName(share, u"ADMIN$") || SameName(share, u"PRINT$")) return OnMachine();
  // "\\server\X$\...": the drive X of that machine, as likely this one.
  if (share.size() == 2 && IsDriveLetter(share[0]) && share[1] == u'$')
    return OnDrive(share[0], u"", names, at + 2, IsThisMachine(names[at], machine));
  return {};
}

// The names from `at` on, on the volume `volume`: the drive the system
// places it on, or the machine's where it places it on none.
FolderAsRead OnVolume(const std::u16string& volume, const std::vector<std::u16string>& names,
                      std::size_t at, const LocalMachine& machine) {
  for (const DriveVolume& drive : machine.volumes)
    for (const std::u16string& name : drive.names)
      if (SameName(name, volume)) return OnDrive(drive.letter, u"", names, at, true);
  return OnMachine();
}

}  // namespace

FolderAsRead ReadFolderAsWindows(const std::u16string& path, const LocalMachine& machine) {
  const std::u16string text = CutAtFirstNul(path);
  // Runs of separators read as one; the first names tell the form.
  std::vector<std::u16string> names;
  for (std::u16string& name : SplitNames(text))
    if (!name.empty()) names.push_back(std::move(name));
  const bool twoSeparators = IsUncOrDevicePath(text);
  const bool device = text.size() >= 4 && IsPathSeparator(text[3]) &&
                      ((twoSeparators && (text[2] == u'?' || text[2] == u'.')) ||
                       (IsPathSeparator(text[0]) && text[1] == u'?' && text[2] == u'?'));
  if (!device) {
    if (twoSeparators) return OnShare(names, 0, machine);
    if (text.size() < 2 || !IsDriveLetter(text[0]) || text[1] != u':') return {};
    return OnDrive(text[0], names.empty() ? u"" : names[0].substr(2), names, 1, true);
  }
  // A device path: the names after its prefix, in the folder of drive
  // names (the "??" folder) or, after GLOBALROOT, in the root of all
  // devices. One name at a time, however many a hostile value holds.
  bool inRoot = false;
  for (std::size_t at = 1; at < names.size(); ++at) {
    const std::u16string& name = names[at];
    if (inRoot) {
      if (name == u"??" || SameName(name, u"GLOBAL??") || SameName(name, u"DosDevices")) {
        inRoot = false;
        continue;
      }
      if (!SameName(name, u"Device") || at + 1 >= names.size()) return OnMachine();
      const std::u16string& what = names[at + 1];
      if (IsHarddiskVolume(what)) return OnVolume(u"\\Device\\" + what, names, at + 2, machine);
      // The redirectors that shares are reached through; a drive mapped to
      // one is named ";X:..." before the server.
      if (SameName(what, u"Mup") || SameName(what, u"LanmanRedirector")) {
        std::size_t server = at + 2;
        if (server < names.size() && names[server].front() == u';') ++server;
        return OnShare(names, server, machine);
      }
      return OnMachine();
    }
    if (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == u':')
      return OnDrive(name[0], name.substr(2), names, at + 1, true);
    if (SameName(name, u"UNC")) return OnShare(names, at + 1, machine);
    if (SameName(name, u"GLOBALROOT")) {
      inRoot = true;
      continue;
    }
    if (StartsWithName(name, u"Volume{")) return OnVolume(name, names, at + 1, machine);
    if (IsHarddiskVolume(name)) return OnVolume(u"\\Device\\" + name, names, at + 1, machine);
    // "\\.\X$": written as this machine's administrative share.
    if (name.size() == 2 && IsDriveLetter(name[0]) && name[1] == u'$')
      return OnDrive(name[0], u"", names, at + 1, true);
    return OnMachine();
  }
  // The prefix alone names nothing; GLOBALROOT alone is the root of every
  // device.
  return inRoot ? OnMachine() : FolderAsRead{};
}

}  // namespace kestrelvin
