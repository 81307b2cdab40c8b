// bench_floor_msgbox: the least a window program does to ask one question,
// the start-up floor. Shows one message box with the same buttons and icon
// as the uninstaller's first question, then ends.
//
// Built a second time as bench_msgbox_like, with the uninstaller's imports
// (shell32, comctl32, advapi32, gdi32), its common-controls start-up call
// and its manifest: the difference between the two is what loading those
// costs, apart from anything the uninstaller's own code does.
#include <windows.h>
#ifdef BENCH_LIKE_KESTRELVIN
#include <commctrl.h>
#include <shlobj.h>
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
#ifdef BENCH_LIKE_KESTRELVIN
  InitCommonControls();
  if (commandLine[0] == L'\x1') {  // never: only binds the imports
    wchar_t folder[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, folder);
    HKEY key;
    RegOpenKeyExW(HKEY_CURRENT_USER, folder, 0, KEY_READ, &key);
    DeleteObject(GetStockObject(DEFAULT_GUI_FONT));
  }
#else
  (void)commandLine;
#endif
  MessageBoxW(nullptr, L"Are you sure?", L"Floor", MB_OKCANCEL | MB_ICONQUESTION);
  return 0;
}
