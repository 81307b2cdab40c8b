// One form of FormSpec made real: a top-level window with its controls,
// laid out once from twips at the window's DPI.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/FormSpec.h"

namespace kestrelvin {

class Win32Form {
 public:
  Win32Form(HINSTANCE instance, const FormSpec& spec, FormEvents& events);
  ~Win32Form();
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  /// Creates the window and its controls, hidden, owned by `owner`.
  bool Create(HWND owner);

  /// Shows the window, centred, with the focus on the first tab stop.
  void Show();

  /// Sets a control's text; a label that sizes itself follows its text.
  void SetText(const std::string& controlName, const std::wstring& text);

  HWND Handle() const { return hwnd_; }

  /// The wait pointer over the window while true.
  static void SetWaiting(bool waiting);

 private:
  struct Control {
    const ControlSpec* spec;
    HWND hwnd;
    int id;
  };

  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id);
  LRESULT OnCtlColorStatic(HDC dc);
  void OnDrawItem(const DRAWITEMSTRUCT& item);
  BOOL OnSetCursor(WPARAM wParam, LPARAM lParam);

  int Px(int twips) const { return MulDiv(twips, dpi_, 1440); }
  HFONT FontFor(const FontSpec& font);
  void CreateControl(const ControlSpec& spec, int id);
  void FitToText(const Control& control);
  const Control* FindControl(const std::string& name) const;

  HINSTANCE instance_;
  const FormSpec& spec_;
  FormEvents& events_;
  HWND hwnd_ = nullptr;
  int dpi_ = 96;
  std::vector<Control> controls_;
  std::vector<HFONT> ownedFonts_;
  HBITMAP image_ = nullptr;
  HICON bigIcon_ = nullptr, smallIcon_ = nullptr;
};

}  // namespace kestrelvin
