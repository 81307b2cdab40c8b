// The machine's own folders that the uninstaller must never remove.
#include <shlobj.h>

#include "platform/win/Win32Platform.h"

namespace kestrelvin {

std::vector<std::u16string> Win32Platform::SystemTrees() {
  wchar_t windows[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, windows)) ||
      !windows[0])
    return {};
  std::u16string folder = Utf16(windows);
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  return {folder};
}

}  // namespace kestrelvin
