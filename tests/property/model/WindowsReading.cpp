// What Windows reads a value as, and whether it names one of the
// machine's own folders.

#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

namespace {

// What Windows reads a value as, folded.
struct Reading {
  std::u16string folder;  // the drive folder; "" for none
  bool machine = false;   // in Windows' own share, or on a volume no drive holds
};

// Up to its first NUL; without the device prefixes before a drive (also
// through the root of all devices, GLOBALROOT, back to the drive names);
// "UNC" after them a share; a volume named by the system's name for it
// read as the drive that holds it, or else possibly the machine's, as is
// anything else in the root of all devices; an administrative share
// "\\server\X$" read as drive X, on any server, for it may be this one
// under a name it does not give itself; Windows' own ADMIN$ and PRINT$ on
// any server the machine's; a drive-relative "X:name" read from the drive's root, "."
// dropped and ".." taking the name before it away, each name without what
// follows a stream colon and without trailing dots and spaces.
Reading ReadByWindows(const Case& c, std::u16string text) {
  if (const std::size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  text = Fold(text);
  bool device = false;
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const std::u16string prefix : {u"\\\\?\\", u"\\\\.\\", u"\\??\\", u"GLOBALROOT\\??\\",
                                        u"GLOBALROOT\\GLOBAL??\\"})
      if ((device || prefix[0] == u'\\') && StartsWith(text, prefix)) {
        text = text.substr(prefix.size());
        device = stripped = true;
      }
  }
  if (device && StartsWith(text, u"UNC\\")) text = u"\\\\" + text.substr(4);
  if (device && (StartsWith(text, u"VOLUME{") || StartsWith(text, u"GLOBALROOT\\DEVICE\\HARDDISKVOLUME"))) {
    const bool root = StartsWith(text, u"GLOBALROOT");
    const std::size_t end = text.find(u'\\', root ? 18 : 0);
    const std::u16string volume = root ? text.substr(10, end == std::u16string::npos ? end : end - 10)
                                       : text.substr(0, end);
    const std::u16string rest = end == std::u16string::npos ? u"" : text.substr(end);
    text.clear();
    for (const DriveVolume& drive : c.volumes)
      for (const std::u16string& name : drive.names)
        if (Fold(name) == volume) text = std::u16string(1, Upper(drive.letter)) + u":" + rest;
    if (text.empty()) return {u"", true};
  }
  if (device && StartsWith(text, u"GLOBALROOT")) return {u"", true};
  if (IsShareOrDevice(text)) {
    const std::vector<std::u16string> names = SplitOnSeparators(text.substr(2));
    if (names.size() < 2) return {};
    if (names[1] == u"ADMIN$" || names[1] == u"PRINT$") return {u"", true};
    if (names[1].size() != 2 || !IsLetter(names[1][0]) || names[1][1] != u'$') return {};
    text = names[1].substr(0, 1) + u":";
    for (std::size_t i = 2; i < names.size(); ++i) text += u"\\" + names[i];
  }
  if (text.size() < 2 || !IsLetter(text[0]) || text[1] != u':') return {};
  std::vector<std::u16string> names;
  for (std::u16string name : SplitOnSeparators(text.substr(2))) {
    if (name == u"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    if (const std::size_t colon = name.find(u':'); colon != std::u16string::npos) name.resize(colon);
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    if (!name.empty()) names.push_back(name);
  }
  std::u16string read = text.substr(0, 2) + u"\\";
  for (std::size_t i = 0; i < names.size(); ++i) read += (i ? u"\\" : u"") + names[i];
  return {read};
}

}  // namespace

MachineJudgement JudgeMachine(const Case& c, const std::u16string& text, bool strictUsers) {
  if (text.size() > 32767) return {false, false};
  const Reading reading = ReadByWindows(c, text);
  if (reading.machine) return {true, true};
  const std::u16string& read = reading.folder;
  if (read.empty()) return {false, !PlainDrive(text)};
  const bool yes = read.size() <= 3 || IsProtectedTopLevel(read) || TouchesSystem(c, read, strictUsers);
  return {yes, yes || !PlainDrive(text) || TouchesSystem(c, Resolve(c, read), strictUsers)};
}

OwnFolderJudgement JudgeOwnFolder(const Case& c, const std::u16string& text) {
  if (text.size() > 32767 || !PlainDrive(text)) return {false, false};
  const Reading reading = ReadByWindows(c, text);
  if (reading.machine || reading.folder.empty()) return {false, false};
  std::u16string read = reading.folder;
  while (read.size() > 3 && read.back() == u'\\') read.pop_back();
  const std::u16string real = Resolve(c, read);
  const auto isUsers = [&](const std::u16string& folder) {
    return std::any_of(c.userFolders.begin(), c.userFolders.end(),
                       [&](const std::u16string& u) { return Fold(u) == folder; });
  };
  const auto machines = [&](const std::u16string& folder) {
    return folder.size() <= 3 || IsProtectedTopLevel(folder) || TouchesSystem(c, folder, false, false);
  };
  const bool users = isUsers(read) || isUsers(real);
  const bool yes = users && !machines(read) && !machines(real);
  return {yes, yes || (users && real != read)};
}

}  // namespace kestrelvin::model
