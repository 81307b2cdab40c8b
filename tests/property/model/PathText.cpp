// Paths and texts as the checks split, fold, compare and print them.
#include <algorithm>
#include <cstdio>

#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

using testing::Narrow;

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Every letter, from the C library's tables, not from app/PathRules.
char16_t Upper(char16_t c) { return testing::UpperLetter(c); }

char16_t Lower(char16_t c) { return testing::LowerLetter(c); }

std::u16string U(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::vector<std::u16string> SplitOnSeparators(const std::u16string& text) {
  std::vector<std::u16string> parts(1);
  for (char16_t c : text) {
    if (IsSep(c))
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  return parts;
}

namespace {

// A name Windows keeps as written: no wildcard, no separator, no colon, no
// character below a space, not "." or "..", not ending in a dot or space.
bool Ordinary(const std::u16string& name) {
  static const std::u16string forbidden = u"*?:<>|\"/\\";
  if (name.empty() || name == u"." || name == u"..") return false;
  if (name.back() == u'.' || name.back() == u' ') return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) {
    return c < 0x20 || c == 0x7F || forbidden.find(c) != std::u16string::npos;
  });
}

}  // namespace

bool AllOrdinary(const std::vector<std::u16string>& names) {
  return !names.empty() && std::all_of(names.begin(), names.end(), Ordinary);
}

// "X:\a\b…" with ordinary names only.
bool PlainDrive(const std::u16string& folder) {
  return folder.size() > 3 && IsLetter(folder[0]) && folder[1] == u':' && IsSep(folder[2]) &&
         AllOrdinary(SplitOnSeparators(folder.substr(3)));
}

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// `path` is `folder` or lies inside it; both folded.
bool AtOrUnder(const std::u16string& path, const std::u16string& folder) {
  std::u16string base = folder;
  while (!base.empty() && base.back() == u'\\') base.pop_back();
  return path == base || path == base + u"\\" || StartsWith(path, base + u"\\");
}

std::string ShowBytes(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(static_cast<char>(b));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

std::string Ansi(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

std::string FoldKey(const std::string& key) {
  std::string out;
  for (unsigned char c : key)
    out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  return out;
}

std::u16string Fold(const std::u16string& path) {
  std::u16string out;
  out.reserve(path.size());
  for (char16_t c : path) out.push_back(IsSep(c) ? u'\\' : Upper(c));
  return out;
}

// A value as the message may show it and a folder as the checks compare it:
// folded, without the separators that end it.
std::u16string Bare(std::u16string text) {
  text = Fold(text);
  while (text.size() > 1 && text.back() == u'\\') text.pop_back();
  return text;
}

bool IsShareOrDevice(const std::u16string& path) {
  return path.size() >= 2 && IsSep(path[0]) && IsSep(path[1]);
}

std::string Show(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c < 0x20 || c == 0x7F) {
      static const char digits[] = "0123456789ABCDEF";
      out += u"\\x";
      out.push_back(static_cast<char16_t>(digits[c >> 4]));
      out.push_back(static_cast<char16_t>(digits[c & 0xF]));
    } else {
      out.push_back(c);
    }
  }
  return Narrow(out);
}

}  // namespace kestrelvin::model
