// Text conversion of Win32Platform: the system's ANSI code page, and
// environment references in registry values.
#include <vector>

#include "platform/win/Win32Platform.h"

namespace kestrelvin {

std::string Win32Platform::ToAnsi(const std::u16string& text) {
  if (text.empty()) return "";
  const std::wstring wide = Wide(text);
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(),
                                         static_cast<int>(wide.size()), nullptr,
                                         0, nullptr, nullptr);
  if (length <= 0) return "";
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                      &out[0], length, nullptr, nullptr);
  return out;
}

std::u16string Win32Platform::FromAnsi(const std::string& text) {
  if (text.empty()) return u"";
  const int length = MultiByteToWideChar(
      CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return u"";
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                      &out[0], length);
  return Utf16(out);
}

std::u16string Win32Platform::ExpandEnvironmentText(const std::u16string& text) {
  if (text.empty() || HasNul(text)) return u"";
  const std::wstring in = Wide(text);
  std::vector<wchar_t> buffer(in.size() + MAX_PATH);
  for (;;) {
    const DWORD length = ExpandEnvironmentStringsW(in.c_str(), buffer.data(),
                                                   static_cast<DWORD>(buffer.size()));
    if (length == 0) return u"";
    // The length counts the terminating NUL.
    if (length <= buffer.size()) return Utf16(std::wstring(buffer.data(), length - 1));
    buffer.resize(length);
  }
}

}  // namespace kestrelvin
