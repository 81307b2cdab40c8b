// The three outside values (the Path, the GrupName, the Programs value) and
// the record's InstallLocation, as a setup, a user or a hostile program
// writes them.
#include <algorithm>

#include "tests/property/model/Shared.h"

namespace kestrelvin::model {

namespace {

// The longest text taken as it comes: beyond MAX_PATH.
constexpr std::size_t kRawLength = 300;

// The name with a NUL inside is built with its length, 14, since a plain literal would end at the
// NUL and lose "Marrow".
const std::vector<std::u16string>& HostileNames() {
  static const std::vector<std::u16string> names = {
      u".", u"..", u"...", u"Windows", u"Program Files", u"Archivos de programa",
      u"Mis documentos", u"My documents", u"Users", u"System32", u"Quintel*", u"*", u"?",
      u"*.*", u"QuintelMarro?", u"QuintelMarrow.", u"QuintelMarrow ", u"a:b", u"a<b", u"a|b",
      u"a\"b", u"\x01", u"tab\tname", u"Quintel\x7F", std::u16string(u"Quintel\0Marrow", 14),
      u"CON", u"nul", u"Other", u"Data", u"Shortcut", u"ProdLink", u"\u00A9", u"\u0130",
      u"\uFF37indows", u" ", u"\u00E9T\u00C9", u"$Recycle.Bin", u"Common Files", u"Microsoft",
      u"Microsoft Shared", u"System Volume Information", u"Profiles", u"Listed", u"Crypto"};
  return names;
}

// Mostly one of the case's own names, so that composed paths often meet folders that exist;
// otherwise a hostile name or a very long one. Letter case is mixed last, whichever was taken.
std::u16string Name(Choices& ch, const Case& c) {
  std::u16string name;
  switch (ch.Pick({10, 6, 1})) {
    case 1: name = OneOf(ch, HostileNames()); break;
    case 2: name = std::u16string(ch.OneIn(2) ? 255 : 300, u'n'); break;
    default: name = OneOf(ch, c.names); break;
  }
  return ch.OneIn(3) ? MixCase(ch, name) : name;
}

// The weights stand in the order of the options, one for each, here and in the two functions
// below; a new option needs its weight at the same place.
std::u16string Separator(Choices& ch) {
  static const std::vector<std::u16string> options = {u"\\", u"/", u"\\\\", u"\\/", u"\\.\\", u"\\..\\"};
  return options[ch.Pick({14, 3, 1, 1, 1, 1})];
}

// The endings with a NUL are built with a length, or they would come out empty: the second is the
// NUL and the six characters after it.
std::u16string Trailing(Choices& ch) {
  static const std::vector<std::u16string> options = {
      u"\\", u"", u"/", u"\\\\", u".", u" ", u"\\.", u"\\..", std::u16string(1, u'\0'),
      std::u16string(u"\0\\..\\..", 7), u" \\", u".\\", u"\\*"};
  return options[ch.Pick({8, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})];
}

// Takes the drive letter from the first character of the product's folder, which must therefore
// begin with one. The other drive is D when the product is on C, and C otherwise.
std::u16string DrivePrefix(Choices& ch, const Case& c) {
  const std::u16string d(1, c.productFolder[0]);
  const std::u16string o(1, c.productFolder[0] == u'C' ? u'D' : u'C');
  const std::vector<std::u16string> options = {
      d + u":\\", std::u16string(1, Lower(d[0])) + u":/", o + u":\\", d + u":", d + u":.\\",
      u"\\\\?\\" + d + u":\\", u"\\\\.\\" + d + u":\\", u"\\\\?\\UNC\\server\\share\\",
      u"\\\\server\\share\\", u"\\\\", u"\\", u"/", u"", d + u"::\\", u"1:\\", u"\\\\?\\",
      u"//?/" + d + u":/", u"\\??\\" + d + u":\\", u"\\\\server\\"};
  return options[ch.Pick({12, 2, 3, 1, 1, 2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})];
}

// Joins a start, some names and an ending. An absolute text may have no names at all, which leaves
// a bare prefix such as a drive root; a relative one has at least one, and mostly no ending.
std::u16string Composed(Choices& ch, const Case& c, bool absolute) {
  std::u16string text;
  if (absolute) {
    text = DrivePrefix(ch, c);
  } else {
    // Mostly no start, as GroupFolder joins a group's text below the Programs folder; the others
    // try to leave that folder.
    static const std::vector<std::u16string> starts = {u"", u"\\", u"/", u"C:", u"C:\\", u"\\\\?\\", u"..\\", u".\\"};
    text = starts[ch.Pick({16, 1, 1, 1, 1, 1, 1, 1})];
  }
  const std::uint32_t count = (absolute ? 0 : 1) + ch.Below(4);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0) text += Separator(ch);
    text += Name(ch, c);
  }
  return text + (absolute ? Trailing(ch) : (ch.OneIn(4) ? Trailing(ch) : u""));
}

