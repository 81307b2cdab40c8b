#include "app/UninstallReport.h"

#include "app/PathRules.h"
#include "app/ProductStrings.h"
#include "platform/UserInterface.h"

namespace kestrelvin {

void UninstallReport::AddMachineFolder(const std::u16string& folder) {
  const std::u16string shown = Shown(ShortenedForMessage(folder));
  for (const std::u16string& said : machineFolders_)
    if (SamePathIgnoringCase(said, shown)) return;
  machineFolders_.push_back(shown);
}

std::u16string UninstallReport::Text() const {
  const std::u16string newline = u"\r\n";
  std::u16string notes;
  for (const std::u16string& note : notes_) notes += newline + newline + note;
  // Said after the list and its advice, never in it: these are not the
  // product's to remove.
  std::u16string machine;
  for (const std::u16string& folder : machineFolders_)
    machine += newline + newline + folder + u" belongs to the system, not to " + ProductTitle +
               u": it was not removed.";
  if (items_.empty()) return ProductTitle + u" has been removed." + notes + machine;
  std::u16string text = u"Some parts of " + ProductTitle + u" were not removed:" + newline;
  for (const std::u16string& item : items_) text += newline + item;
  text += notes + newline + newline +
          u"Close any program that may be using them, and remove by hand what belongs to " +
          ProductTitle + u"." + machine;
  return text;
}

int UninstallReport::Style() const {
  // kOk is 0: named so that each style reads as its buttons and its icon.
  // cppcheck-suppress badBitmaskCheck
  return items_.empty() ? mb::kOk | mb::kIconInformation : mb::kOk | mb::kIconExclamation;
}

}  // namespace kestrelvin
