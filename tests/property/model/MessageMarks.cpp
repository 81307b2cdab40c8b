// How a message shows a value: the characters that must be shown as marks,
// and a line read back from its marks.
#include <cstdio>

#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

// Looks at one unit alone, so it answers true for both halves of a proper surrogate pair too;
// UnsafeCharacters steps over whole pairs before it asks.
bool MustBeMarked(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || (c >= 0x200B && c <= 0x200D) || c == 0x2060 ||
         c == 0xFEFF || (c >= 0xD800 && c <= 0xDFFF);
}

// Turns each mark back into its character and copies the rest. "a[U+000A]b" gives a, a line feed
// and b; a "[" that "U+" or "u+" does not follow stays text.
std::optional<std::u16string> ReadShown(const std::u16string& shown) {
  std::u16string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const bool opens = shown[i] == u'[' && i + 2 < shown.size() && shown[i + 2] == u'+' &&
                       (shown[i + 1] == u'U' || shown[i + 1] == u'u');
    if (!opens) {
      out.push_back(shown[i]);
      continue;
    }
    // A lower-case "[u+" could pass for a mark, so the whole line is refused rather than read one
    // of two ways.
    if (shown[i + 1] != u'U') return std::nullopt;
    std::uint32_t code = 0;
    std::size_t at = i + 3;
    for (; at < shown.size() && at < i + 9; ++at) {
      const char16_t d = shown[at];
      if (d >= u'0' && d <= u'9') code = code * 16 + (d - u'0');
      else if (d >= u'A' && d <= u'F') code = code * 16 + (d - u'A' + 10);
      else break;
    }
    // Four to six upper-case digits, then the bracket: "[U+41]" has too few, and a seventh digit
    // stands where the bracket must be.
    if (at - (i + 3) < 4 || at >= shown.size() || shown[at] != u']' || code > 0x10FFFF)
      return std::nullopt;
    // Above 0xFFFF a character takes two units: 1F600 less 10000 is F600, which gives D83D and
    // DE00.
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    // `at` is on the closing bracket; the loop's own step moves past it.
    i = at;
  }
  return out;
}

std::string UnsafeCharacters(const std::u16string& message) {
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char16_t c = message[i];
    // Only CR and LF together pass as a line break. Either one alone goes on to MustBeMarked and
    // is reported.
    const bool pair = c == u'\r' && i + 1 < message.size() && message[i + 1] == u'\n';
    if (pair) {
      ++i;
      continue;
    }
    const bool surrogates = c >= 0xD800 && c <= 0xDBFF && i + 1 < message.size() &&
                            message[i + 1] >= 0xDC00 && message[i + 1] <= 0xDFFF;
    if (surrogates) {
      ++i;
      continue;
    }
    if (MustBeMarked(c)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return std::string(code) + " at " + std::to_string(i) + " is shown as it is";
    }
  }
  return "";
}

}  // namespace kestrelvin::model
