// uiauto: finds, inspects and drives the windows of another process, for the
// end-to-end tests and the demo script.
//
// Every answer goes to stdout as one JSON object per line, in UTF-8.
// Handles are strings "0x..." and are taken back in that form (decimal works
// too). Exit status: 0 done, 1 not found / timed out / failed, 2 bad usage.
//
// Notes from running it under Wine:
//  - GDI objects (fonts) and icons belong to the process that made them, so
//    another process cannot read them by handle. `dump` therefore asks the
//    target process itself: it loads uiauto_probe.dll there through a
//    thread-specific message hook, and the probe hands the font back in a
//    WM_COPYDATA message (so uiauto and the target must both be 32-bit or
//    both 64-bit). The message-box icon is recognised by its pixels against
//    the system icons drawn here, read back from the screen.
//  - `key` posts to the control that has the focus, as typing would. Wine's
//    message loops handle that like real input: IsDialogMessage and
//    TranslateMessage turn it into dialog keys (Esc, Enter, Tab) and access
//    keys (Alt+letter arrives as WM_SYSKEYDOWN and becomes WM_SYSCHAR).
//  - `click` and `press-button` post BM_CLICK, so a modal box opened by the
//    click does not hold uiauto up.
//  - Without a window manager (Xvfb) Wine draws no captions, so screenshots
//    show the non-client area blank.
#include <windows.h>
#include <tlhelp32.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// ---- Output ---------------------------------------------------------------

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

std::string Quote(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : Utf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string HandleText(const void* handle) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "\"0x%llx\"",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
  return buffer;
}

// One JSON object, built field by field.
class Json {
 public:
  Json& Str(const char* key, const std::wstring& value) { return Raw(key, Quote(value)); }
  Json& Num(const char* key, long long value) { return Raw(key, std::to_string(value)); }
  Json& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
  Json& Handle(const char* key, const void* value) { return Raw(key, HandleText(value)); }
  Json& Raw(const char* key, const std::string& json) {
    if (!body_.empty()) body_ += ',';
    body_ += '"';
    body_ += key;
    body_ += "\":";
    body_ += json;
    return *this;
  }
  std::string Text() const { return "{" + body_ + "}"; }
  void Print() const {
    const std::string line = Text() + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
  }

 private:
  std::string body_;
};

int Fail(const char* what) {
  const std::string line = std::string("uiauto: ") + what + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()),
            &written, nullptr);
  return 1;
}

int Usage() {
  Fail(
      "usage:\n"
      "  wait-window (--pid PID | --exe NAME) [--class C] [--title T] [--not HWND]... "
      "[--timeout MS]\n"
      "  no-window --exe NAME [--except-pid PID]... [--ignore HWND]... --for MS "
      "[--until-exit]\n"
      "  dump HWND\n"
      "  list --exe NAME\n"
      "  click HWND\n"
      "  key HWND KEY [--alt]   to HWND's focused control; KEY: ESC, ENTER, TAB, SPACE, "
      "a letter or a number\n"
      "  messagebox --exe NAME [--timeout MS]\n"
      "  press-button HWND_DIALOG ID\n"
      "  wait-exit --pid PID [--timeout MS]\n"
      "  wait-gone --exe NAME [--timeout MS]\n"
      "  screenshot HWND FILE.bmp\n"
      "  hold-desktop   keeps the desktop open until ended");
  return 2;
}

// ---- Arguments --------------------------------------------------------------

struct Args {
  std::vector<std::wstring> positional;
  std::vector<std::pair<std::wstring, std::wstring>> options;  // "--alt" has "".

  bool Has(const wchar_t* name) const {
    for (const auto& option : options)
      if (option.first == name) return true;
    return false;
  }
  std::wstring Get(const wchar_t* name, const wchar_t* fallback = L"") const {
    for (const auto& option : options)
      if (option.first == name) return option.second;
    return fallback;
  }
  std::vector<std::wstring> All(const wchar_t* name) const {
    std::vector<std::wstring> values;
    for (const auto& option : options)
      if (option.first == name) values.push_back(option.second);
    return values;
  }
};

