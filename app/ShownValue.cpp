#include "app/ShownValue.h"

#include <cstddef>

namespace kestrelvin {

namespace {

struct CodeRange {
  char32_t first, last;
};

// In order. Unicode's default-ignorable code points (what renders as
// nothing unless a font says otherwise), with the controls, the line and
// paragraph separators and the interlinear annotation controls, which hide
// the text between them.
constexpr CodeRange kMarked[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x034F, 0x034F},
    {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F},
    {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendMark(std::u16string& out, char32_t code) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  out += u"[U+";
  int digits = 4;
  while (digits < 6 && (code >> (4 * digits)) != 0) ++digits;
  for (int i = digits - 1; i >= 0; --i) out.push_back(kDigits[(code >> (4 * i)) & 0xF]);
  out.push_back(u']');
}

}  // namespace

bool IsShownAsMark(char32_t code) {
  for (const CodeRange& range : kMarked)
    if (code >= range.first && code <= range.last) return true;
  return false;
}

std::u16string ShownValue(const std::u16string& value) {
  std::u16string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    if (IsHighSurrogate(c) && i + 1 < value.size() && IsLowSurrogate(value[i + 1])) {
      const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                            (static_cast<char32_t>(value[i + 1]) - 0xDC00);
      if (IsShownAsMark(code)) {
        AppendMark(out, code);
      } else {
        out.push_back(c);
        out.push_back(value[i + 1]);
      }
      ++i;
      continue;
    }
    const bool halfAlone = IsHighSurrogate(c) || IsLowSurrogate(c);
    // Else the value could write a mark of its own: "[U+000A]" in a name
    // would read as a line break that is not there.
    const bool opensMark = c == u'[' && i + 2 < value.size() &&
                           (value[i + 1] == u'U' || value[i + 1] == u'u') && value[i + 2] == u'+';
    if (halfAlone || opensMark || IsShownAsMark(c))
      AppendMark(out, c);
    else
      out.push_back(c);
  }
  return out;
}

}  // namespace kestrelvin
