// What the product's Uninstall entry records: its InstallLocation, its
// uninstaller's folder, and which of them is the record.
#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

namespace {

// The text of an Uninstall entry's value, %SystemDrive% taken from the
// machine; "" for a number or a missing value.
std::u16string EntryText(const std::optional<LocationValue>& value, const Case& c) {
  if (!value || value->type == kRegDword) return u"";
  // A text ends at its first NUL, as the registry's reader gives it.
  std::u16string text = value->text.substr(0, value->text.find(u'\0'));
  const std::u16string variable = u"%SystemDrive%";
  if (value->type == kRegExpandSz && StartsWith(text, variable))
    text = c.systemDrive + text.substr(variable.size());
  return text;
}

// The folder of the program a command line runs: quoted, or up to its first
// ".exe" in any letters; "" when it names none.
std::u16string CommandFolder(const std::u16string& command) {
  std::u16string program;
  const std::size_t start = command.find_first_not_of(u' ');
  if (start == std::u16string::npos) return u"";
  if (command[start] == u'"') {
    const std::size_t end = command.find(u'"', start + 1);
    if (end == std::u16string::npos) return u"";
    program = command.substr(start + 1, end - start - 1);
  } else {
    const std::size_t exe = Fold(command).find(u".EXE", start);
    if (exe == std::u16string::npos) return u"";
    program = command.substr(start, exe + 4 - start);
  }
  const std::size_t cut = program.find_last_of(u"\\/");
  return cut == std::u16string::npos ? u"" : program.substr(0, cut == 2 ? 3 : cut);
}

// True when the folded `location` is a folder of the machine, links followed.
bool FolderExists(const Case& c, const std::u16string& location) {
  const std::u16string real = Resolve(c, location);
  for (const std::u16string& folder : ExistingFolders(c))
    if (Fold(folder) == real) return true;
  return false;
}

std::u16string WithoutTrailingSeparators(std::u16string text) {
  while (text.size() > 3 && IsSep(text.back())) text.pop_back();
  return text;
}

// The entry's InstallLocation as it writes it, expanded, without the quotes
// around it and the separators that end it.
std::u16string LocationText(const Case& c) {
  if (!c.uninstallKey) return u"";
  std::u16string text = EntryText(c.installLocation, c);
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
    text = text.substr(1, text.size() - 2);
  return WithoutTrailingSeparators(text);
}

// The folder of the uninstaller the entry's UninstallString runs.
std::u16string ProgramFolderText(const Case& c) {
  if (!c.uninstallKey) return u"";
  return WithoutTrailingSeparators(CommandFolder(EntryText(c.uninstallString, c)));
}

// A folder the entry writes that is the machine's: as Windows reads it, or,
// where it is there, where it really lies.
bool RecordsMachineFolder(const Case& c, const std::u16string& text) {
  if (JudgeMachine(c, text, true).yes) return true;
  const std::u16string location = Fold(text);
  return PlainDrive(text) && FolderExists(c, location) && TouchesSystem(c, Resolve(c, location), true);
}

// The InstallLocation is the record when it is a plain folder, none of the
// machine's.
bool LocationIsTheRecord(const Case& c) {
  const std::u16string location = LocationText(c);
  return location.size() <= 32767 && PlainDrive(location) && !RecordsMachineFolder(c, location);
}

}  // namespace

// The folder the Uninstall entry records, as it writes it (expanded, no
// quotes, no trailing separators): its InstallLocation where that is a
// plain folder and none of the machine's, else its uninstaller's folder;
// "" when it records none.
std::u16string RecordedText(const Case& c) {
  return LocationIsTheRecord(c) ? LocationText(c) : ProgramFolderText(c);
}

// The InstallLocation where it is not the record, being the machine's: said
// apart. "" otherwise.
std::u16string SetAsideLocationText(const Case& c) {
  const std::u16string location = LocationText(c);
  return !LocationIsTheRecord(c) && RecordsMachineFolder(c, location) ? location : u"";
}

// The entry's other folder, its uninstaller's, where the InstallLocation is
// the record and it differs: a plain folder, none of the machine's. "" when
// there is none.
std::u16string OtherRecordedText(const Case& c) {
  if (!LocationIsTheRecord(c)) return u"";
  const std::u16string other = ProgramFolderText(c);
  const std::u16string location = LocationText(c);
  if (other.size() > 32767 || !PlainDrive(other) || RecordsMachineFolder(c, other) ||
      Bare(other) == Bare(location))
    return u"";
  const std::u16string real = Resolve(c, Fold(other));
  if (FolderExists(c, Fold(other)) && FolderExists(c, Fold(location)) &&
      real == Resolve(c, Fold(location)))
    return u"";
  return other;
}

// The folder the Uninstall entry records, folded, where it really is; empty
// when it records none that exists. A record of one of the machine's
// folders, however it reaches it, is no record.
std::u16string RecordedLocation(const Case& c) {
  const std::u16string text = RecordedText(c);
  if (!PlainDrive(text) || JudgeMachine(c, text, true).yes) return u"";
  const std::u16string location = Resolve(c, Fold(text));
  if (TouchesSystem(c, location, true)) return u"";
  return FolderExists(c, location) ? location : u"";
}

}  // namespace kestrelvin::model
