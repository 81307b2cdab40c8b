// Text conversion of Win32Registry: how the system's ANSI code page reads
// bytes, as the registry's ANSI entry points read a name.
#include "platform/win/Win32Registry.h"
#include "platform/win/WideText.h"

namespace kestrelvin {

std::u16string Win32Registry::FromAnsi(const std::string& bytes) {
  if (bytes.empty()) return u"";
  const int length = MultiByteToWideChar(
      CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (length <= 0) return u"";
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                      &out[0], length);
  return Utf16(out);
}

}  // namespace kestrelvin