bool IsFlag(const std::wstring& name) { return name == L"--alt" || name == L"--until-exit"; }

bool ParseArgs(int argc, wchar_t** argv, Args& args) {
  for (int i = 2; i < argc; ++i) {
    const std::wstring word = argv[i];
    if (word.rfind(L"--", 0) != 0) {
      args.positional.push_back(word);
    } else if (IsFlag(word)) {
      args.options.emplace_back(word, L"");
    } else {
      if (i + 1 >= argc) return false;
      args.options.emplace_back(word, argv[++i]);
    }
  }
  return true;
}

unsigned long long Number(const std::wstring& text) { return wcstoull(text.c_str(), nullptr, 0); }

HWND ToHwnd(const std::wstring& text) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(Number(text)));
}

DWORD Timeout(const Args& args, DWORD fallback) {
  const std::wstring text = args.Get(L"--timeout");
  return text.empty() ? fallback : static_cast<DWORD>(Number(text));
}

// A limit of uiauto's own, `ms` times KESTRELVIN_UIAUTO_PATIENCE (1 unless
// set): a program run under emulation answers a message it has not handled
// before only once its code has been translated, seconds later on a busy
// machine.
DWORD Patient(DWORD ms) {
  static const DWORD factor = [] {
    wchar_t text[16] = L"";
    const DWORD length = GetEnvironmentVariableW(L"KESTRELVIN_UIAUTO_PATIENCE", text, 16);
    const unsigned long long value = length > 0 && length < 16 ? Number(text) : 1;
    return static_cast<DWORD>(value >= 1 && value <= 100 ? value : 1);
  }();
  return ms * factor;
}

// ---- Processes and windows --------------------------------------------------

std::wstring BaseName(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::vector<DWORD> ProcessesNamed(const std::wstring& exe) {
  std::vector<DWORD> pids;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return pids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(BaseName(entry.szExeFile).c_str(), BaseName(exe).c_str()) == 0)
      pids.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return pids;
}

bool Contains(const std::vector<DWORD>& list, DWORD value) {
  for (const DWORD item : list)
    if (item == value) return true;
  return false;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t buffer[256] = L"";
  GetClassNameW(hwnd, buffer, 256);
  return buffer;
}

// The text as the window itself answers WM_GETTEXT; across processes the
// system carries the string over.
std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, Patient(3000), &length)) {
    wchar_t buffer[1024] = L"";
    InternalGetWindowText(hwnd, buffer, 1024);
    return buffer;
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]),
                      SMTO_ABORTIFHUNG, Patient(3000), &copied);
  text.resize(copied);
  return text;
}

