// Paths as the wide Win32 file calls take them.
#pragma once

#include <optional>
#include <string>

namespace kestrelvin {

/// `path` in the form to hand to a wide Win32 file call: a path of MAX_PATH
/// (260) characters or more becomes an extended-length path ("\\?\C:\…" or
/// "\\?\UNC\server\share\…", forward slashes made backslashes); shorter
/// paths and paths already in that form are kept as they are. Empty when the
/// path holds a character of code 0, which no file may be asked about.
std::optional<std::u16string> ToWin32Path(const std::u16string& path);

}  // namespace kestrelvin
