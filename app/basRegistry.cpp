#include "app/basRegistry.h"

#include <algorithm>
#include <vector>

#include "app/ProductStrings.h"

namespace kestrelvin {

namespace {
// Query value, set value, create sub-key, enumerate sub-keys, notify and
// create link.
constexpr std::uint32_t kOpenAccess = 0x3F;
constexpr std::uint32_t kKeyQueryValue = 0x1;
// The statuses of a key that is not there: never was, or marked for
// deletion while another program still holds it open.
constexpr std::int32_t kErrorFileNotFound = 2;
constexpr std::int32_t kErrorKeyDeleted = 1018;

// The UTF-16 text of the first `written` bytes of `buffer`: whole units
// only, for an odd last byte is no letter.
std::u16string TextOfBytes(const std::vector<std::uint8_t>& buffer, std::uint32_t written) {
  std::u16string text(std::min<std::size_t>(written, buffer.size()) / sizeof(char16_t), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
  return text;
}
}  // namespace

RegistryValue ReadRegistryValue(Registry& registry, RegKey root,
                                const std::u16string& keyPath,
                                const std::u16string& valueName) {
  RegKey handle = 0;
  registry.RegOpenKeyExW(root, keyPath, 0, kOpenAccess, handle);
  RegistryValue value;
  QueryRegistryValue(registry, handle, valueName, value);
  registry.RegCloseKey(handle);
  return value;
}

std::int32_t QueryRegistryValue(Registry& registry, RegKey keyHandle,
                                const std::u16string& valueName, RegistryValue& value) {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  std::int32_t status = registry.RegQueryValueExW(keyHandle, valueName, type, nullptr, size);
  if (status != 0) return status;

  if (type == kRegSz) {
    std::vector<std::uint8_t> buffer(size, 0);
    status = registry.RegQueryValueExW(keyHandle, valueName, type, buffer.data(), size);
    if (status == 0) {
      // `size` now counts the bytes written, the terminating NUL included;
      // the text keeps that NUL.
      value = TextOfBytes(buffer, size);
    } else {
      value = std::monostate{};
    }
    return status;
  }

  if (type == kRegDword) {
    std::int32_t number = 0;
    std::uint32_t numberSize = size;
    // Never let a wrongly sized DWORD write past the integer.
    if (numberSize > sizeof number) numberSize = sizeof number;
    status = registry.RegQueryValueExW(
        keyHandle, valueName, type, reinterpret_cast<std::uint8_t*>(&number), numberSize);
    if (status == 0) value = number;
    return status;
  }

  return kUnhandledType;
}

std::u16string ReadRegistryText(Registry& registry, RegKey root,
                                const std::u16string& keyPath,
                                const std::u16string& valueName, bool expandable) {
  RegKey handle = 0;
  if (registry.RegOpenKeyExW(root, keyPath, 0, kOpenAccess, handle) != 0) return u"";
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  std::u16string text;
  if (registry.RegQueryValueExW(handle, valueName, type, nullptr, size) == 0 &&
      (type == kRegSz || (expandable && type == kRegExpandSz))) {
    std::vector<std::uint8_t> buffer(size, 0);
    std::uint32_t written = size;
    const std::uint32_t readType = type;
    if (registry.RegQueryValueExW(handle, valueName, type, buffer.data(), written) == 0 &&
        type == readType) {
      text = TextOfBytes(buffer, written);
      text.resize(std::min(text.find(u'\0'), text.size()));
      // The machine's own folders, not the environment: the user sets that.
      if (type == kRegExpandSz) text = registry.ExpandSystemText(text);
    }
  }
  registry.RegCloseKey(handle);
  return text;
}

void DeleteRegistryKey(Registry& registry, RegKey root,
                       const std::u16string& keyPath) {
  registry.RegDeleteKeyW(root, keyPath);
}

Presence FindRegistryKey(Registry& registry, RegKey root,
                         const std::u16string& keyPath) {
  RegKey handle = 0;
  const std::int32_t status =
      registry.RegOpenKeyExW(root, keyPath, 0, kKeyQueryValue, handle);
  if (status == kErrorFileNotFound || status == kErrorKeyDeleted) return Presence::kAbsent;
  if (status != 0) return Presence::kUnknown;
  registry.RegCloseKey(handle);
  return Presence::kThere;
}

std::vector<std::u16string> ProductUninstallKeyPaths(Registry& registry) {
  std::vector<std::u16string> paths = {UninstallKeyPath};
  // Where the code page has no © at 0xA9, the product's ANSI setup made its
  // key under the name those bytes read as there. Only that exact name, in
  // the same list: a looser match could take another program's entry.
  const std::u16string written = registry.FromAnsi(UninstallEntryName1252);
  if (!written.empty() && written != UninstallEntryName)
    paths.push_back(UninstallParentPath + u"\\" + written);
  return paths;
}

std::u16string RegistryValueToText(const RegistryValue& value) {
  if (const auto* text = std::get_if<std::u16string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int32_t>(&value)) {
    // By hand rather than std::to_string, which brings the whole printf
    // family into the program.
    std::int64_t rest = *number;
    const bool negative = rest < 0;
    if (negative) rest = -rest;
    std::u16string digits;
    do {
      digits.insert(digits.begin(), static_cast<char16_t>(u'0' + rest % 10));
      rest /= 10;
    } while (rest != 0);
    if (negative) digits.insert(digits.begin(), u'-');
    return digits;
  }
  return u"";
}

}  // namespace kestrelvin
