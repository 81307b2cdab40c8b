// The registry entry points of Win32Registry, as advapi32 names them.
#include "platform/win/Win32Registry.h"

#include "platform/win/Win32MachineFolders.h"
#include "platform/win/WideText.h"

namespace kestrelvin {

namespace {

// The core numbers the root keys as 32-bit values; HKEY_* are those values
// sign-extended, which differs from a plain cast on 64-bit builds.
HKEY ToHkey(RegKey key) {
  if (key >= 0x80000000u && key <= 0x800000FFu)
    return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(
        static_cast<LONG>(static_cast<DWORD>(key))));
  return reinterpret_cast<HKEY>(key);
}

// One RegQueryValueEx call, `query(type, size)`, with the core's types.
template <class Query>
std::int32_t QueryValue(Query query, std::uint32_t& type, std::uint32_t& size) {
  DWORD valueType = 0;
  DWORD byteCount = size;
  const LSTATUS status = query(&valueType, &byteCount);
  type = valueType;
  size = byteCount;
  return status;
}

}  // namespace

// The product's setup is 32-bit, so its keys live in the 32-bit view. This
// program is 32-bit too and gets that view anyway; naming it explicitly
// keeps a 64-bit build of the same sources on the same keys.

std::int32_t Win32Registry::RegOpenKeyExW(RegKey key, const std::u16string& subKey,
                                          std::uint32_t options,
                                          std::uint32_t access, RegKey& result) {
  const std::wstring name = Wide(subKey);
  HKEY handle = nullptr;
  const LSTATUS status = ::RegOpenKeyExW(ToHkey(key), name.c_str(), options,
                                         access | KEY_WOW64_32KEY, &handle);
  if (status == ERROR_SUCCESS) result = reinterpret_cast<RegKey>(handle);
  return status;
}

std::int32_t Win32Registry::RegQueryValueExW(RegKey key,
                                             const std::u16string& valueName,
                                             std::uint32_t& type,
                                             std::uint8_t* data,
                                             std::uint32_t& size) {
  const std::wstring name = Wide(valueName);
  return QueryValue(
      [&](DWORD* valueType, DWORD* byteCount) {
        return ::RegQueryValueExW(ToHkey(key), name.c_str(), nullptr, valueType, data,
                                  byteCount);
      },
      type, size);
}

std::int32_t Win32Registry::RegCloseKey(RegKey key) {
  return ::RegCloseKey(ToHkey(key));
}

std::int32_t Win32Registry::RegDeleteKeyW(RegKey key, const std::u16string& subKey) {
  // For a 32-bit process this is exactly RegDeleteKeyW; see above.
  const std::wstring name = Wide(subKey);
  return ::RegDeleteKeyExW(ToHkey(key), name.c_str(), KEY_WOW64_32KEY, 0);
}

std::u16string Win32Registry::ExpandSystemText(const std::u16string& text) {
  return ExpandFromMachineRecord(text);
}

}  // namespace kestrelvin
