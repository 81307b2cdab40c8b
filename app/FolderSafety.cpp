#include "app/FolderSafety.h"

namespace kestrelvin {

const std::vector<std::u16string> ProtectedFolderTails = {
    u"",
    u":\\",
    u":\\Windows\\",
    u":\\Archivos de programa\\",
    u":\\Program Files\\",
    u":\\Mis documentos\\",
    u":\\My documents\\",
};

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Windows compares file names without regard to case; ASCII and Latin-1
// letters cover every name the rules here look at.
char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// Upper case, backslashes only.
std::u16string Fold(const std::u16string& path) {
  std::u16string out;
  out.reserve(path.size());
  for (char16_t c : path) out.push_back(IsSeparator(c) ? u'\\' : FoldCase(c));
  return out;
}

// Folded, without a trailing separator.
std::u16string Normalize(const std::u16string& path) {
  std::u16string out = Fold(path);
  while (out.size() > 1 && out.back() == u'\\') out.pop_back();
  return out;
}

bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return Normalize(a) == Normalize(b);
}

// Splits on either separator; empty names are kept so that "a\\b" and a
// trailing separator show up as an empty name.
std::vector<std::u16string> SplitNames(const std::u16string& path) {
  std::vector<std::u16string> names(1);
  for (char16_t c : path) {
    if (IsSeparator(c))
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

bool HasProtectedTail(const std::u16string& path) {
  const std::u16string tail = path.size() > 1 ? path.substr(1) : u"";
  for (const std::u16string& candidate : ProtectedFolderTails)
    if (Fold(tail) == Fold(candidate)) return true;
  return false;
}

std::u16string InstallFolderFromSetting(const std::u16string& path) {
  if (path.empty() || !IsSeparator(path.back())) return path;
  if (path.size() == 3 && IsDrivePath(path)) return path;
  return path.substr(0, path.size() - 1);
}

std::u16string CutAtFirstNul(const std::u16string& text) {
  return text.substr(0, text.find(u'\0'));
}

std::u16string JoinGroupFolder(const std::u16string& programs,
                               const std::u16string& group) {
  std::u16string base = programs;
  while (!base.empty() && IsSeparator(base.back())) base.pop_back();
  return base + u"\\" + group;
}

bool IsDrivePath(const std::u16string& path) {
  return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == u':' &&
         IsSeparator(path[2]);
}

bool IsUncOrDevicePath(const std::u16string& path) {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

bool IsPlainDrivePath(const std::u16string& path) {
  return IsDrivePath(path) && AllOrdinary(SplitNames(path.substr(3)), 0);
}

bool IsPlainAbsolutePath(const std::u16string& path) {
  if (IsPlainDrivePath(path)) return true;
  // \\server\share\name…: the first two names after the leading pair are
  // the server and the share; "\\?\" and "\\.\" are not ordinary servers.
  if (!IsUncOrDevicePath(path)) return false;
  const std::vector<std::u16string> names = SplitNames(path.substr(2));
  return names.size() >= 3 && AllOrdinary(names, 0);
}

bool IsPlainRelativePath(const std::u16string& path) {
  return AllOrdinary(SplitNames(path), 0);
}

bool IsOrdinaryName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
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

bool IsStrictlyInside(const std::u16string& inner, const std::u16string& outer) {
  const std::u16string in = Normalize(inner);
  std::u16string out = Normalize(outer);
  if (out.empty()) return false;
  if (out.back() != u'\\') out.push_back(u'\\');
  return in.size() > out.size() && in.compare(0, out.size(), out) == 0;
}

bool IsOrContains(const std::u16string& folder, const std::u16string& other) {
  return EqualsIgnoringCase(folder, other) || IsStrictlyInside(other, folder);
}

namespace {

// Each folder as written and, where it differs, as resolved.
std::vector<std::u16string> WithResolved(PlatformServices& platform,
                                         const std::vector<std::u16string>& folders) {
  std::vector<std::u16string> out;
  for (const std::u16string& folder : folders) {
    if (folder.empty()) continue;
    out.push_back(folder);
    const std::u16string resolved = platform.ResolveFolder(folder);
    if (!resolved.empty() && !EqualsIgnoringCase(resolved, folder)) out.push_back(resolved);
  }
  return out;
}

}  // namespace

FolderGuard::FolderGuard(PlatformServices& platform)
    : platform_(platform),
      systemFolders_(WithResolved(platform, platform.SystemFolders())),
      systemTrees_(WithResolved(platform, platform.SystemTrees())) {}

bool FolderGuard::TouchesSystemFolder(const std::u16string& folder,
                                      const std::u16string& resolved) const {
  for (const std::u16string& candidate : {folder, resolved}) {
    for (const std::u16string& system : systemFolders_)
      if (IsOrContains(candidate, system)) return true;
    for (const std::u16string& tree : systemTrees_)
      if (IsOrContains(tree, candidate)) return true;
  }
  return false;
}

bool FolderGuard::IsSafeInstallFolder(const std::u16string& path,
                                      std::u16string* real) const {
  // The listed tails end in a separator; the same folder named without one
  // is just as protected.
  const std::u16string folder = InstallFolderFromSetting(path);
  if (HasProtectedTail(path) || HasProtectedTail(folder + u"\\")) return false;
  if (!IsPlainDrivePath(folder)) return false;
  // A folder that cannot be found has nothing to remove; its path may lead
  // through a link to where nothing of the product is.
  const std::u16string resolved = platform_.ResolveFolder(folder);
  if (resolved.empty() || TouchesSystemFolder(folder, resolved)) return false;
  if (real) *real = resolved;
  return true;
}

bool FolderGuard::IsSafeGroupFolder(const std::u16string& programs,
                                    const std::u16string& group,
                                    std::u16string* real) const {
  if (!IsPlainRelativePath(group)) return false;
  std::u16string base = programs;
  while (!base.empty() && IsSeparator(base.back())) base.pop_back();
  if (!IsPlainAbsolutePath(base)) return false;
  const std::u16string folder = JoinGroupFolder(base, group);
  const std::u16string resolvedFolder = platform_.ResolveFolder(folder);
  if (resolvedFolder.empty() || TouchesSystemFolder(folder, resolvedFolder)) return false;
  // Through a link on the way, the folder may really lie elsewhere.
  const std::u16string resolvedBase = platform_.ResolveFolder(base);
  if (resolvedBase.empty() || !IsStrictlyInside(resolvedFolder, resolvedBase)) return false;
  if (real) *real = resolvedFolder;
  return true;
}

bool FolderGuard::IsStillApproved(const std::u16string& approved,
                                  const std::u16string& opened, bool isLink) const {
  // A link swapped in above the folder since it was approved leads the open
  // somewhere else; the real path of what was opened tells.
  if (opened.empty()) return false;
  if (isLink) return !TouchesSystemFolder(opened, opened);
  return EqualsIgnoringCase(opened, approved);
}

}  // namespace kestrelvin