DWORD ProcessOf(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// Which top-level windows count.
struct WindowFilter {
  std::vector<DWORD> pids;         // Empty: any process.
  std::vector<DWORD> exceptPids;
  std::vector<HWND> ignore;
  std::wstring className, title;   // Empty: any.
  bool hasTitle = false;

  bool Matches(HWND hwnd) const {
    if (!IsWindowVisible(hwnd)) return false;
    const DWORD pid = ProcessOf(hwnd);
    if (!pids.empty() && !Contains(pids, pid)) return false;
    if (Contains(exceptPids, pid)) return false;
    for (const HWND other : ignore)
      if (other == hwnd) return false;
    if (!className.empty() && lstrcmpiW(ClassOf(hwnd).c_str(), className.c_str()) != 0)
      return false;
    if (hasTitle && TextOf(hwnd) != title) return false;
    return true;
  }
};

HWND FindWindowMatching(const WindowFilter& filter) {
  if (filter.pids.empty()) return nullptr;
  for (const HWND hwnd : TopLevelWindows())
    if (filter.Matches(hwnd)) return hwnd;
  return nullptr;
}

Json DescribeTopLevel(HWND hwnd) {
  Json json;
  json.Handle("hwnd", hwnd)
      .Num("pid", ProcessOf(hwnd))
      .Str("class", ClassOf(hwnd))
      .Str("title", TextOf(hwnd));
  return json;
}

// How often a wait looks again. Every look asks the Wine server for the
// process list or the windows, so a wait for a state looks ten times a
// second; watching that no window flashes up looks fifty times a second.
constexpr DWORD kWaitInterval = 100;
constexpr DWORD kWatchInterval = 20;

// Polls `found` every `interval` ms until it gives true or `timeout` ms
// have passed.
template <typename Probe>
bool WaitFor(DWORD timeout, Probe found, DWORD interval = kWaitInterval) {
  const ULONGLONG end = GetTickCount64() + timeout;
  for (;;) {
    if (found()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(interval);
  }
}

// ---- Screen capture -----------------------------------------------------------

// A 24-bit top-down picture.
struct Picture {
  int width = 0, height = 0;
  std::vector<BYTE> bgr;  // Rows of `Stride()` bytes.

  int Stride() const { return (width * 3 + 3) & ~3; }
  const BYTE* At(int x, int y) const { return &bgr[static_cast<size_t>(y * Stride() + x * 3)]; }
};

// Draws with `paint` into a fresh picture of the given size.
template <typename Paint>
Picture Render(int width, int height, Paint paint) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC memory = CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) {
    DeleteDC(memory);
    return Picture{};
  }
  const HGDIOBJ old = SelectObject(memory, bitmap);
  paint(memory);
  GdiFlush();
  const BYTE* first = static_cast<const BYTE*>(bits);
  picture.bgr.assign(first, first + static_cast<size_t>(picture.Stride()) * height);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return picture;
}

// What the screen shows inside `rect` (screen coordinates).
Picture CaptureScreen(const RECT& rect) {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return Picture{};
  const HDC screen = GetDC(nullptr);
  Picture picture = Render(width, height, [&](HDC memory) {
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
  });
  ReleaseDC(nullptr, screen);
  return picture;
}

bool WriteBmp(const std::wstring& file, const Picture& picture) {
  BITMAPFILEHEADER header{};
  BITMAPINFOHEADER info{};
  const DWORD imageSize = static_cast<DWORD>(picture.bgr.size());
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + imageSize;
  info.biSize = sizeof info;
  info.biWidth = picture.width;
  info.biHeight = picture.height;  // Bottom-up, as readers expect.
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = imageSize;
  std::vector<BYTE> data(reinterpret_cast<const BYTE*>(&header),
                         reinterpret_cast<const BYTE*>(&header) + sizeof header);
  data.insert(data.end(), reinterpret_cast<const BYTE*>(&info),
              reinterpret_cast<const BYTE*>(&info) + sizeof info);
  for (int y = picture.height - 1; y >= 0; --y)
    data.insert(data.end(), picture.At(0, y), picture.At(0, y) + picture.Stride());

  // A path from the Unix side names the file there.
  std::wstring path = file;
  if (!path.empty() && path[0] == L'/') {
    for (auto& c : path)
      if (c == L'/') c = L'\\';
    path = L"\\\\?\\unix" + path;
  }
  const HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(out, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(out);
  return ok && written == data.size();
}

// Mean difference per colour channel, 0..255.
double Difference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 255.0;
  double sum = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c) sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
  return sum / (3.0 * a.width * a.height);
}

// ---- Reading inside the target process -------------------------------------

// What uiauto_probe.dll sends back for one control (keep in step with it).
struct ProbeFont {
  std::uintptr_t font;  // WM_GETFONT; 0: the system font.
  LOGFONTW logFont;
  BOOL valid;
};
const ULONG_PTR kProbeReply = 0x55494131;  // COPYDATASTRUCT::dwData.