std::u16string ProtectedName(Choices& ch) {
  return kProtectedNames[ch.Below(std::size(kProtectedNames))];
}

// Small damage to a good path, the kind that turns it into another folder.
std::u16string Mutated(Choices& ch, std::u16string text) {
  // One to three rounds, each damaging what the round before left, so the text may be empty or
  // without separators by then.
  for (std::uint32_t k = 1 + ch.Below(3); k > 0; --k) {
    // One more than the size, so that an insertion can also fall at the very end and the bound is
    // never zero.
    const std::size_t at = ch.Below(static_cast<std::uint32_t>(text.size() + 1));
    // Found anew in each round, because the damage before moves them.
    std::vector<std::size_t> seps;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (IsSep(text[i])) seps.push_back(i);
    const std::size_t sep = seps.empty() ? 0 : OneOf(ch, seps);
    switch (ch.Below(14)) {
      // In "C:\A\B\", after the second separator, this makes "C:\A\..\B\", which names C:\B.
      case 0: text.insert(seps.empty() ? 0 : sep + 1, u"..\\"); break;
      case 1: text += OneOf<std::u16string>(ch, {u"..\\", u".\\", u"\\..", u"\\.", u"..\\..\\"}); break;
      case 2: if (!seps.empty()) text.replace(sep, 1, ch.OneIn(2) ? u"/" : u"\\\\"); break;
      case 3: text = MixCase(ch, text); break;
      // Goes before the last separator: "C:\A\" becomes "C:\A.\" or "C:\A \", names that Ordinary
      // refuses.
      case 4: text.insert(seps.empty() ? text.size() : seps.back(), ch.OneIn(2) ? u"." : u" "); break;
      case 5: text.insert(at, 1, u'\0'); break;
      case 6: text.insert(at, 1, static_cast<char16_t>(1 + ch.Below(31))); break;
      case 7: text = OneOf<std::u16string>(ch, {u"\\\\?\\", u"\\\\.\\", u"\\\\?\\UNC\\", u"\\\\"}) + text; break;
      case 8: text.resize(at); break;
      case 9: if (!text.empty()) text[0] = OneOf<char16_t>(ch, {u'D', u'c', u'1', u'\\', u'?'}); break;
      case 10:
        if (!text.empty() && IsSep(text.back())) text.pop_back();
        else text += u"\\\\";
        break;
      case 11: text.insert(at, 1, ch.OneIn(2) ? u'*' : u'?'); break;
      // Puts a protected name in place of the first one below the drive: in "C:\Foo\" the
      // separators are at 2 and 6, so the three characters from 3 are replaced.
      case 12:
        if (seps.size() >= 2)
          text.replace(seps[0] + 1, seps[1] - seps[0] - 1, MixCase(ch, ProtectedName(ch)));
        break;
      default: if (text.size() >= 2) text.insert(1, u":"); break;
    }
  }
  return text;
}

}  // namespace

// A file "C:\A\B\f" adds C:\A\B and C:\A, and the walk stops at the separator at index 2, before
// the drive root. Folders are not made unique: one that holds many files is listed, and so drawn,
// more often.
std::vector<std::u16string> ExistingFolders(const Case& c) {
  std::vector<std::u16string> out = c.systemFolders;
  for (const Entry& e : c.folders) out.push_back(e.path);
  // Every folder above a file, so that a folder holding one of the
  // machine's own (another account's profile, say) comes up too.
  for (const Entry& e : c.files)
    for (std::size_t cut = e.path.rfind(u'\\'); cut != std::u16string::npos && cut > 2;
         cut = e.path.rfind(u'\\', cut - 1))
      out.push_back(e.path.substr(0, cut));
  for (const Link& l : c.links) out.push_back(l.path);
  return out;
}

// The separator is drawn first even for the kinds that do not use it, so the draws after it keep
// their places.
std::u16string PathValue(Choices& ch, const Case& c) {
  const std::u16string sep = ch.OneIn(5) ? u"/" : u"\\";
  switch (ch.Pick({3, 25, 5, 20, 12, 30, 2})) {
    case 0: return ch.Text(kRawLength);
    case 1: return (ch.OneIn(3) ? MixCase(ch, c.productFolder) : c.productFolder) + sep;
    case 2: return c.productFolder;
    // Damage to the full, good value, ending included, gives near misses that InstallFolder must
    // tell from the recorded folder.
    case 3: return Mutated(ch, c.productFolder + sep);
    case 4: {
      const std::u16string folder = OneOf(ch, ExistingFolders(c));
      return folder + OneOf<std::u16string>(ch, {u"\\", u"", u"/"});
    }
    case 5: return Composed(ch, c, true);
    default: return u"";
  }
}

