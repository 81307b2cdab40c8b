// The core's UTF-16 text and the wide text of the Win32 calls. wchar_t is 16
// bits on Windows, so each is the other, code unit for code unit.
#pragma once

#include <string>
#include <string_view>

namespace kestrelvin {

inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

/// From a wide string or a NUL-terminated buffer, which ends at its NUL.
inline std::u16string Utf16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

/// True when `text` holds a NUL, which would cut it short in a Win32 call.
inline bool HasNul(std::u16string_view text) {
  return text.find(u'\0') != std::u16string_view::npos;
}

}  // namespace kestrelvin