struct ProbeSession {
  HWND replyWindow = nullptr;
  HHOOK hook = nullptr;
  bool got = false;
  ProbeFont reply{};
};
ProbeSession* g_probe = nullptr;

LRESULT CALLBACK ReplyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA && g_probe) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->dwData == kProbeReply && data->cbData == sizeof(ProbeFont)) {
      g_probe->reply = *static_cast<const ProbeFont*>(data->lpData);
      g_probe->got = true;
      return TRUE;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Where the target process can load uiauto_probe.dll from: beside uiauto.exe.
// Under Wine, a program started from a Unix path that no drive maps gets a
// module name such as "unix\tmp\x.exe", which no process can load from; the
// DLL then goes through the temporary folder.
std::wstring ProbeDllPath() {
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dll = self;
  dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"uiauto_probe.dll";
  const bool absolute = dll.size() > 2 && (dll[1] == L':' || (dll[0] == L'\\' && dll[1] == L'\\'));
  if (absolute) return dll;
  wchar_t temp[MAX_PATH] = L"";
  GetTempPathW(MAX_PATH, temp);
  const std::wstring copy = std::wstring(temp) + L"uiauto_probe.dll";
  CopyFileW((L"\\\\?\\" + dll).c_str(), copy.c_str(), FALSE);
  return copy;
}

// Hooks the thread that owns `window`, so that the probe runs there.
bool StartProbe(HWND window, ProbeSession& session) {
  const std::wstring dll = ProbeDllPath();
  const HMODULE module = LoadLibraryW(dll.c_str());
  if (!module) return Fail("cannot load uiauto_probe.dll"), false;
  const auto hookProc = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(module, "UiautoProbeHook")));
  if (!hookProc) return Fail("uiauto_probe.dll has no UiautoProbeHook"), false;

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ReplyProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"UiautoReply";
  RegisterClassW(&windowClass);
  session.replyWindow = CreateWindowExW(0, L"UiautoReply", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, windowClass.hInstance, nullptr);
  session.hook =
      SetWindowsHookExW(WH_CALLWNDPROC, hookProc, module, GetWindowThreadProcessId(window, nullptr));
  g_probe = &session;
  return session.replyWindow && session.hook;
}

void StopProbe(ProbeSession& session) {
  if (session.hook) UnhookWindowsHookEx(session.hook);
  if (session.replyWindow) DestroyWindow(session.replyWindow);
  g_probe = nullptr;
}

// Asks the probe in the target for the font of `control`.
bool ProbeFontOf(ProbeSession& session, HWND control, ProbeFont& font) {
  static const UINT request = RegisterWindowMessageW(L"UiautoProbeFont");
  session.got = false;
  DWORD_PTR ignored = 0;
  // The target's thread runs the hook while handling this message and sends
  // its WM_COPYDATA back before answering; a sending thread takes incoming
  // sent messages while it waits, so the reply arrives here.
  if (!SendMessageTimeoutW(control, request, reinterpret_cast<WPARAM>(session.replyWindow), 0,
                           SMTO_NORMAL, Patient(5000), &ignored))
    return false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  if (!session.got) return false;
  font = session.reply;
  return true;
}

std::string FontJson(ProbeSession* session, HWND control) {
  ProbeFont font{};
  if (!session || !ProbeFontOf(*session, control, font)) return "null";
  Json json;
  json.Handle("handle", reinterpret_cast<void*>(font.font));
  if (font.valid) {
    json.Str("face", font.logFont.lfFaceName)
        .Num("height", font.logFont.lfHeight)
        .Num("weight", font.logFont.lfWeight)
        .Num("charset", font.logFont.lfCharSet)
        .Bool("italic", font.logFont.lfItalic != 0);
  }
  return json.Text();
}

// ---- Commands -----------------------------------------------------------------

