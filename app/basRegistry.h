// Reading one registry value and deleting one registry key, through the wide
// registry entry points: every key and value is reached by its own name and
// every text comes letter for letter, whatever the system's code page. (The
// ANSI ones would turn a name the code page lacks letters for, such as the
// product's with its ©, into another key's name.)
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/Presence.h"
#include "platform/Registry.h"

namespace kestrelvin {

/// Empty, a text, or a signed 32-bit integer.
using RegistryValue = std::variant<std::monostate, std::u16string, std::int32_t>;

/// Status of a value type this unit does not handle.
constexpr std::int32_t kUnhandledType = -1;

/// Opens `keyPath` under `root`, reads `valueName`, closes the key. Empty
/// when anything fails. A text keeps the terminating NUL the read leaves
/// (whole UTF-16 letters only).
RegistryValue ReadRegistryValue(Registry& registry, RegKey root,
                                const std::u16string& keyPath,
                                const std::u16string& valueName);

/// Reads `valueName` of the open key into `value`. Returns 0, the Windows
/// status of the failing call, or -1 for a type other than REG_SZ and
/// REG_DWORD. On failure `value` is left as it came, except after a failed
/// REG_SZ read, which empties it.
std::int32_t QueryRegistryValue(Registry& registry, RegKey keyHandle,
                                const std::u16string& valueName, RegistryValue& value);

/// Opens `keyPath` under `root` as ReadRegistryValue does and reads the text
/// of `valueName` through the wide entry point: a REG_SZ value and, when
/// `expandable`, a REG_EXPAND_SZ value with its references to Windows' own
/// folders expanded from what the machine records (ExpandSystemText). The
/// text ends at its first NUL; "" when anything fails or the value has
/// another type.
std::u16string ReadRegistryText(Registry& registry, RegKey root,
                                const std::u16string& keyPath,
                                const std::u16string& valueName, bool expandable);

/// Deletes `keyPath` under `root`; the status is not looked at.
void DeleteRegistryKey(Registry& registry, RegKey root,
                       const std::u16string& keyPath);

/// Whether `keyPath` under `root` is there: kThere when it opens for
/// reading, kAbsent when it is not found or already deleted, kUnknown when
/// the open fails otherwise (access denied, for one).
Presence FindRegistryKey(Registry& registry, RegKey root,
                         const std::u16string& keyPath);

/// The paths, under HKEY_LOCAL_MACHINE, at which the product's key may
/// stand in the list of installed programs: its own name, and the name that
/// the product's ANSI setup gave it where the system's code page reads
/// UninstallEntryName1252 otherwise (on a code-1252 system they are one).
/// Exact names in that list only: nothing is matched more broadly.
std::vector<std::u16string> ProductUninstallKeyPaths(Registry& registry);

/// The value as text: "" when empty, the decimal text of an integer.
std::u16string RegistryValueToText(const RegistryValue& value);

}  // namespace kestrelvin
