// Reading one registry value and deleting one registry key. Keys are opened
// and deleted through the ANSI registry entry points, where the product's
// ANSI setup wrote their names; a text that names a folder is read through
// the wide one, which gives every letter as it is.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/Presence.h"
#include "platform/Registry.h"

namespace kestrelvin {

/// Empty, a text, or a signed 32-bit integer.
using RegistryValue = std::variant<std::monostate, std::u16string, std::int32_t>;

/// Status of a value type this unit does not handle.
constexpr std::int32_t kUnhandledType = -1;

/// Opens `keyPath` under `root`, reads `valueName`, closes the key. Empty
/// when anything fails. A text keeps the terminating NUL the read leaves.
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

/// The value as text: "" when empty, the decimal text of an integer.
std::u16string RegistryValueToText(const RegistryValue& value);

}  // namespace kestrelvin
