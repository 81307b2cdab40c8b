#include "app/UninstallReport.h"

#include "app/ProductStrings.h"

namespace kestrelvin {

std::u16string UninstallReport::Text() const {
  const std::u16string newline = u"\r\n";
  std::u16string text = u"Some parts of " + ProductTitle + u" were not removed:" + newline;
  for (const std::u16string& item : items_) text += newline + item;
  text += newline + newline + u"Close any program that may be using them, and remove by hand what belongs to " +
          ProductTitle + u".";
  return text;
}

std::u16string UninstallReport::Shown(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\0') c = u'\uFFFD';
  return text;
}

}  // namespace kestrelvin
