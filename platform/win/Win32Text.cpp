// Text conversion of Win32Registry: the system's ANSI code page.
#include "platform/win/Win32Registry.h"
#include "platform/win/WideText.h"

namespace kestrelvin {

// Length and bytes come from two calls with the same input, so the buffer fits exactly. Empty text
// returns early because the system call reports a length of 0 as an error.
std::string Win32Registry::ToAnsi(const std::u16string& text) {
  if (text.empty()) return "";
  const std::wstring wide = Wide(text);
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(),
                                         static_cast<int>(wide.size()), nullptr,
                                         0, nullptr, nullptr);
  // A failed conversion looks like empty text to the caller.
  if (length <= 0) return "";
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                      &out[0], length, nullptr, nullptr);
  return out;
}

// Converts to wide characters first and hands those to Utf16; with the explicit length no NUL is
// added to the result.
std::u16string Win32Registry::FromAnsi(const std::string& text) {
  if (text.empty()) return u"";
  const int length = MultiByteToWideChar(
      CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return u"";
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                      &out[0], length);
  return Utf16(out);
}

}  // namespace kestrelvin