int WaitWindow(const Args& args) {
  WindowFilter filter;
  const std::wstring exe = args.Get(L"--exe");
  const std::wstring pid = args.Get(L"--pid");
  if (exe.empty() == pid.empty()) return Usage();
  filter.className = args.Get(L"--class");
  filter.hasTitle = args.Has(L"--title");
  filter.title = args.Get(L"--title");
  for (const auto& hwnd : args.All(L"--not")) filter.ignore.push_back(ToHwnd(hwnd));
  HWND found = nullptr;
  const bool ok = WaitFor(Timeout(args, 30000), [&] {
    filter.pids = pid.empty() ? ProcessesNamed(exe) : std::vector<DWORD>{static_cast<DWORD>(Number(pid))};
    found = FindWindowMatching(filter);
    return found != nullptr;
  });
  if (!ok) return Fail("no such window before the timeout");
  DescribeTopLevel(found).Print();
  return 0;
}

// Watches for --for ms that no visible window of the process shows (besides
// --ignore'd ones and those of --except-pid processes). Says "watching" once
// it has looked the first time, so that a caller can act only then. With
// --until-exit it stops early, once such a process has been seen and is gone.
int NoWindow(const Args& args) {
  const std::wstring exe = args.Get(L"--exe");
  const std::wstring forText = args.Get(L"--for");
  if (exe.empty() || forText.empty()) return Usage();
  WindowFilter filter;
  for (const auto& pid : args.All(L"--except-pid")) filter.exceptPids.push_back(static_cast<DWORD>(Number(pid)));
  for (const auto& hwnd : args.All(L"--ignore")) filter.ignore.push_back(ToHwnd(hwnd));
  const bool untilExit = args.Has(L"--until-exit");
  bool seen = false, exited = false, first = true;
  HWND shown = nullptr;
  WaitFor(static_cast<DWORD>(Number(forText)), [&] {
    filter.pids.clear();
    for (const DWORD pid : ProcessesNamed(exe))
      if (!Contains(filter.exceptPids, pid)) filter.pids.push_back(pid);
    exited = seen && filter.pids.empty();
    seen = seen || !filter.pids.empty();
    shown = FindWindowMatching(filter);
    if (first) Json().Bool("watching", true).Bool("running", seen).Print();
    first = false;
    return shown != nullptr || (untilExit && exited);
  }, kWatchInterval);
  if (shown) {
    DescribeTopLevel(shown).Raw("event", "\"shown\"").Print();
    return 1;
  }
  Json().Bool("seen", seen).Bool("exited", exited).Print();
  return 0;
}

int List(const Args& args) {
  const std::wstring exe = args.Get(L"--exe");
  if (exe.empty()) return Usage();
  const std::vector<DWORD> pids = ProcessesNamed(exe);
  for (const HWND hwnd : TopLevelWindows()) {
    if (!Contains(pids, ProcessOf(hwnd))) continue;
    const HWND owner = GetWindow(hwnd, GW_OWNER);
    DescribeTopLevel(hwnd)
        .Bool("visible", IsWindowVisible(hwnd) != FALSE)
        .Handle("owner", owner)
        .Print();
  }
  return 0;
}

std::string RectJson(const RECT& rect) {
  Json json;
  json.Num("x", rect.left)
      .Num("y", rect.top)
      .Num("w", rect.right - rect.left)
      .Num("h", rect.bottom - rect.top);
  return json.Text();
}

void DumpChildren(HWND parent, ProbeSession* session) {
  int order = 0;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    Json()
        .Raw("type", "\"child\"")
        .Handle("hwnd", child)
        .Handle("parent", parent)
        .Num("order", order++)
        .Num("id", GetDlgCtrlID(child))
        .Str("class", ClassOf(child))
        .Str("text", TextOf(child))
        .Num("style", static_cast<DWORD>(style))
        .Num("exstyle", static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE)))
        .Bool("visible", IsWindowVisible(child) != FALSE)
        .Bool("enabled", IsWindowEnabled(child) != FALSE)
        .Bool("tabstop", (style & WS_TABSTOP) != 0)
        .Raw("rect", RectJson(rect))
        .Raw("font", FontJson(session, child))
        .Print();
    DumpChildren(child, session);
  }
}

