// UserInterface on Win32: message boxes, the application title, the
// single-instance check, forms and the mouse pointer.
#include "platform/win/Win32Ui.h"
#include "platform/win/WideText.h"

#include <commctrl.h>

namespace kestrelvin {

namespace {
// One name per interactive session: a second copy started by the same user
// finds it taken.
const wchar_t kInstanceMutexName[] = L"Local\\Kestrelvin.QuintelMarrow.6.5.Uninstall";
}  // namespace

Win32Ui::Win32Ui(HINSTANCE instance) : instance_(instance) {
  InitCommonControls();
}

Win32Ui::~Win32Ui() {
  forms_.clear();
  unloaded_.clear();
  if (hiddenOwner_) DestroyWindow(hiddenOwner_);
  if (instanceMutex_) CloseHandle(instanceMutex_);
}

void Win32Ui::RunMessageLoop() {
  MSG msg;
  while (!forms_.empty() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    HWND dialog = forms_.begin()->second->Handle();
    if (!dialog || !IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Forms unloaded by their own events die only once those have returned.
    unloaded_.clear();
  }
}

int Win32Ui::ShowMessage(const std::u16string& text, int style) {
  // Modal to the loaded form, if any, so that it takes no input meanwhile.
  HWND owner = forms_.empty() ? nullptr : forms_.begin()->second->Handle();
  return MessageBoxW(owner, Wide(text).c_str(), title_.c_str(), static_cast<UINT>(style));
}

void Win32Ui::SetApplicationTitle(const std::u16string& title) {
  title_ = Wide(title);
  if (hiddenOwner_) SetWindowTextW(hiddenOwner_, title_.c_str());
}

bool Win32Ui::IsPreviousInstanceRunning() {
  if (instanceMutex_) return false;
  instanceMutex_ = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
  // Taken by a copy that runs with other rights counts as running too.
  return !instanceMutex_ || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool Win32Ui::LoadForm(const FormSpec& spec, FormEvents& events) {
  if (!hiddenOwner_)
    hiddenOwner_ = CreateWindowExW(0, L"Static", title_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, instance_, nullptr);
  auto form = std::make_unique<Win32Form>(instance_, spec, events);
  if (!form->Create(hiddenOwner_)) return false;
  // cppcheck-suppress variableScope ; taken before `form` moves into forms_
  Win32Form& loaded = *form;
  forms_[spec.name] = std::move(form);
  events.OnLoad();
  // The load event may have unloaded the form again.
  if (forms_.count(spec.name)) loaded.Show();
  return true;
}

void Win32Ui::SetControlText(const std::string& formName, const std::string& controlName,
                                   const std::u16string& text) {
  const auto form = forms_.find(formName);
  if (form != forms_.end()) form->second->SetText(controlName, Wide(text));
}

void Win32Ui::UnloadForm(const std::string& formName) {
  const auto form = forms_.find(formName);
  if (form == forms_.end()) return;
  ShowWindow(form->second->Handle(), SW_HIDE);
  unloaded_.push_back(std::move(form->second));
  forms_.erase(form);
  if (forms_.empty()) PostQuitMessage(0);
}

void Win32Ui::SetWaitPointer() { Win32Form::SetWaiting(true); }

void Win32Ui::SetDefaultPointer() { Win32Form::SetWaiting(false); }

}  // namespace kestrelvin
