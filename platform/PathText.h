// The pieces of a Windows path that both the path rules and the extended
// form look at.
#pragma once

#include <string>

namespace kestrelvin {

/// A backslash or a forward slash: Windows takes either between names.
inline bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

/// An ASCII letter, the only kind a drive is named with.
inline bool IsDriveLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

/// "X:\" or "X:/" at the start.
inline bool IsDrivePath(const std::u16string& path) {
  return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == u':' &&
         IsPathSeparator(path[2]);
}

}  // namespace kestrelvin
