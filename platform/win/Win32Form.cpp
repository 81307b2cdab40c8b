/*
 * Builds a native window and its child controls from a form description, and reports button
 * presses back through the caller's event object. Create comes first: it makes the window, learns
 * its DPI, converts every size with that DPI, then makes the controls; SetText and Show work on
 * what it built. Messages reach the object through a pointer stored in the window itself, put
 * there while the window is being created. The wait state is shared by all forms, while fonts,
 * icons and the picture belong to one form and go with it.
 */
#include "platform/win/Win32Form.h"

#include <algorithm>

#include "platform/win/WideText.h"

namespace kestrelvin {

namespace {

const wchar_t kFormClass[] = L"KestrelvinForm";
// Starts well above IDOK (1) and IDCANCEL (2), which the dialog manager sends for Enter and Esc,
// so an ordinary control is not mistaken for either.
constexpr int kFirstControlId = 100;
bool g_waiting = false;


// The DPI the window is laid out at: GetDpiForWindow where Windows has it,
// the screen's logical DPI otherwise.
int DpiOf(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up at run time because a direct import would keep the program from loading on a Windows
  // whose user32.dll lacks the function.
  const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow) {
    const UINT dpi = getDpiForWindow(hwnd);
    if (dpi) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

bool RegisterFormClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  // A second form finds the class already there; registering the same name again would fail. The
  // structure is cleared afterwards because the lookup had it as its output buffer.
  if (GetClassInfoExW(instance, kFormClass, &wc)) return true;
  wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kFormClass;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

// Both references are kept, not copied, and each control later points into the spec's control
// list, so the spec and the event object must outlive the form and that list must not change.
Win32Form::Win32Form(HINSTANCE instance, const FormSpec& spec, FormEvents& events)
    : instance_(instance), spec_(spec), events_(events) {}

Win32Form::~Win32Form() {
  // The window goes first, taking its child controls with it, so that nothing still uses the
  // fonts, bitmap and icons deleted below.
  if (hwnd_) DestroyWindow(hwnd_);
  for (HFONT font : ownedFonts_) DeleteObject(font);
  if (image_) DeleteObject(image_);
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

void Win32Form::SetWaiting(bool waiting) {
  g_waiting = waiting;
  // Sets the pointer at once; otherwise it would change only with the next WM_SETCURSOR, usually
  // when the mouse moves.
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(waiting ? IDC_WAIT : IDC_ARROW)));
}

bool Win32Form::Create(HWND owner) {
  if (!RegisterFormClass(instance_, WndProc)) return false;
  // A fixed dialog frame without a caption: no title bar, no control box.
  // Owned by a hidden window, so it stays out of the taskbar.
  DWORD style = WS_POPUP | WS_CLIPCHILDREN;
  DWORD exStyle = WS_EX_CONTROLPARENT;
  if (spec_.fixedDialogBorder) style |= WS_DLGFRAME, exStyle |= WS_EX_DLGMODALFRAME;
  if (spec_.titleBar) style |= WS_CAPTION | WS_SYSMENU;
  if (spec_.showInTaskbar) exStyle |= WS_EX_APPWINDOW;
  // Created with no size, since the DPI can be asked only of an existing window. Passing `this`
  // lets WndProc tie the window to the object.
  hwnd_ = CreateWindowExW(exStyle, kFormClass, L"", style, 0, 0, 0, 0, owner, nullptr,
                          instance_, this);
  if (!hwnd_) return false;
  dpi_ = DpiOf(hwnd_);

  // The spec gives the client area in twips, 1440 to the inch: 7200 twips become 480 pixels at 96
  // DPI and 720 at 144. The frame is then added around it.
  RECT frame = {0, 0, Px(spec_.clientWidth), Px(spec_.clientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  if (spec_.iconResource) {
    const auto icon = MAKEINTRESOURCEW(spec_.iconResource);
    // Loaded without LR_SHARED, so the form owns both icons and the destructor destroys them; the
    // window merely borrows them.
    bigIcon_ = static_cast<HICON>(LoadImageW(instance_, icon, IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance_, icon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  }

  // Controls are made in tab order, which is also the order the dialog
  // manager tabs through; controls outside the tab order come last.
  std::vector<const ControlSpec*> ordered;
  for (const ControlSpec& control : spec_.controls) ordered.push_back(&control);
  std::stable_sort(ordered.begin(), ordered.end(), [](const ControlSpec* a, const ControlSpec* b) {
    // As unsigned, a negative index becomes a huge number and sorts last: 2, -1, 0 end up as 0, 2,
    // -1. The stable sort keeps the spec's order among equal indexes.
    const unsigned ka = static_cast<unsigned>(a->tabIndex), kb = static_cast<unsigned>(b->tabIndex);
    return ka < kb;
  });
  int nextId = kFirstControlId;
  // The cancel control uses up no number: with it second of three, the ids are 100, IDCANCEL, 101.
  for (const ControlSpec* control : ordered)
    CreateControl(*control, control->isCancel ? IDCANCEL : nextId++);
  return true;
}

HFONT Win32Form::FontFor(const FontSpec& font) {
  if (font.face.empty()) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTW lf = {};
  // Negative asks for character height rather than cell height. Sizes are in hundredths of a
  // point, 7200 to the inch: 825 at 96 DPI gives -11.
  lf.lfHeight = -MulDiv(font.sizeCentiPoints, dpi_, 7200);
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = font.symbolCharset ? SYMBOL_CHARSET : DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  lstrcpynW(lf.lfFaceName, Wide(font.face).c_str(), LF_FACESIZE);
  HFONT made = CreateFontIndirectW(&lf);
  if (!made) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // Only fonts created here are recorded for deletion; the stock font returned on the other paths
  // belongs to the system.
  ownedFonts_.push_back(made);
  return made;
}

void Win32Form::CreateControl(const ControlSpec& spec, int id) {
  const wchar_t* className = L"Static";
  DWORD style = WS_CHILD | WS_VISIBLE;
  switch (spec.kind) {
    case ControlKind::PushButton:
      className = L"Button";
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      break;
    case ControlKind::Label:
      // SS_NOPREFIX shows an ampersand as it stands instead of underlining the next letter.
      // FitToText measures with DT_NOPREFIX to match.
      style |= SS_NOPREFIX | (spec.wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
      break;
    case ControlKind::Image:
      // Makes the control ask its parent to paint it through WM_DRAWITEM, which ends in
      // OnDrawItem.
      style |= SS_OWNERDRAW;
      break;
  }
  if (spec.border) style |= WS_BORDER;
  HWND hwnd = CreateWindowExW(0, className, Wide(spec.text).c_str(), style, Px(spec.left),
                              Px(spec.top), Px(spec.width), Px(spec.height), hwnd_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  if (!hwnd) return;
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(spec.font)), FALSE);
  // A form holds one picture: the first that loads is kept, and OnDrawItem paints it in each image
  // control.
  if (spec.imageResource && !image_)
    image_ = static_cast<HBITMAP>(LoadImageW(instance_, MAKEINTRESOURCEW(spec.imageResource),
                                             IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  controls_.push_back({&spec, hwnd, id});
  // An empty label keeps the size from the spec until SetText gives it text.
  if (spec.autoSize && !spec.text.empty()) FitToText(controls_.back());
}

const Win32Form::Control* Win32Form::FindControl(const std::string& name) const {
  for (const Control& control : controls_)
    if (control.spec->name == name) return &control;
  return nullptr;
}

void Win32Form::SetText(const std::string& controlName, const std::wstring& text) {
  const Control* control = FindControl(controlName);
  if (!control) return;
  SetWindowTextW(control->hwnd, text.c_str());
  if (control->spec->autoSize) FitToText(*control);
}

// A one-line label takes the size of its text; a wrapping one keeps its
// width and takes the height of the wrapped text.
void Win32Form::FitToText(const Control& control) {
  const int length = GetWindowTextLengthW(control.hwnd);
  // One extra character leaves room for the terminating NUL that GetWindowTextW writes; the resize
  // below drops it again.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(control.hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));

  HDC dc = GetDC(control.hwnd);
  // A fresh DC carries the system font, so the control's own must be selected or the measured size
  // would be wrong.
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control.hwnd, WM_GETFONT, 0, 0)));
  RECT box = {0, 0, Px(control.spec->width), 0};
  UINT format = DT_CALCRECT | DT_NOPREFIX | DT_LEFT;
  format |= control.spec->wordWrap ? DT_WORDBREAK : DT_SINGLELINE;
  DrawTextW(dc, text.c_str(), length, &box, format);
  SelectObject(dc, old);
  ReleaseDC(control.hwnd, dc);

  // DT_CALCRECT may change the box's width even when wrapping, so a wrapping label takes its width
  // from the spec and only its height from the measurement.
  const int width = control.spec->wordWrap ? Px(control.spec->width) : box.right - box.left;
  SetWindowPos(control.hwnd, nullptr, 0, 0, width, box.bottom - box.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::Show() {
  RECT frame;
  GetWindowRect(hwnd_, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  if (spec_.centred)
    SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  // The list is in tab order, so the first tab stop found is the button with the lowest index.
  for (const Control& control : controls_) {
    if (GetWindowLongW(control.hwnd, GWL_STYLE) & WS_TABSTOP) {
      SetFocus(control.hwnd);
      break;
    }
  }
  UpdateWindow(hwnd_);
}

LRESULT CALLBACK Win32Form::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* created = static_cast<Win32Form*>(create->lpCreateParams);
    created->hwnd_ = hwnd;  // Messages arrive before CreateWindowExW returns.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  // Messages that come before WM_NCCREATE find no pointer yet and get the default handling.
  auto* form = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!form) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // This is the last message a window gets. Clearing both links keeps the destructor from
    // destroying the window again and later calls from reaching the form through it.
    form->hwnd_ = nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return form->HandleMessage(message, wParam, lParam);
}

LRESULT Win32Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return 0;
    case WM_CTLCOLORSTATIC:
      return OnCtlColorStatic(reinterpret_cast<HDC>(wParam));
    case WM_DRAWITEM:
      OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_SETCURSOR:
      if (OnSetCursor(wParam, lParam)) return TRUE;
      break;
    case WM_CLOSE:
      // No control box: only the form's own buttons close it.
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Button clicks, Esc (IDCANCEL: the Cancel button has that id) and Enter,
// which the dialog manager sends as IDOK: with no default button, Enter
// presses the button that has the focus.
void Win32Form::OnCommand(int id) {
  if (id == IDOK) {
    const HWND focus = GetFocus();
    for (const Control& control : controls_)
      if (control.hwnd == focus && control.spec->kind == ControlKind::PushButton)
        events_.OnClick(control.spec->name);
    return;
  }
  for (const Control& control : controls_) {
    if (control.id == id && control.spec->kind == ControlKind::PushButton) {
      events_.OnClick(control.spec->name);
      return;
    }
  }
}

// Labels draw their text on the form's own background.
LRESULT Win32Form::OnCtlColorStatic(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  // A system brush, owned by Windows: it must not be deleted.
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

// The picture at its natural size in the image's top-left corner.
void Win32Form::OnDrawItem(const DRAWITEMSTRUCT& item) {
  // Clears the whole control first, as the picture may be smaller than it or may not have loaded.
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  if (!image_) return;
  BITMAP info = {};
  GetObjectW(image_, sizeof info, &info);
  HDC memory = CreateCompatibleDC(item.hDC);
  const HGDIOBJ old = SelectObject(memory, image_);
  BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, info.bmWidth, info.bmHeight, memory, 0, 0,
         SRCCOPY);
  // The bitmap must leave the memory DC before that DC goes, since a bitmap still selected into a
  // DC cannot be deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
}

BOOL Win32Form::OnSetCursor(WPARAM, LPARAM lParam) {
  // Outside the client area, or when not waiting, FALSE leaves the pointer to the default
  // handling, which keeps the usual shapes over the frame.
  if (!g_waiting || LOWORD(lParam) != HTCLIENT) return FALSE;
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  return TRUE;
}

}  // namespace kestrelvin