int Dump(const Args& args) {
  if (args.positional.size() != 1) return Usage();
  const HWND hwnd = ToHwnd(args.positional[0]);
  if (!IsWindow(hwnd)) return Fail("no such window");
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(hwnd, &pid);
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  const HWND owner = GetWindow(hwnd, GW_OWNER);
  Json()
      .Raw("type", "\"window\"")
      .Handle("hwnd", hwnd)
      .Num("pid", pid)
      .Str("class", ClassOf(hwnd))
      .Str("text", TextOf(hwnd))
      .Num("style", static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)))
      .Num("exstyle", static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)))
      .Bool("visible", IsWindowVisible(hwnd) != FALSE)
      .Handle("owner", owner)
      .Bool("owner_visible", owner && IsWindowVisible(owner))
      .Raw("rect", RectJson(window))
      .Raw("client", RectJson(client))
      .Num("screen_w", GetSystemMetrics(SM_CXSCREEN))
      .Num("screen_h", GetSystemMetrics(SM_CYSCREEN))
      .Print();

  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (GetGUIThreadInfo(thread, &gui)) {
    Json()
        .Raw("type", "\"focus\"")
        .Handle("focus", gui.hwndFocus)
        .Handle("active", gui.hwndActive)
        .Str("focus_text", gui.hwndFocus ? TextOf(gui.hwndFocus) : L"")
        .Print();
  } else {
    Json().Raw("type", "\"focus\"").Raw("focus", "null").Raw("active", "null").Print();
  }

  ProbeSession session;
  const bool probing = StartProbe(hwnd, session);
  if (!probing) Fail("uiauto_probe.dll not loaded: fonts are not read");
  DumpChildren(hwnd, probing ? &session : nullptr);
  StopProbe(session);
  return 0;
}

int Click(const Args& args) {
  if (args.positional.size() != 1) return Usage();
  const HWND hwnd = ToHwnd(args.positional[0]);
  if (!IsWindow(hwnd)) return Fail("no such window");
  return PostMessageW(hwnd, BM_CLICK, 0, 0) ? 0 : Fail("could not post BM_CLICK");
}

UINT VirtualKey(const std::wstring& name) {
  static const struct {
    const wchar_t* name;
    UINT key;
  } kNames[] = {{L"ESC", VK_ESCAPE},    {L"ESCAPE", VK_ESCAPE}, {L"ENTER", VK_RETURN},
                {L"RETURN", VK_RETURN}, {L"TAB", VK_TAB},       {L"SPACE", VK_SPACE},
                {L"LEFT", VK_LEFT},     {L"RIGHT", VK_RIGHT},   {L"UP", VK_UP},
                {L"DOWN", VK_DOWN},     {L"F4", VK_F4}};
  for (const auto& entry : kNames)
    if (lstrcmpiW(name.c_str(), entry.name) == 0) return entry.key;
  if (name.size() == 1 && iswalnum(name[0])) return towupper(name[0]);
  return static_cast<UINT>(Number(name));
}

// Posts the key to where typing would send it: the window with the keyboard
// focus in HWND's thread when that is HWND or inside it, else HWND itself.
int Key(const Args& args) {
  if (args.positional.size() != 2) return Usage();
  HWND hwnd = ToHwnd(args.positional[0]);
  const UINT key = VirtualKey(args.positional[1]);
  if (!IsWindow(hwnd)) return Fail("no such window");
  if (key == 0) return Usage();
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &gui) && gui.hwndFocus &&
      (gui.hwndFocus == hwnd || IsChild(hwnd, gui.hwndFocus)))
    hwnd = gui.hwndFocus;
  const bool alt = args.Has(L"--alt");
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  const LPARAM context = alt ? (1 << 29) : 0;
  const LPARAM down = 1 | scan | context;
  const LPARAM up = down | (1 << 30) | static_cast<LPARAM>(0x80000000u);
  const bool ok = PostMessageW(hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, down) &&
                  PostMessageW(hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, key, up);
  if (!ok) return Fail("could not post the key");
  Json().Handle("sent_to", hwnd).Print();
  return 0;
}

