// A whole case, its choices in the order the fuzz corpora rely on.
#include <algorithm>

#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

Case Generate(Choices& ch) {
  Case c;
  BuildMachine(ch, c);

  if (!ch.OneIn(30)) c.path = PathValue(ch, c);
  if (!ch.OneIn(20)) c.group = GroupValue(ch, c);
  c.shellFoldersKey = !ch.OneIn(30);
  if (!ch.OneIn(30)) {
    ProgramsValue value{};
    switch (ch.Pick({85, 6, 3, 3, 1, 1, 1})) {
      case 1: value.type = kRegDword; break;
      case 2: value.type = 2; break;   // REG_EXPAND_SZ
      case 3: value.type = 7; break;   // REG_MULTI_SZ
      case 4: value.type = 3; break;   // REG_BINARY
      case 5: value.type = 0; break;   // REG_NONE
      case 6: value.type = 11; break;  // REG_QWORD
      default: value.type = kRegSz; break;
    }
    if (value.type == kRegSz || value.type == 2 || value.type == 7) {
      value.bytes = ProgramsBytes(ch, ProgramsTextValue(ch, c), value.wide);
    } else {
      for (std::uint32_t n = ch.Below(9); n > 0; --n) value.bytes.push_back(static_cast<char>(ch.Below(256)));
    }
    c.programs = value;
  }
  c.uninstallKey = !ch.OneIn(10);
  if (c.uninstallKey) c.installLocation = InstallLocationValue(ch, c);
  if (c.uninstallKey) c.uninstallString = LocationValue{kRegSz, c.productFolder + u"\\Kestrelvin.exe"};

  switch (ch.Pick({85, 4, 3, 2, 2, 2, 2})) {
    case 1: c.locked.push_back(OneOf(ch, c.productFiles)); break;
    case 2: c.locked.push_back(OneOf(ch, c.groupFiles)); break;
    case 3: c.failing.insert("DeleteAllSettings"); break;
    case 4: c.failing.insert("RegDeleteKeyW"); break;
    case 5: c.uninstallSubKey = true; break;
    case 6: c.failing.insert("ListFolderEntries"); break;
    default: break;
  }

  // A link in the Programs folder that the group's path goes through: to a
  // folder out of it, to the product's folder, or to the group itself.
  // (Decided last, so that the same bytes still build the same machine.)
  if (ch.OneIn(8)) {
    const std::u16string root = c.programsFolder.substr(0, 2);
    const std::u16string product = c.productFolder.substr(c.productFolder.rfind(u'\\') + 1);
    const std::u16string parent = c.productFolder.substr(0, c.productFolder.rfind(u'\\'));
    const std::u16string sub = c.programsFolder + u"\\Sub";
    switch (ch.Below(3)) {
      case 0:
        c.links.push_back({sub, root + u"\\Data", true});
        c.group = u"Sub\\more";
        break;
      case 1:
        c.links.push_back({sub, parent.size() == 2 ? parent + u"\\" : parent, true});
        c.group = u"Sub\\" + product;
        break;
      default:
        c.links.push_back({sub, c.groupFolder, true});
        c.group = u"Sub";
        break;
    }
  }
  AddHostileRecordsAndPlaces(ch, c);
  AddStartMenuPlacesAndContents(ch, c);
  AddWindowsOwnFolders(ch, c);
  // A system whose code page lacks ©, and the key an ANSI setup made.
  // (Decided last too.)
  if (ch.OneIn(3)) c.codePage = 932;
  c.ansiSetupKey = ch.OneIn(2);
  // The user's Documents pointed into the product's folder, as any program
  // of the user's can point it: the user's data lies there now.
  if (ch.OneIn(40)) {
    const std::u16string docs = c.productFolder + u"\\My Data";
    std::replace(c.systemFolders.begin(), c.systemFolders.end(), c.userFolders[0], docs);
    c.userFolders[0] = docs;
    c.files.push_back({docs + u"\\letter.doc", attr::kNormal});
  }
  // A setting that is there but is no text (a number, say): the program
  // cannot tell what it names. Decided last, choice zero leaving the case.
  if (!c.settingsLink) {
    switch (ch.Pick({60, 1, 1})) {
      case 1:
        c.unreadableGroup = true;
        if (!c.group) c.group = c.groupFolder.substr(c.programsFolder.size() + 1);
        break;
      case 2:
        c.unreadablePath = true;
        if (!c.path) c.path = c.productFolder + u"\\";
        break;
      default: break;
    }
  }
  // The InstallLocation in quotes, as some setups write it, now and then
  // with nothing else to find the folder by.
  if (c.installLocation && c.installLocation->type == kRegSz && ch.OneIn(16)) {
    c.installLocation->text = u"\"" + c.installLocation->text + (ch.OneIn(2) ? u"\\\"" : u"\"");
    if (ch.OneIn(2)) c.uninstallString.reset();
  }
  AddOtherSpellings(ch, c);
  AddCharactersShownAsMarks(ch, c);
  return c;
}

}  // namespace kestrelvin::model
