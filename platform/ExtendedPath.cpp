#include "platform/ExtendedPath.h"

#include "platform/PathText.h"

namespace kestrelvin {

namespace {

// The longest path the wide file calls take without the "\\?\" prefix is
// MAX_PATH - 1 characters (the terminating NUL takes the last place).
constexpr std::size_t kMaxPath = 260;

// "\\server\share…" with either separator, but not a device path such as
// "\\?\…" or "\\.\…" (nor their forward-slash spellings).
bool IsUnc(const std::u16string& path) {
  if (path.size() < 3 || !IsPathSeparator(path[0]) || !IsPathSeparator(path[1]))
    return false;
  if (IsPathSeparator(path[2])) return false;
  const bool deviceMark = path[2] == u'?' || path[2] == u'.';
  if (deviceMark && (path.size() == 3 || IsPathSeparator(path[3]))) return false;
  return true;
}

std::u16string WithBackslashes(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
  return text;
}

}  // namespace

std::optional<std::u16string> ToWin32Path(const std::u16string& path) {
  if (path.find(u'\0') != std::u16string::npos) return std::nullopt;
  if (path.size() < kMaxPath) return path;
  // Extended ("\\?\…") and device ("\\.\…") paths, relative paths and
  // "X:name" forms are kept: none of them can be given the prefix.
  if (IsDrivePath(path)) return u"\\\\?\\" + WithBackslashes(path);
  if (IsUnc(path)) return u"\\\\?\\UNC\\" + WithBackslashes(path.substr(2));
  return path;
}

}  // namespace kestrelvin
