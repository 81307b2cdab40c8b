#include "app/UninstallReport.h"

#include "app/PathRules.h"
#include "app/ProductStrings.h"
#include "platform/UserInterface.h"

namespace kestrelvin {

void UninstallReport::Add(const std::u16string& text, const std::u16string& place) {
  if (!place.empty())
    for (const Line& line : lines_)
      if (!line.place.empty() && SamePathIgnoringCase(line.place, place)) return;
  lines_.push_back({text, place});
}

void UninstallReport::AddPlace(const std::u16string& item, const std::u16string& place) {
  Add(Shown(item), IsPlainDrivePath(place) && place.size() <= kLongestPath ? place : u"");
}

void UninstallReport::AddFolderLine(const std::u16string& folder, const std::u16string& reason) {
  const bool plain = folder.size() <= kLongestPath && IsPlainDrivePath(folder);
  Add(Shown(ShortenedForMessage(folder)) + reason, plain ? folder : u"");
}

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
  if (lines_.empty()) return ProductTitle + u" has been removed." + notes + machine;
  std::u16string text = u"Some parts of " + ProductTitle + u" were not removed:" + newline;
  for (const Line& line : lines_) text += newline + line.text;
  text += notes + newline + newline +
          u"Close any program that may be using them, and remove by hand what belongs to " +
          ProductTitle + u"." + machine;
  return text;
}

int UninstallReport::Style() const {
  // kOk is 0: named so that each style reads as its buttons and its icon.
  // cppcheck-suppress badBitmaskCheck
  return lines_.empty() ? mb::kOk | mb::kIconInformation : mb::kOk | mb::kIconExclamation;
}

int UninstallReport::ExitCode() const {
  if (!lines_.empty()) return exitcode::kPartsLeft;
  return notes_.empty() ? exitcode::kRemoved : exitcode::kRestartLeft;
}

}  // namespace kestrelvin
