// Registry on Win32: the advapi32 wide entry points (Win32Registry.cpp), how
// the system's ANSI code page reads a name (Win32Text.cpp), and the machine's
// record of its folders for REG_EXPAND_SZ text (Win32MachineFolders.cpp).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/Registry.h"

namespace kestrelvin {

class Win32Registry final : public Registry {
 public:
  std::int32_t RegOpenKeyExW(RegKey key, const std::u16string& subKey,
                             std::uint32_t options, std::uint32_t access,
                             RegKey& result) override;
  std::int32_t RegQueryValueExW(RegKey key, const std::u16string& valueName,
                                std::uint32_t& type, std::uint8_t* data,
                                std::uint32_t& size) override;
  std::int32_t RegCloseKey(RegKey key) override;
  std::int32_t RegDeleteKeyW(RegKey key, const std::u16string& subKey) override;
  std::u16string FromAnsi(const std::string& bytes) override;
  std::u16string ExpandSystemText(const std::u16string& text) override;
};

}  // namespace kestrelvin