// The system icons a message box can show, by name.
struct SystemIcon {
  const char* name;
  LPCWSTR id;
};
const SystemIcon kSystemIcons[] = {{"question", IDI_QUESTION},
                                   {"exclamation", IDI_EXCLAMATION},
                                   {"information", IDI_INFORMATION},
                                   {"error", IDI_HAND}};

// Names the system icon `control` shows, comparing what the screen shows with
// each system icon drawn the same size on the same background.
std::string IdentifyIcon(HWND control, DWORD timeout) {
  if (!control) return "\"none\"";
  std::string best = "\"unknown\"";
  WaitFor(timeout, [&] {
    RECT rect;
    GetWindowRect(control, &rect);
    const Picture shown = CaptureScreen(rect);
    if (shown.width == 0) return false;
    const BYTE* corner = shown.At(0, 0);
    const COLORREF background = RGB(corner[2], corner[1], corner[0]);
    double bestDifference = 255.0, secondDifference = 255.0;
    const char* bestName = nullptr;
    for (const auto& icon : kSystemIcons) {
      const Picture drawn = Render(shown.width, shown.height, [&](HDC dc) {
        const HBRUSH brush = CreateSolidBrush(background);
        const RECT all{0, 0, shown.width, shown.height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        DrawIconEx(dc, 0, 0, LoadIconW(nullptr, icon.id), shown.width, shown.height, 0, nullptr,
                   DI_NORMAL);
      });
      const double difference = Difference(shown, drawn);
      if (difference < bestDifference) {
        secondDifference = bestDifference;
        bestDifference = difference;
        bestName = icon.name;
      } else if (difference < secondDifference) {
        secondDifference = difference;
      }
    }
    // Taken only when clearly the one: near-identical and far from the rest
    // (a box not yet painted matches nothing).
    if (bestName && bestDifference < 4.0 && secondDifference > 4 * bestDifference + 4.0) {
      best = std::string("\"") + bestName + "\"";
      return true;
    }
    return false;
  });
  return best;
}

bool IsMessageBox(HWND hwnd) {
  return ClassOf(hwnd) == L"#32770" && GetDlgItem(hwnd, 0xFFFF) != nullptr;
}

int MessageBoxCommand(const Args& args) {
  const std::wstring exe = args.Get(L"--exe");
  if (exe.empty()) return Usage();
  HWND box = nullptr;
  const bool found = WaitFor(Timeout(args, 30000), [&] {
    const std::vector<DWORD> pids = ProcessesNamed(exe);
    for (const HWND hwnd : TopLevelWindows())
      if (Contains(pids, ProcessOf(hwnd)) && IsWindowVisible(hwnd) && IsMessageBox(hwnd)) {
        box = hwnd;
        return true;
      }
    return false;
  });
  if (!found) return Fail("no message box before the timeout");

  std::string buttons = "[";
  HWND iconControl = nullptr;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring className = ClassOf(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (lstrcmpiW(className.c_str(), L"Button") == 0 && IsWindowVisible(child)) {
      if (buttons.size() > 1) buttons += ',';
      buttons += Json()
                     .Num("id", GetDlgCtrlID(child))
                     .Str("text", TextOf(child))
                     .Handle("hwnd", child)
                     .Bool("default", (style & 0xF) == BS_DEFPUSHBUTTON)
                     .Text();
    } else if (lstrcmpiW(className.c_str(), L"Static") == 0 &&
               (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child)) {
      iconControl = child;
    }
  }
  buttons += ']';

  // A box's icon control always holds an icon: no answer is a program slow
  // to answer (or seen as hung while it is), and is asked again.
  DWORD_PTR iconHandle = 0;
  if (iconControl)
    WaitFor(Patient(3000), [&] {
      return SendMessageTimeoutW(iconControl, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, Patient(3000),
                                 &iconHandle) && iconHandle;
    });
  DescribeTopLevel(box)
      .Str("text", TextOf(GetDlgItem(box, 0xFFFF)))
      .Raw("buttons", buttons)
      .Raw("icon", IdentifyIcon(iconHandle ? iconControl : nullptr, Patient(5000)))
      .Handle("owner", GetWindow(box, GW_OWNER))
      .Print();
  return 0;
}

int PressButton(const Args& args) {
  if (args.positional.size() != 2) return Usage();
  const HWND dialog = ToHwnd(args.positional[0]);
  const int id = static_cast<int>(Number(args.positional[1]));
  // A box just found may still be laying out its buttons.
  HWND button = nullptr;
  WaitFor(Patient(5000), [&] { return IsWindow(dialog) && (button = GetDlgItem(dialog, id)) != nullptr; });
  if (!button) return Fail("no button with that id");
  return PostMessageW(button, BM_CLICK, 0, 0) ? 0 : Fail("could not post BM_CLICK");
}

int WaitExit(const Args& args) {
  const std::wstring pidText = args.Get(L"--pid");
  if (pidText.empty()) return Usage();
  const DWORD pid = static_cast<DWORD>(Number(pidText));
  const HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) {
    Json().Num("pid", pid).Raw("exit_code", "null").Print();  // Already gone.
    return 0;
  }
  const DWORD wait = WaitForSingleObject(process, Timeout(args, 30000));
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (wait != WAIT_OBJECT_0) return Fail("the process still runs");
  Json().Num("pid", pid).Num("exit_code", code).Print();
  return 0;
}

