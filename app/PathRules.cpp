/*
 * Folds, splits, checks and compares Windows paths as text, with no state between calls.
 * Comparisons go through Normalize, which rests on FoldedPath and FoldLetter, so letter case, the
 * kind of separator and trailing separators do not count. The plain-path checks go through
 * SplitNames and AllOrdinary: a doubled or trailing separator becomes an empty name, which
 * IsOrdinaryName refuses. DriveFolderAsRead is the lenient counterpart: it reduces what those
 * checks refuse to a drive folder that can be compared.
 */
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

std::u16string DriveFolderAsRead(const std::u16string& path) {
  std::u16string rest = CutAtFirstNul(path);
  // A device prefix before a drive, or before "UNC\server\share".
  const bool device = rest.size() >= 4 && IsPathSeparator(rest[3]) &&
                      ((IsPathSeparator(rest[0]) && IsPathSeparator(rest[1]) &&
                        (rest[2] == u'?' || rest[2] == u'.')) ||
                       (IsPathSeparator(rest[0]) && rest[1] == u'?' && rest[2] == u'?'));
  if (device) {
    rest = rest.substr(4);
    // "\\?\UNC\srv\C$\a" becomes "\\srv\C$\a" here, so that the share step below can turn it into
    // "C:\a".
    if (rest.size() >= 4 && FoldedPath(rest.substr(0, 4)) == u"UNC\\") rest = u"\\\\" + rest.substr(4);
  }
  // "\\server\X$\...": the drive X of that machine, as likely this one.
  if (IsUncOrDevicePath(rest)) {
    const std::vector<std::u16string> names = SplitNames(rest.substr(2));
    if (names.size() < 2 || names[1].size() != 2 || !IsDriveLetter(names[1][0]) ||
        names[1][1] != u'$')
      return u"";
    std::u16string drive = names[1].substr(0, 1) + u":";
    for (std::size_t i = 2; i < names.size(); ++i) drive += u"\\" + names[i];
    rest = drive;
  }
  if (rest.size() < 2 || !IsDriveLetter(rest[0]) || rest[1] != u':') return u"";
  // "C:\a\.\b\..\c:s" keeps a, drops ".", adds b, takes b away at "..", and cuts "c:s" to c,
  // giving "C:\a\c".
  std::vector<std::u16string> kept;
  for (std::u16string name : SplitNames(rest.substr(2))) {
    // Tested before the trimming below, which would strip ".." to nothing and lose the step up. At
    // the root there is nothing to take away, so it stays at the root.
    if (name == u"..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    if (const std::size_t colon = name.find(u':'); colon != std::u16string::npos) name.resize(colon);
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    if (!name.empty()) kept.push_back(name);
  }
  std::u16string folder = rest.substr(0, 2) + u"\\";
  for (std::size_t i = 0; i < kept.size(); ++i) folder += (i ? u"\\" : u"") + kept[i];
  return folder;
}

}  // namespace kestrelvin