// The group's name is what follows the Programs folder and one separator: "C:\P\Q" under "C:\P" is
// cut at 5 and gives "Q". The Programs folder must stand without a separator at its end, or the
// first letter is lost.
std::u16string GroupValue(Choices& ch, const Case& c) {
  const std::u16string name = c.groupFolder.substr(c.programsFolder.size() + 1);
  switch (ch.Pick({3, 40, 15, 30, 5, 2})) {
    case 0: return ch.Text(kRawLength);
    case 1: return ch.OneIn(4) ? MixCase(ch, name) : name;
    case 2: return Mutated(ch, name);
    case 3: return Composed(ch, c, false);
    // Names near the real group: "Startup" is one of the groups Reference.cpp keeps as Windows'
    // own, and the last only begins with the group's name.
    case 4: return OneOf<std::u16string>(ch, {u"Other", u"Startup", u"OtherLink", u"Quintel", name + u" Old"});
    default: return u"";
  }
}

std::u16string ProgramsTextValue(Choices& ch, const Case& c) {
  switch (ch.Pick({3, 50, 10, 12, 10, 15})) {
    case 0: return ch.Text(kRawLength);
    case 1: return c.programsFolder;
    // GroupFolder drops every separator at the end, so one or three of them must name the same
    // folder as none.
    case 2: return (ch.OneIn(2) ? MixCase(ch, c.programsFolder) : c.programsFolder) +
                   OneOf<std::u16string>(ch, {u"\\", u"/", u"\\\\\\"});
    case 3: return Mutated(ch, c.programsFolder);
    case 4: return OneOf(ch, ExistingFolders(c));
    default: return Composed(ch, c, true);
  }
}

// The text with its ending, in the ANSI code page or, as Windows keeps it,
// in UTF-16; a text the code page lacks letters for is always kept wide.
std::string ProgramsBytes(Choices& ch, const std::u16string& text, bool& wide) {
  // Ansi writes "?" for a unit above 0xFF, which would change the folder named. The caller must
  // keep `wide` with the bytes, since ProgramsText chooses by it how to read them.
  wide = ch.OneIn(3) || std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  std::u16string units = text;
  switch (ch.Pick({70, 8, 8, 8, 6})) {
    case 1: break;  // no terminating NUL
    case 2: units += std::u16string(2, u'\0'); break;
    // ProgramsText ends at the first NUL, so the "\..\.." behind it must have no effect.
    case 3: units += std::u16string(1, u'\0') + u"\\..\\.."; break;
    // The NUL may fall anywhere, even first, which leaves an empty text; nothing is added at the
    // end.
    case 4: units.insert(ch.Below(static_cast<std::uint32_t>(units.size() + 1)), 1, u'\0'); break;
    default: units.push_back(u'\0'); break;
  }
  if (!wide) return Ansi(units);
  std::string bytes;
  // Low byte first, the order in which ProgramsText puts the units together again.
  for (char16_t c : units) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Where the administrators' record says the product went: mostly where it
// is, written in other ways, sometimes somewhere else.
std::optional<LocationValue> InstallLocationValue(Choices& ch, const Case& c) {
  const std::u16string drive = c.systemDrive;
  switch (ch.Pick({4, 4, 2, 2, 1, 1, 1})) {
    case 1: return LocationValue{kRegSz, c.productFolder};
    case 2: return LocationValue{kRegSz, MixCase(ch, c.productFolder) + u"\\"};
    case 3:
      // With "C:" as the system drive, "C:\Apps\X" becomes "%SystemDrive%\Apps\X". A product on
      // another drive keeps its plain text under the expandable type.
      if (c.productFolder.compare(0, drive.size(), drive) == 0)
        return LocationValue{kRegExpandSz, u"%SystemDrive%" + c.productFolder.substr(drive.size())};
      return LocationValue{kRegExpandSz, c.productFolder};
    case 4: return LocationValue{kRegSz, drive + u"\\Apps\\QuintelMarrow"};
    case 5: return LocationValue{kRegSz, u""};
    // A value that is there but empty, and next one that is not text: both differ from the
    // default, where there is no value at all.
    case 6: return LocationValue{kRegDword, u""};
    default: return std::nullopt;
  }
}

// Widely written text of a Programs value, as Windows keeps it.
ProgramsValue WideProgramsValue(const std::u16string& text) {
  ProgramsValue value{kRegSz, "", true};
  // The added NUL is written as two zero bytes like any other unit, so the value is always
  // terminated, unlike some from ProgramsBytes.
  for (char16_t c : text + u'\0') {
    value.bytes.push_back(static_cast<char>(c & 0xFF));
    value.bytes.push_back(static_cast<char>(c >> 8));
  }
  return value;
}

}  // namespace kestrelvin::model
