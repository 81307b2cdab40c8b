// A registry value as a test failure shows it: its kind, its content with
// every character that is not printable ASCII written as \uXXXX (NUL as \0),
// and a text's length.
#pragma once

#include <cstdio>
#include <string>
#include <variant>

#include "app/basRegistry.h"

namespace kestrelvin::testing {

inline std::string Describe(const RegistryValue& value) {
  if (std::holds_alternative<std::monostate>(value)) return "(empty)";
  if (const auto* number = std::get_if<std::int32_t>(&value))
    return "int " + std::to_string(*number);
  const std::u16string& text = std::get<std::u16string>(value);
  std::string shown;
  for (char16_t c : text) {
    if (c == 0) {
      shown += "\\0";
    } else if (c >= 0x20 && c < 0x7F) {
      shown.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      shown += escaped;
    }
  }
  return "text \"" + shown + "\" of " + std::to_string(text.size());
}

}  // namespace kestrelvin::testing
