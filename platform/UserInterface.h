// The program's window and its message boxes.
#pragma once

#include <string>

#include "platform/FormSpec.h"

namespace kestrelvin {

/// Message-box styles and results, as Windows numbers them.
namespace mb {
constexpr int kOk = 0;
constexpr int kOkCancel = 1;
constexpr int kIconQuestion = 32;
constexpr int kIconExclamation = 48;
constexpr int kIconInformation = 64;
constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;
}  // namespace mb

/// Message boxes, the program's one window and its pointer.
class UserInterface {
 public:
  virtual ~UserInterface() = default;

  /// Shows a modal message box titled with the current application title and
  /// returns the button pressed (1 OK, 2 Cancel; Esc on OK/Cancel gives 2).
  /// Returns 0 when the box could not be shown.
  virtual int ShowMessage(const std::u16string& text, int style) = 0;

  /// Sets the title that every later message box carries.
  virtual void SetApplicationTitle(const std::u16string& title) = 0;

  /// True when another copy of this program is already running.
  virtual bool IsPreviousInstanceRunning() = 0;

  /// Creates the window described by `spec`, raises `events.OnLoad`, then
  /// shows it (centred, focus on the first tab stop) without waiting. The
  /// window stays loaded until UnloadForm. Returns false if it could not be
  /// created; no window is left behind then.
  virtual bool LoadForm(const FormSpec& spec, FormEvents& events) = 0;

  /// Sets the text of one control of a loaded form; labels that size
  /// themselves to their text are resized here.
  virtual void SetControlText(const std::string& formName,
                              const std::string& controlName,
                              const std::u16string& text) = 0;

  /// Closes and destroys a loaded form. When no form remains loaded, the
  /// program ends once the current event has returned.
  virtual void UnloadForm(const std::string& formName) = 0;

  /// Shows the wait (hourglass) pointer while the mouse is over a loaded
  /// form of this program, until SetDefaultPointer; over message boxes and
  /// other programs' windows the pointer stays as they set it.
  virtual void SetWaitPointer() = 0;

  /// Shows the system's default pointer over the loaded forms again.
  virtual void SetDefaultPointer() = 0;

  /// The code the program ends with (0 until set), for whatever started it.
  virtual void SetExitCode(int code) = 0;
};

}  // namespace kestrelvin
