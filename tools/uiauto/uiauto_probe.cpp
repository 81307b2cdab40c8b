// uiauto_probe.dll: loaded into a process under test by uiauto's message hook,
// it reads what only that process can read (the font of a control) and sends
// it back to uiauto in a WM_COPYDATA message.
#include <windows.h>

#include <cstdint>

namespace {

// Keep in step with uiauto.cpp.
struct ProbeFont {
  std::uintptr_t font;
  LOGFONTW logFont;
  BOOL valid;
};
const ULONG_PTR kProbeReply = 0x55494131;

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK UiautoProbeHook(int code, WPARAM wParam,
                                                                   LPARAM lParam) {
  static const UINT request = RegisterWindowMessageW(L"UiautoProbeFont");
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && call && call->message == request) {
    ProbeFont reply{};
    const auto font = reinterpret_cast<HFONT>(SendMessageW(call->hwnd, WM_GETFONT, 0, 0));
    reply.font = reinterpret_cast<std::uintptr_t>(font);
    reply.valid = font && GetObjectW(font, sizeof reply.logFont, &reply.logFont) != 0;
    COPYDATASTRUCT data{kProbeReply, sizeof reply, &reply};
    SendMessageW(reinterpret_cast<HWND>(call->wParam), WM_COPYDATA,
                 reinterpret_cast<WPARAM>(call->hwnd), reinterpret_cast<LPARAM>(&data));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
