// What the parts of the model (UninstallModel.h) share and no one else
// uses: each section is defined in the file it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/property/UninstallModel.h"

namespace kestrelvin::model {

// ---- PathText.cpp ----

bool IsSep(char16_t c);
bool IsLetter(char16_t c);
char16_t Upper(char16_t c);
char16_t Lower(char16_t c);
std::u16string U(const std::string& ascii);
std::vector<std::u16string> SplitOnSeparators(const std::u16string& text);
bool AllOrdinary(const std::vector<std::u16string>& names);
bool PlainDrive(const std::u16string& folder);
bool StartsWith(const std::u16string& text, const std::u16string& prefix);
bool AtOrUnder(const std::u16string& path, const std::u16string& folder);
std::string ShowBytes(const std::string& bytes);
std::string Ansi(const std::u16string& text);
std::string FoldKey(const std::string& key);
std::u16string Bare(std::u16string text);

// ---- Machine.cpp ----

inline const std::u16string kProtectedNames[] = {u"Windows", u"Program Files", u"Archivos de programa",
                                                 u"Mis documentos", u"My documents"};

template <class T>
const T& OneOf(Choices& choices, const std::vector<T>& options) {
  return options[choices.Below(static_cast<std::uint32_t>(options.size()))];
}

std::u16string MixCase(Choices& choices, std::u16string text);
std::uint32_t FileAttributes(Choices& choices);
void BuildMachine(Choices& choices, Case& c);

// ---- OutsideValues.cpp ----

std::vector<std::u16string> ExistingFolders(const Case& c);
std::u16string PathValue(Choices& ch, const Case& c);
std::u16string GroupValue(Choices& ch, const Case& c);
std::u16string ProgramsTextValue(Choices& ch, const Case& c);
std::string ProgramsBytes(Choices& ch, const std::u16string& text, bool& wide);
std::optional<LocationValue> InstallLocationValue(Choices& ch, const Case& c);
ProgramsValue WideProgramsValue(const std::u16string& text);

// ---- LateChoices.cpp ----

void AddHostileRecordsAndPlaces(Choices& ch, Case& c);
void AddStartMenuPlacesAndContents(Choices& ch, Case& c);
void AddWindowsOwnFolders(Choices& ch, Case& c);
void AddOtherSpellings(Choices& ch, Case& c);
void AddCharactersShownAsMarks(Choices& ch, Case& c);

// ---- SetUp.cpp ----

std::u16string ProductKeyPath(const Case& c);
std::string UninstallKey(const Case& c);

// ---- Reference.cpp ----

// Where a profile keeps its Start menu's Programs folder.
inline const std::u16string kProgramsInProfile = u"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

bool IsShortcutName(const std::u16string& name);
std::u16string Resolve(const Case& c, std::u16string location);
bool TouchesSystem(const Case& c, const std::u16string& location, bool strictUsers = false);
bool IsProtectedTopLevel(const std::u16string& location);

// ---- WindowsReading.cpp ----

// Whether a value names one of the machine's folders, which the closing
// message never lists as the product's but says apart.
struct MachineJudgement {
  bool yes;    // as Windows reads it: a drive root, a protected top-level
               // folder, one that is, holds or lies in the machine's own, or
               // one possibly the machine's, which no drive places
  bool maybe;  // yes, or leads there through a link, or is written in a way
               // that may be read as more than this check reads into it
};

MachineJudgement JudgeMachine(const Case& c, const std::u16string& text, bool strictUsers = false);

// ---- UninstallRecord.cpp ----

std::u16string RecordedText(const Case& c);
std::u16string SetAsideLocationText(const Case& c);
std::u16string OtherRecordedText(const Case& c);
std::u16string RecordedLocation(const Case& c);

}  // namespace kestrelvin::model
