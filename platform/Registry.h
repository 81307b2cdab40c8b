// The registry, through the wide entry points in advapi32's own shape: key
// names, value names and text reach the registry as the UTF-16 it keeps,
// never through the system's ANSI code page, which lacks letters (© among
// them, on Japanese, Chinese, Korean and Thai systems) and would name
// another key.
#pragma once

#include <cstdint>
#include <string>

namespace kestrelvin {

/// A registry key handle as the registry entry points see it. Root keys are
/// the predefined values below; 0 is "no key".
using RegKey = std::uintptr_t;
constexpr RegKey kHkeyCurrentUser = 0x80000001u;
constexpr RegKey kHkeyLocalMachine = 0x80000002u;

/// Registry value types the core knows by number.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegDword = 4;

/// The registry calls the uninstall makes, which answer with the Windows
/// status of the call (0 on success). Keys are reached in the 32-bit view,
/// where the product's 32-bit setup wrote them.
class Registry {
 public:
  virtual ~Registry() = default;

  /// RegOpenKeyExW. Status 0 and an open handle in `result` on success.
  virtual std::int32_t RegOpenKeyExW(RegKey key, const std::u16string& subKey,
                                     std::uint32_t options,
                                     std::uint32_t access, RegKey& result) = 0;

  /// RegQueryValueExW. With `data` null, asks for type and byte size only.
  /// Otherwise reads at most `size` bytes into `data`; `size` then holds the
  /// bytes written. Text values come as UTF-16 bytes.
  virtual std::int32_t RegQueryValueExW(RegKey key, const std::u16string& valueName,
                                        std::uint32_t& type, std::uint8_t* data,
                                        std::uint32_t& size) = 0;

  /// Releases a handle from RegOpenKeyExW.
  virtual std::int32_t RegCloseKey(RegKey key) = 0;

  /// RegDeleteKeyExW: deletes a key that has no sub-keys. Status 0 when it
  /// is gone.
  virtual std::int32_t RegDeleteKeyW(RegKey key, const std::u16string& subKey) = 0;

  /// `bytes` as the system's ANSI code page reads them: the name that an
  /// ANSI program's registry call with those bytes gives a key.
  virtual std::u16string FromAnsi(const std::string& bytes) = 0;

  /// `text` with each %NAME% of a folder variable that Windows itself
  /// defines (SystemRoot, windir, SystemDrive, ProgramFiles, ProgramW6432,
  /// CommonProgramFiles, CommonProgramW6432, ProgramData, ALLUSERSPROFILE,
  /// PUBLIC, any letter case) replaced by the folder the machine records for
  /// it, never by the process's environment, which its user can set; other
  /// references stay as written.
  virtual std::u16string ExpandSystemText(const std::u16string& text) = 0;
};

}  // namespace kestrelvin
