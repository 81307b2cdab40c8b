// UserInterface on Win32: message boxes, the application title, the
// single-instance check, forms (Win32Form.cpp) and the mouse pointer.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/UserInterface.h"
#include "platform/win/Win32Form.h"

namespace kestrelvin {

class Win32Ui final : public UserInterface {
 public:
  explicit Win32Ui(HINSTANCE instance);
  ~Win32Ui() override;

  /// Pumps messages until no form is loaded.
  void RunMessageLoop();

  int ShowMessage(const std::u16string& text, int style) override;
  void SetApplicationTitle(const std::u16string& title) override;
  bool IsPreviousInstanceRunning() override;
  bool LoadForm(const FormSpec& spec, FormEvents& events) override;
  void SetControlText(const std::string& formName,
                      const std::string& controlName,
                      const std::u16string& text) override;
  void UnloadForm(const std::string& formName) override;
  void SetWaitPointer() override;
  void SetDefaultPointer() override;
  void SetExitCode(int code) override { exitCode_ = code; }
  int ExitCode() const { return exitCode_; }

 private:
  HINSTANCE instance_;
  std::wstring title_;
  HANDLE instanceMutex_ = nullptr;
  int exitCode_ = 0;
  HWND hiddenOwner_ = nullptr;
  std::map<std::string, std::unique_ptr<Win32Form>> forms_;
  std::vector<std::unique_ptr<Win32Form>> unloaded_;
};

}  // namespace kestrelvin
