// The registry, through the ANSI entry points in advapi32's own shape, which
// take and give text in the system's ANSI code page exactly like their
// namesakes, with the one wide read that gives every letter as it is.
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
/// status of the call (0 on success), and the conversions of their text.
class Registry {
 public:
  virtual ~Registry() = default;

  /// Status 0 and an open handle in `result` on success.
  virtual std::int32_t RegOpenKeyExA(RegKey key, const std::string& subKey,
                                     std::uint32_t options,
                                     std::uint32_t access, RegKey& result) = 0;

  /// With `data` null, asks for type and byte size only. Otherwise reads at
  /// most `size` bytes into `data`; `size` then holds the bytes written.
  virtual std::int32_t RegQueryValueExA(RegKey key, const std::string& valueName,
                                        std::uint32_t& type, std::uint8_t* data,
                                        std::uint32_t& size) = 0;

  /// Releases a handle from RegOpenKeyExA.
  virtual std::int32_t RegCloseKey(RegKey key) = 0;

  /// Deletes a key that has no sub-keys. Status 0 when it is gone.
  virtual std::int32_t RegDeleteKeyA(RegKey key, const std::string& subKey) = 0;

  /// Converts UTF-16 text to the system's ANSI code page.
  virtual std::string ToAnsi(const std::u16string& text) = 0;

  /// Converts text in the system's ANSI code page to UTF-16.
  virtual std::u16string FromAnsi(const std::string& text) = 0;

  /// RegQueryValueExW on a handle from RegOpenKeyExA: as RegQueryValueExA,
  /// but text values come as UTF-16 bytes, never through the ANSI code page.
  virtual std::int32_t RegQueryValueExW(RegKey key, const std::u16string& valueName,
                                        std::uint32_t& type, std::uint8_t* data,
                                        std::uint32_t& size) = 0;

  /// `text` with each %NAME% of a folder variable that Windows itself
  /// defines (SystemRoot, windir, SystemDrive, ProgramFiles, ProgramW6432,
  /// CommonProgramFiles, CommonProgramW6432, ProgramData, ALLUSERSPROFILE,
  /// PUBLIC, any letter case) replaced by the folder the machine records for
  /// it, never by the process's environment, which its user can set; other
  /// references stay as written.
  virtual std::u16string ExpandSystemText(const std::u16string& text) = 0;
};

}  // namespace kestrelvin