int WaitGone(const Args& args) {
  const std::wstring exe = args.Get(L"--exe");
  if (exe.empty()) return Usage();
  if (!WaitFor(Timeout(args, 30000), [&] { return ProcessesNamed(exe).empty(); }))
    return Fail("the process still runs");
  Json().Bool("gone", true).Print();
  return 0;
}

int Screenshot(const Args& args) {
  if (args.positional.size() != 2) return Usage();
  const HWND hwnd = ToHwnd(args.positional[0]);
  if (!IsWindow(hwnd)) return Fail("no such window");
  RECT rect;
  GetWindowRect(hwnd, &rect);
  const Picture picture = CaptureScreen(rect);
  if (picture.width == 0 || !WriteBmp(args.positional[1], picture))
    return Fail("could not write the picture");
  Json().Str("file", args.positional[1]).Num("w", picture.width).Num("h", picture.height).Print();
  return 0;
}

// Wine closes the desktop a moment after the last program on it ends, and
// the next one to touch a window starts it again: a whole explorer.exe each
// time, several times the cost of the short uiauto run that needed it.
// Being on the desktop, and never ending by itself, keeps it open. Says so
// once the desktop is there.
int HoldDesktop(const Args&) {
  const HWND desktop = GetDesktopWindow();
  if (!desktop) return Fail("no desktop");
  Json().Handle("desktop", desktop).Print();
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  Args args;
  if (!argv || argc < 2 || !ParseArgs(argc, argv, args)) return Usage();
  const std::wstring command = argv[1];
  static const struct {
    const wchar_t* name;
    int (*run)(const Args&);
  } kCommands[] = {
      {L"wait-window", WaitWindow}, {L"no-window", NoWindow},
      {L"dump", Dump},              {L"list", List},
      {L"click", Click},            {L"key", Key},
      {L"messagebox", MessageBoxCommand},
      {L"press-button", PressButton},
      {L"wait-exit", WaitExit},     {L"wait-gone", WaitGone},
      {L"screenshot", Screenshot},  {L"hold-desktop", HoldDesktop},
  };
  for (const auto& entry : kCommands)
    if (command == entry.name) return entry.run(args);
  return Usage();
}
