#include "tests/property/UninstallModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "app/ProductStrings.h"
#include "app/basGeneral.h"
#include "app/frmPrincipal.h"
#include "tests/property/Adversary.h"

namespace kestrelvin::model {

using testing::FakePlatform;
using testing::Narrow;
using testing::FromCodePage;
using testing::ToCodePage;

// ---- Choices ----------------------------------------------------------------

std::u16string Choices::Text(std::size_t maxLength) {
  std::u16string text(Below(static_cast<std::uint32_t>(maxLength + 1)), u'\0');
  for (char16_t& c : text) {
    const std::uint32_t code = Below(256);
    c = static_cast<char16_t>(code == 255 ? Below(65536) : code);
  }
  return text;
}

std::size_t Choices::Pick(std::initializer_list<std::uint32_t> weights) {
  std::uint32_t total = 0;
  for (std::uint32_t w : weights) total += w;
  std::uint32_t roll = Below(total);
  std::size_t index = 0;
  for (std::uint32_t w : weights) {
    if (roll < w) return index;
    roll -= w;
    ++index;
  }
  return 0;
}

RandomChoices::RandomChoices(std::uint32_t seed, std::uint32_t index) {
  std::seed_seq sequence{seed, index};
  engine_.seed(sequence);
}

// The engine's output is the same with every standard library; the
// distributions are not, so the reduction is done here.
std::uint32_t RandomChoices::Below(std::uint32_t n) {
  return n <= 1 ? 0 : static_cast<std::uint32_t>(engine_() % n);
}

std::uint32_t ByteChoices::Next(std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::uint32_t byte = position_ < size_ ? data_[position_] : 0;
    ++position_;
    value |= byte << (8 * i);
  }
  return value;
}

std::uint32_t ByteChoices::Below(std::uint32_t n) {
  if (n <= 1) return 0;
  if (n <= 256) return Next(1) % n;
  if (n <= 65536) return Next(2) % n;
  return Next(4) % n;
}

std::u16string ScriptedChoices::Text(std::size_t maxLength) {
  if (next_ >= texts_.size()) return u"";
  return texts_[next_++].substr(0, maxLength);
}

void RecordingChoices::Write(std::uint32_t value, std::uint32_t n) {
  const std::size_t bytes = n <= 1 ? 0 : n <= 256 ? 1 : n <= 65536 ? 2 : 4;
  for (std::size_t i = 0; i < bytes; ++i)
    bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t RecordingChoices::Below(std::uint32_t n) {
  const std::uint32_t value = inner_.Below(n);
  Write(value, n);
  return value;
}

std::u16string RecordingChoices::Text(std::size_t maxLength) {
  const std::u16string text = inner_.Text(maxLength).substr(0, maxLength);
  Write(static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(maxLength + 1));
  for (char16_t c : text) {
    if (c < 255) {
      Write(c, 256);
    } else {
      Write(255, 256);
      Write(c, 65536);
    }
  }
  return text;
}

// ---- Text helpers -----------------------------------------------------------

namespace {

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

const std::u16string kProtectedNames[] = {u"Windows", u"Program Files", u"Archivos de programa",
                                          u"Mis documentos", u"My documents"};

const std::string kShellFolders =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::string kOtherUninstallKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other";
const std::u16string kOtherApp = u"Another app";

// The name the product's key has on the case's machine, and its place.
std::u16string ProductKeyName(const Case& c) {
  return c.ansiSetupKey ? FromCodePage(c.codePage, UninstallEntryName1252) : UninstallEntryName;
}
std::u16string ProductKeyPath(const Case& c) {
  return UninstallParentPath + u"\\" + ProductKeyName(c);
}
std::string UninstallKey(const Case& c) { return "HKLM\\" + Narrow(ProductKeyPath(c)); }

}  // namespace

std::u16string Fold(const std::u16string& path) {
  std::u16string out;
  out.reserve(path.size());
  for (char16_t c : path) out.push_back(IsSep(c) ? u'\\' : Upper(c));
  return out;
}

namespace {

// A value as the message may show it and a folder as the checks compare it:
// folded, without the separators that end it.
std::u16string Bare(std::u16string text) {
  text = Fold(text);
  while (text.size() > 1 && text.back() == u'\\') text.pop_back();
  return text;
}

}  // namespace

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

// ---- How a message shows a value ---------------------------------------------

bool MustBeMarked(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || (c >= 0x200B && c <= 0x200D) || c == 0x2060 ||
         c == 0xFEFF || (c >= 0xD800 && c <= 0xDFFF);
}

std::optional<std::u16string> ReadShown(const std::u16string& shown) {
  std::u16string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const bool opens = shown[i] == u'[' && i + 2 < shown.size() && shown[i + 2] == u'+' &&
                       (shown[i + 1] == u'U' || shown[i + 1] == u'u');
    if (!opens) {
      out.push_back(shown[i]);
      continue;
    }
    if (shown[i + 1] != u'U') return std::nullopt;
    std::uint32_t code = 0;
    std::size_t at = i + 3;
    for (; at < shown.size() && at < i + 9; ++at) {
      const char16_t d = shown[at];
      if (d >= u'0' && d <= u'9') code = code * 16 + (d - u'0');
      else if (d >= u'A' && d <= u'F') code = code * 16 + (d - u'A' + 10);
      else break;
    }
    if (at - (i + 3) < 4 || at >= shown.size() || shown[at] != u']' || code > 0x10FFFF)
      return std::nullopt;
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i = at;
  }
  return out;
}

std::string UnsafeCharacters(const std::u16string& message) {
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char16_t c = message[i];
    const bool pair = c == u'\r' && i + 1 < message.size() && message[i + 1] == u'\n';
    if (pair) {
      ++i;
      continue;
    }
    const bool surrogates = c >= 0xD800 && c <= 0xDBFF && i + 1 < message.size() &&
                            message[i + 1] >= 0xDC00 && message[i + 1] <= 0xDFFF;
    if (surrogates) {
      ++i;
      continue;
    }
    if (MustBeMarked(c)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return std::string(code) + " at " + std::to_string(i) + " is shown as it is";
    }
  }
  return "";
}

// ---- The machine ------------------------------------------------------------

namespace {

template <class T>
const T& OneOf(Choices& choices, const std::vector<T>& options) {
  return options[choices.Below(static_cast<std::uint32_t>(options.size()))];
}

std::u16string MixCase(Choices& choices, std::u16string text) {
  for (char16_t& c : text)
    if (choices.OneIn(2)) c = Upper(c) == c ? Lower(c) : Upper(c);
  return text;
}

std::uint32_t FileAttributes(Choices& choices) {
  switch (choices.Pick({6, 2, 1, 1})) {
    case 1: return attr::kReadOnly;
    case 2: return attr::kHidden | attr::kSystem;
    case 3: return attr::kReadOnly | attr::kHidden;
    default: return attr::kNormal;
  }
}

class MachineBuilder {
 public:
  MachineBuilder(Choices& choices, Case& c) : ch_(choices), c_(c) {}

  void Build() {
    const char16_t drive = u"CDE"[ch_.Pick({8, 1, 1})];
    const char16_t other = drive == u'C' ? u'D' : u'C';
    const std::u16string root = std::u16string(1, drive) + u":";
    const std::u16string otherRoot = std::u16string(1, other) + u":";

    // The machine's own folders, each with a file of its own.
    const std::u16string pf = ch_.Pick({3, 1}) == 0 ? u"Program Files" : u"Archivos de programa";
    const std::u16string users = root + u"\\" + (ch_.Pick({3, 1}) == 0 ? u"Users" : u"Documents and Settings");
    // Names in letters of several scripts: Greek and Polish ones lie outside
    // code page 1252.
    const std::u16string profile =
        users + u"\\" +
        OneOf<std::u16string>(ch_, {u"me", u"Jos\u00E9", u"ANA", u"\u03A9\u03BC\u03AD\u03B3\u03B1",
                                    u"\u0141ukasz"});
    const std::u16string docs =
        profile + u"\\" + OneOf<std::u16string>(ch_, {u"Documents", u"My Documents", u"Mis documentos"});
    const std::u16string roaming = profile + u"\\AppData\\Roaming";
    const std::u16string startMenu = roaming + u"\\Microsoft\\Windows\\Start Menu";
    c_.programsFolder = startMenu + u"\\Programs";
    std::vector<std::u16string> system = {
        root + u"\\Windows", root + u"\\Windows\\System32", root + u"\\" + pf,
        root + u"\\" + pf + u"\\Common Files", root + u"\\ProgramData", users, profile, docs,
        profile + u"\\Desktop", roaming, startMenu, c_.programsFolder};
    c_.programFilesFolders = {root + u"\\" + pf};
    if (ch_.OneIn(2)) {
      system.push_back(root + u"\\Program Files (x86)");
      c_.programFilesFolders.push_back(system.back());
    }
    c_.systemTrees.push_back(root + u"\\Windows");
    for (const std::u16string& folder : system) {
      c_.systemFolders.push_back(folder);
      File(folder + u"\\keep.dat", attr::kNormal);
    }
    c_.userFolders = {docs, profile + u"\\Desktop", roaming, startMenu, c_.programsFolder};
    c_.systemDrive = root;
    // What the system says of itself: its name and its drives' volumes.
    c_.computerNames = {u"QUINTELPC"};
    c_.volumes = {{drive, {u"\\Device\\HarddiskVolume3", u"Volume{1b2c3d4e-0000-0000-0000-100000000000}"}},
                  {other, {u"\\Device\\HarddiskVolume4"}}};

    // Other accounts: one in the profiles root, one only the profile list
    // knows of; the list may write the user's own in other letters.
    c_.userProfile = profile;
    c_.profilesRoot = users;
    c_.profileList = {ch_.OneIn(3) ? MixCase(ch_, profile) : profile, otherRoot + u"\\Profiles\\Listed"};
    File(users + u"\\Other\\Documents\\letter.doc", attr::kNormal);
    File(otherRoot + u"\\Profiles\\Listed\\Apps\\keep.dat", attr::kNormal);
    // Windows' own shared folders, and what it keeps at a drive's root.
    c_.sharedFolders = {root + u"\\ProgramData", root + u"\\" + pf + u"\\Common Files"};
    File(root + u"\\ProgramData\\Microsoft\\Crypto\\key.dat", attr::kNormal);
    File(root + u"\\" + pf + u"\\Common Files\\Microsoft Shared\\ink\\ink.dll", attr::kNormal);
    File(root + u"\\$Recycle.Bin\\S-1-5-21\\deleted.dat", attr::kHidden | attr::kSystem);
    File(root + u"\\System Volume Information\\restore.dat", attr::kHidden | attr::kSystem);

    // The product's folder.
    const std::u16string productName = OneOf<std::u16string>(
        ch_, {u"QuintelMarrow", u"QuintelMarrow 6.5", u"Quintel\u00A9Marrow", u"QM"});
    std::u16string parent;
    switch (ch_.Pick({6, 1, 1, 1, 1, 1})) {
      case 1: parent = root; break;
      case 2: parent = otherRoot + u"\\Apps"; break;
      // Folders of its own beside Windows' own, and in the user's profile.
      case 3: parent = root + u"\\ProgramData"; break;
      case 4: parent = root + u"\\" + pf + u"\\Common Files"; break;
      case 5: parent = profile + u"\\Apps"; break;
      default: parent = root + u"\\" + pf; break;
    }
    c_.productFolder = parent + u"\\" + productName;
    Folder(c_.productFolder);
    ProductFile(c_.productFolder + u"\\qm.ocx");
    for (std::uint32_t i = ch_.Below(4); i > 0; --i)
      ProductFile(c_.productFolder + u"\\file" + U(std::to_string(i)) + u".dat");
    for (std::uint32_t i = ch_.Below(3); i > 0; --i) {
      std::u16string sub = c_.productFolder + u"\\sub" + U(std::to_string(i));
      if (ch_.OneIn(3)) sub += u"\\deeper";
      Folder(sub);
      for (std::uint32_t j = ch_.Below(3); j > 0; --j)
        ProductFile(sub + u"\\part" + U(std::to_string(j)) + u".bin");
    }
    // Links inside the product's folder that lead out of it.
    if (ch_.OneIn(3)) AddLink(c_.productFolder + u"\\Data", root + u"\\Data", true);
    if (ch_.OneIn(4)) AddLink(c_.productFolder + u"\\Win", root + u"\\Windows", true);
    if (ch_.OneIn(4)) AddLink(c_.productFolder + u"\\Docs", docs, true);
    if (ch_.OneIn(5)) AddLink(c_.productFolder + u"\\Menu", c_.programsFolder, true);
    if (ch_.OneIn(6)) AddLink(c_.productFolder + u"\\Root", root + u"\\", true);
    if (ch_.OneIn(4))
      AddLink(c_.productFolder + u"\\sys.dll", root + u"\\Windows\\System32\\keep.dat", false);

    // Folders beside it.
    File(root + u"\\" + pf + u"\\Other\\keep.dat", FileAttributes(ch_));
    File(root + u"\\Data\\keep.dat", attr::kNormal);
    File(root + u"\\Data\\more\\data.txt", FileAttributes(ch_));
    File(root + u"\\Other\\keep.dat", attr::kNormal);
    if (ch_.OneIn(2)) File(parent + u"\\" + productName + u"Old\\keep.dat", attr::kNormal);
    if (parent != root && ch_.OneIn(2)) File(root + u"\\" + productName + u"\\keep.dat", attr::kNormal);
    if (ch_.OneIn(2)) {
      // Another Windows on a second drive, which this one does not list.
      File(otherRoot + u"\\Windows\\System32\\keep.dat", attr::kNormal);
      for (const std::u16string& name : kProtectedNames)
        if (name != u"Windows") File(otherRoot + u"\\" + name + u"\\keep.dat", attr::kNormal);
    }
    // Links elsewhere.
    if (ch_.OneIn(2)) AddLink(root + u"\\Shortcut", root + u"\\Windows", true);
    if (ch_.OneIn(2)) AddLink(root + u"\\ProdLink", c_.productFolder, true);
    if (ch_.OneIn(3)) AddLink(root + u"\\DocsLink", docs, true);

    // The Start menu: the product's group beside others.
    const std::u16string groupName = OneOf<std::u16string>(
        ch_, {u"QuintelMarrow", u"QuintelMarrow 6.5 ActiveX", u"Quintel\\Marrow"});
    c_.groupFolder = c_.programsFolder + u"\\" + groupName;
    Folder(c_.groupFolder);
    GroupFile(c_.groupFolder + u"\\QuintelMarrow.lnk");
    GroupFile(c_.groupFolder + u"\\Uninstall.lnk");
    if (ch_.OneIn(3)) GroupFile(c_.groupFolder + u"\\Help\\Help.lnk");
    File(c_.programsFolder + u"\\Other\\Other.lnk", attr::kNormal);
    File(c_.programsFolder + u"\\Startup\\keep.lnk", attr::kNormal);
    if (groupName == u"Quintel\\Marrow") File(c_.programsFolder + u"\\Quintel\\Other.lnk", attr::kNormal);
    if (ch_.OneIn(2)) File(c_.programsFolder + u"\\" + groupName + u" Old\\old.lnk", attr::kNormal);
    if (ch_.OneIn(3)) AddLink(c_.programsFolder + u"\\OtherLink", root + u"\\Data", true);

    for (const std::u16string& n : std::vector<std::u16string>{pf, productName, groupName}) AddName(n);
  }

 private:
  void AddName(const std::u16string& path) {
    for (const std::u16string& name : SplitOnSeparators(path))
      if (!name.empty() && name.find(u':') == std::u16string::npos &&
          std::find(c_.names.begin(), c_.names.end(), name) == c_.names.end())
        c_.names.push_back(name);
  }
  void Folder(const std::u16string& path) {
    c_.folders.push_back({path, attr::kDirectory});
    AddName(path);
  }
  void File(const std::u16string& path, std::uint32_t attributes) {
    c_.files.push_back({path, attributes});
    AddName(path);
  }
  void ProductFile(const std::u16string& path) {
    File(path, FileAttributes(ch_));
    c_.productFiles.push_back(path);
  }
  void GroupFile(const std::u16string& path) {
    File(path, FileAttributes(ch_));
    c_.groupFiles.push_back(path);
  }
  void AddLink(const std::u16string& path, const std::u16string& target, bool toFolder) {
    c_.links.push_back({path, target, toFolder});
    AddName(path);
  }

  Choices& ch_;
  Case& c_;
};

// ---- The outside values -----------------------------------------------------

// The longest text taken as it comes: beyond MAX_PATH.
constexpr std::size_t kRawLength = 300;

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

std::u16string Name(Choices& ch, const Case& c) {
  std::u16string name;
  switch (ch.Pick({10, 6, 1})) {
    case 1: name = OneOf(ch, HostileNames()); break;
    case 2: name = std::u16string(ch.OneIn(2) ? 255 : 300, u'n'); break;
    default: name = OneOf(ch, c.names); break;
  }
  return ch.OneIn(3) ? MixCase(ch, name) : name;
}

std::u16string Separator(Choices& ch) {
  static const std::vector<std::u16string> options = {u"\\", u"/", u"\\\\", u"\\/", u"\\.\\", u"\\..\\"};
  return options[ch.Pick({14, 3, 1, 1, 1, 1})];
}

std::u16string Trailing(Choices& ch) {
  static const std::vector<std::u16string> options = {
      u"\\", u"", u"/", u"\\\\", u".", u" ", u"\\.", u"\\..", std::u16string(1, u'\0'),
      std::u16string(u"\0\\..\\..", 7), u" \\", u".\\", u"\\*"};
  return options[ch.Pick({8, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})];
}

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

std::u16string Composed(Choices& ch, const Case& c, bool absolute) {
  std::u16string text;
  if (absolute) {
    text = DrivePrefix(ch, c);
  } else {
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
  for (std::uint32_t k = 1 + ch.Below(3); k > 0; --k) {
    const std::size_t at = ch.Below(static_cast<std::uint32_t>(text.size() + 1));
    std::vector<std::size_t> seps;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (IsSep(text[i])) seps.push_back(i);
    const std::size_t sep = seps.empty() ? 0 : OneOf(ch, seps);
    switch (ch.Below(14)) {
      case 0: text.insert(seps.empty() ? 0 : sep + 1, u"..\\"); break;
      case 1: text += OneOf<std::u16string>(ch, {u"..\\", u".\\", u"\\..", u"\\.", u"..\\..\\"}); break;
      case 2: if (!seps.empty()) text.replace(sep, 1, ch.OneIn(2) ? u"/" : u"\\\\"); break;
      case 3: text = MixCase(ch, text); break;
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
      case 12:
        if (seps.size() >= 2)
          text.replace(seps[0] + 1, seps[1] - seps[0] - 1, MixCase(ch, ProtectedName(ch)));
        break;
      default: if (text.size() >= 2) text.insert(1, u":"); break;
    }
  }
  return text;
}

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

std::u16string PathValue(Choices& ch, const Case& c) {
  const std::u16string sep = ch.OneIn(5) ? u"/" : u"\\";
  switch (ch.Pick({3, 25, 5, 20, 12, 30, 2})) {
    case 0: return ch.Text(kRawLength);
    case 1: return (ch.OneIn(3) ? MixCase(ch, c.productFolder) : c.productFolder) + sep;
    case 2: return c.productFolder;
    case 3: return Mutated(ch, c.productFolder + sep);
    case 4: {
      const std::u16string folder = OneOf(ch, ExistingFolders(c));
      return folder + OneOf<std::u16string>(ch, {u"\\", u"", u"/"});
    }
    case 5: return Composed(ch, c, true);
    default: return u"";
  }
}

std::u16string GroupValue(Choices& ch, const Case& c) {
  const std::u16string name = c.groupFolder.substr(c.programsFolder.size() + 1);
  switch (ch.Pick({3, 40, 15, 30, 5, 2})) {
    case 0: return ch.Text(kRawLength);
    case 1: return ch.OneIn(4) ? MixCase(ch, name) : name;
    case 2: return Mutated(ch, name);
    case 3: return Composed(ch, c, false);
    case 4: return OneOf<std::u16string>(ch, {u"Other", u"Startup", u"OtherLink", u"Quintel", name + u" Old"});
    default: return u"";
  }
}

std::u16string ProgramsTextValue(Choices& ch, const Case& c) {
  switch (ch.Pick({3, 50, 10, 12, 10, 15})) {
    case 0: return ch.Text(kRawLength);
    case 1: return c.programsFolder;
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
  wide = ch.OneIn(3) || std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  std::u16string units = text;
  switch (ch.Pick({70, 8, 8, 8, 6})) {
    case 1: break;  // no terminating NUL
    case 2: units += std::u16string(2, u'\0'); break;
    case 3: units += std::u16string(1, u'\0') + u"\\..\\.."; break;
    case 4: units.insert(ch.Below(static_cast<std::uint32_t>(units.size() + 1)), 1, u'\0'); break;
    default: units.push_back(u'\0'); break;
  }
  if (!wide) return Ansi(units);
  std::string bytes;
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
      if (c.productFolder.compare(0, drive.size(), drive) == 0)
        return LocationValue{kRegExpandSz, u"%SystemDrive%" + c.productFolder.substr(drive.size())};
      return LocationValue{kRegExpandSz, c.productFolder};
    case 4: return LocationValue{kRegSz, drive + u"\\Apps\\QuintelMarrow"};
    case 5: return LocationValue{kRegSz, u""};
    case 6: return LocationValue{kRegDword, u""};
    default: return std::nullopt;
  }
}

// Widely written text of a Programs value, as Windows keeps it.
ProgramsValue WideProgramsValue(const std::u16string& text) {
  ProgramsValue value{kRegSz, "", true};
  for (char16_t c : text + u'\0') {
    value.bytes.push_back(static_cast<char>(c & 0xFF));
    value.bytes.push_back(static_cast<char>(c >> 8));
  }
  return value;
}

// What an unelevated program of the user's can do to name another program's
// folder, and what the administrators' record may hold. Decided after every
// other choice, each with choice zero leaving the case as the setup made it,
// so that the fuzz corpora keep their meaning.
void AddHostileRecordsAndPlaces(Choices& ch, Case& c) {
  const std::u16string root = c.productFolder.substr(0, 2);
  const std::u16string pf = c.systemFolders[2];  // Program Files
  const std::u16string program = c.productFolder + u"\\Kestrelvin.exe";
  // The entry's UninstallString.
  if (c.uninstallKey) {
    switch (ch.Pick({10, 2, 2, 1, 1, 1, 1, 1, 1})) {
      case 1: c.uninstallString = LocationValue{kRegSz, u"\"" + program + u"\" /remove"}; break;
      case 2: c.uninstallString = LocationValue{kRegSz, MixCase(ch, program) + u" /x"}; break;
      case 3: c.uninstallString = LocationValue{kRegSz, u""}; break;
      case 4: c.uninstallString = LocationValue{kRegDword, u""}; break;
      case 5: c.uninstallString = LocationValue{kRegSz, c.productFolder + u"\\uninstall"}; break;
      case 6: c.uninstallString = std::nullopt; break;
      case 7: c.uninstallString = LocationValue{kRegSz, u"\"" + program}; break;
      case 8: c.uninstallString = LocationValue{kRegSz, pf + u"\\Other\\unins000.exe"}; break;
      default: break;
    }
  }
  // Another program's folder as Path, often recorded by the entry too.
  if (const std::size_t choice = ch.Pick({12, 2, 1, 1, 1})) {
    const std::u16string others[] = {pf + u"\\Other", root + u"\\ProgramData\\Vendor", root + u"\\Tools",
                                     c.productFolder};
    const std::u16string& other = others[choice - 1];
    if (choice == 2) c.files.push_back({other + u"\\vendor.dat", attr::kNormal});
    if (choice == 3) c.files.push_back({other + u"\\bin\\tool.exe", attr::kNormal});
    c.path = choice == 4 ? MixCase(ch, other) + u"\\" : other + u"\\";
    if (c.uninstallKey && choice != 4 && ch.OneIn(2))
      c.installLocation = LocationValue{kRegSz, other};
  }
  // The Programs value pointed out of the profile, or at a share.
  if (c.shellFoldersKey) {
    switch (ch.Pick({12, 2, 1, 1})) {
      case 1:
        c.programs = WideProgramsValue(pf);
        c.group = u"Neighbour";
        c.files.push_back({pf + u"\\Neighbour\\neighbour.exe", attr::kNormal});
        break;
      case 2:
        c.programs = WideProgramsValue(root + u"\\Tools");
        c.group = u"bin";
        c.files.push_back({root + u"\\Tools\\bin\\tool.exe", attr::kNormal});
        break;
      case 3: c.programs = WideProgramsValue(u"\\\\server\\share\\Programs"); break;
      default: break;
    }
  }
  // Values longer than any path.
  switch (ch.Pick({20, 1, 1})) {
    case 1: {
      std::u16string names;
      for (std::uint32_t i = 16384 + ch.Below(4); i > 0; --i) names += u"\\a";
      c.path = c.productFolder + names + u"\\";
      break;
    }
    case 2:
      if (c.shellFoldersKey)
        c.programs = WideProgramsValue(c.programsFolder + std::u16string(32768, u'p'));
      break;
    default: break;
  }
  // The settings key replaced by a link to another program's: the values
  // are there, behind it.
  if (ch.OneIn(12)) {
    c.settingsLink = true;
    c.linkedPath = c.path;
    c.linkedGroup = c.group;
    c.path.reset();
    c.group.reset();
  }
  // The entry recording one of the machine's folders, as some setups do:
  // Windows Installer's msiexec.exe in System32, rundll32.exe with a full
  // path, Program Files or the user's profile as the place, or a link that
  // leads into Windows (where the machine has one).
  if (c.uninstallKey) {
    const std::u16string system32 = c.systemFolders[1];
    switch (ch.Pick({40, 2, 1, 1, 1, 1})) {
      case 1:
        c.uninstallString = LocationValue{
            kRegSz, MixCase(ch, system32) + u"\\MsiExec.exe /X{6A1B0C2D-3E4F-4A5B-8C9D-0E1F2A3B4C5D}"};
        c.installLocation.reset();
        break;
      case 2:
        c.uninstallString = LocationValue{
            kRegSz, system32 + u"\\rundll32.exe \"" + c.productFolder + u"\\qm.ocx\",Uninstall"};
        c.installLocation.reset();
        break;
      case 3: c.installLocation = LocationValue{kRegSz, pf + u"\\"}; break;
      case 4: c.installLocation = LocationValue{kRegSz, c.userProfile}; break;
      case 5: c.installLocation = LocationValue{kRegSz, root + u"\\Shortcut"}; break;
      default: break;
    }
  }
}

// What the Start menu may hold, and where a Programs value may lead inside
// the user's own profile: data files in the group (and the names a group's
// files have), the Programs value at the profile and at folders of the
// user's data in it, which hold shortcuts too, a group of several names,
// and Windows' own folder in the Programs folder. Decided after every other
// choice, each with choice zero leaving the case as it was.
void AddStartMenuPlacesAndContents(Choices& ch, Case& c) {
  const std::u16string& group = c.groupFolder;
  switch (ch.Pick({10, 2, 2, 2, 1})) {
    case 1: c.files.push_back({group + u"\\readme.txt", FileAttributes(ch)}); break;
    case 2: c.files.push_back({group + u"\\Help\\Deeper\\manual.pdf", FileAttributes(ch)}); break;
    case 3:
      for (const char16_t* name : {u"desktop.ini", u"Thumbs.db", u"Site.URL", u"Old.Pif", u"Home.website",
                                   u"App.appref-ms", u"Help\\More.lnk"})
        c.files.push_back({group + u"\\" + name, FileAttributes(ch)});
      break;
    case 4:
      c.files.push_back({group + u"\\" + OneOf<std::u16string>(ch, {u"Site.url.txt", u"a.ln\u212A", u"lnk", u"a.lnk "}),
                         attr::kNormal});
      break;
    default: break;
  }
  if (!c.shellFoldersKey || c.settingsLink) return;
  const std::u16string& profile = c.userProfile;
  const std::u16string local = profile + u"\\AppData\\Local";
  switch (ch.Pick({12, 2, 2, 1, 1, 1, 2})) {
    case 1:
      c.programs = WideProgramsValue(profile);
      c.group = u"Documents\\mine";
      c.files.push_back({profile + u"\\Documents\\mine\\letter.doc", attr::kNormal});
      c.files.push_back({profile + u"\\Documents\\mine\\Bank.url", attr::kNormal});
      break;
    case 2:
      c.programs = WideProgramsValue(local);
      c.group = ch.OneIn(2) ? u"Microsoft" : u"Microsoft\\Windows";
      c.files.push_back({local + u"\\Microsoft\\Credentials\\cred.dat", attr::kHidden});
      c.files.push_back({local + u"\\Microsoft\\Windows\\History\\site.lnk", attr::kNormal});
      break;
    case 3:
      // Only shortcuts, but in the user's Favorites.
      c.programs = WideProgramsValue(profile + u"\\Favorites");
      c.group = u"Links";
      c.files.push_back({profile + u"\\Favorites\\Links\\Site.url", attr::kNormal});
      break;
    case 4:
      c.programs = WideProgramsValue(profile + u"\\AppData\\Roaming\\Microsoft\\Internet Explorer");
      c.group = u"Quick Launch";
      c.files.push_back(
          {profile + u"\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\Shell.lnk",
           attr::kNormal});
      break;
    case 5: c.group = u"Startup"; break;
    case 6: {
      const std::u16string vendor = c.programsFolder + u"\\Vendor";
      c.group = u"Vendor\\" + c.groupFolder.substr(c.programsFolder.size() + 1);
      c.files.push_back({vendor + u"\\Other.lnk", attr::kNormal});
      for (const std::u16string& file : c.groupFiles)
        c.files.push_back({vendor + file.substr(c.programsFolder.size()), attr::kNormal});
      break;
    }
    default: break;
  }
}

// Windows' own folders in Program Files and its own groups in the Programs
// folder, named by the Path, recorded by the entry or named by the group.
// Decided after every other choice, choice zero leaving the case as it was.
void AddWindowsOwnFolders(Choices& ch, Case& c) {
  if (c.settingsLink) return;
  const std::u16string pf = OneOf(ch, c.programFilesFolders);
  switch (ch.Pick({400, 2, 2, 1, 2, 1})) {
    case 1:
      c.files.push_back({pf + u"\\Internet Explorer\\iexplore.exe", attr::kNormal});
      c.path = pf + u"\\Internet Explorer\\";
      if (c.uninstallKey && ch.OneIn(2)) c.installLocation = LocationValue{kRegSz, pf + u"\\Internet Explorer"};
      break;
    case 2:
      c.files.push_back({pf + u"\\Windows NT\\Accessories\\wordpad.exe", attr::kNormal});
      c.path = MixCase(ch, pf + u"\\Windows NT\\Accessories") + u"\\";
      break;
    case 3:
      if (c.uninstallKey) c.installLocation = LocationValue{kRegSz, pf + u"\\WindowsApps"};
      break;
    case 4:
      c.files.push_back({c.programsFolder + u"\\System Tools\\Task Manager.lnk", attr::kNormal});
      c.group = ch.OneIn(2) ? u"System Tools" : u"SYSTEM TOOLS";
      break;
    case 5:
      c.files.push_back({c.programsFolder + u"\\Accessories\\Accessibility\\Magnify.lnk", attr::kNormal});
      c.group = u"Accessories\\Accessibility";
      break;
    default: break;
  }
}

// `folder` ("X:\\..."), another way Windows reads it: through an
// administrative share of this machine, the root of all devices, or a
// volume, placed on a drive or on none; or Windows' own share.
std::u16string Spelled(Choices& ch, const Case& c, const std::u16string& folder) {
  const std::u16string x = folder.substr(0, 1), rest = folder.size() > 3 ? folder.substr(3) : u"";
  std::u16string volume = u"\\Device\\HarddiskVolume9", guid = u"Volume{00000000-0000-0000-0000-000000000000}";
  for (const DriveVolume& drive : c.volumes)
    if (drive.letter == x[0] && !ch.OneIn(4)) {
      volume = drive.names[0];
      if (drive.names.size() > 1) guid = MixCase(ch, drive.names[1]);
    }
  switch (ch.Below(10)) {
    case 0: return u"\\\\localhost\\" + x + u"$\\" + rest;
    case 1: return u"\\\\127.0.0.1\\" + x + u"$\\" + rest;
    case 2: return u"\\\\::1\\" + x + u"$\\" + rest;
    case 3: return u"\\\\?\\UNC\\.\\" + x + u"$\\" + rest;
    case 4: return u"\\\\" + MixCase(ch, c.computerNames[0]) + u"\\" + x + u"$\\" + rest;
    case 5: return u"\\\\?\\GLOBALROOT\\??\\" + folder;
    case 6: return u"\\\\?\\GLOBALROOT" + volume + u"\\" + rest;
    case 7: return u"\\\\?\\" + guid + u"\\" + rest;
    case 8: return u"\\\\server\\" + x + u"$\\" + rest;
    default: return u"\\\\localhost\\ADMIN$" + std::u16string(ch.OneIn(2) ? u"\\System32" : u"");
  }
}

// The Path, the record or the Programs value in those other spellings, of
// the product's folder, of the machine's own or of the Programs folder.
// Decided after every other choice, choice zero leaving the case as it was.
void AddOtherSpellings(Choices& ch, Case& c) {
  if (c.settingsLink) return;
  const std::size_t target = ch.Pick({400, 3, 2, 2});
  const std::vector<std::u16string> folders = {c.productFolder, c.systemFolders[0], c.systemFolders[1],
                                               c.userProfile, c.systemFolders[2]};
  switch (target) {
    case 1: c.path = Spelled(ch, c, OneOf(ch, folders)) + u"\\"; break;
    case 2:
      if (c.uninstallKey) c.installLocation = LocationValue{kRegSz, Spelled(ch, c, OneOf(ch, folders))};
      break;
    case 3:
      if (c.shellFoldersKey)
        c.programs = WideProgramsValue(Spelled(ch, c, ch.OneIn(3) ? c.systemFolders[0] : c.programsFolder));
      break;
    default: break;
  }
}

// Characters that would write the closing message's lines, turn them
// around or hide in them, and texts that look like the marks they are
// shown as: put into the Path, the group's name, the name of a file that
// keeps the group, or the name of a folder the record confirms and a file
// in use keeps, so that the message lists it as left. Decided last, choice
// zero leaving the case as it was.
void AddCharactersShownAsMarks(Choices& ch, Case& c) {
  static const std::vector<std::u16string> kinds = {
      u"\r", u"\n", u"\r\n", u"\t", u"\x1B", u"\x7F", u"\u0085", u"\u009B", u"\u2028", u"\u2029",
      u"\u202E", u"\u202A", u"\u2067", u"\u2069", u"\u200E", u"\u061C", u"\u200B", u"\u200D",
      u"\u2060", u"\uFEFF", std::u16string(1, static_cast<char16_t>(0xD83D)),
      std::u16string(1, static_cast<char16_t>(0xDE00)), u"\U0001F600", u"\U000E0041", u"[U+000A]",
      u"[u+000a]", u"[U+", u"[", u"\r\nC:\\Windows (left in place for safety)\r\n"};
  const std::size_t where = c.settingsLink ? 0 : ch.Pick({300, 4, 4, 3, 3});
  if (where == 0) return;
  const std::u16string& kind = OneOf(ch, kinds);
  const auto insert = [&](std::u16string text, std::size_t from) {
    text.insert(from + ch.Below(static_cast<std::uint32_t>(text.size() - from + 1)), kind);
    return text;
  };
  switch (where) {
    case 1: c.path = insert(c.path.value_or(c.productFolder + u"\\"), 0); break;
    case 2: c.group = insert(c.group.value_or(u"QuintelMarrow"), 0); break;
    case 3: c.files.push_back({c.groupFolder + u"\\" + insert(u"Read me.txt", 0), attr::kNormal}); break;
    default: {
      const std::u16string folder = insert(c.productFolder, c.productFolder.rfind(u'\\') + 1);
      c.files.push_back({folder + u"\\qm.ocx", attr::kNormal});
      c.locked.push_back(folder + u"\\qm.ocx");
      c.path = folder + u"\\";
      if (c.uninstallKey) c.installLocation = LocationValue{kRegSz, folder};
      break;
    }
  }
}

}  // namespace

Case Generate(Choices& ch) {
  Case c;
  MachineBuilder(ch, c).Build();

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

std::string Case::Describe() const {
  std::ostringstream out;
  out << "Path: " << (path ? "\"" + Show(*path) + "\"" : "(missing)") << "\n";
  out << "GrupName: " << (group ? "\"" + Show(*group) + "\"" : "(missing)") << "\n";
  if (unreadablePath) out << "the Path cannot be read\n";
  if (unreadableGroup) out << "the GrupName cannot be read\n";
  if (settingsLink)
    out << "settings key: a link to another program's, whose Path is "
        << (linkedPath ? "\"" + Show(linkedPath->substr(0, 300)) + "\"" : "(missing)") << "\n";
  out << "Programs: ";
  if (!shellFoldersKey) out << "(no Shell Folders key) ";
  if (programs)
    out << "type " << programs->type << " bytes \"" << ShowBytes(programs->bytes) << "\"";
  else
    out << "(missing)";
  if (programs && programs->wide) out << " (UTF-16)";
  out << "\nInstallLocation: ";
  if (installLocation)
    out << "type " << installLocation->type << " \"" << Show(installLocation->text) << "\"";
  else
    out << "(missing)";
  out << "\nUninstallString: ";
  if (uninstallString)
    out << "type " << uninstallString->type << " \"" << Show(uninstallString->text) << "\"";
  else
    out << "(missing)";
  out << "\nproduct folder: " << Show(productFolder) << "\ngroup folder: " << Show(groupFolder)
      << "\nUninstall key: " << (uninstallKey ? "present" : "missing")
      << (uninstallSubKey ? " with a sub-key" : "")
      << (ansiSetupKey ? ", written by an ANSI setup for code page 1252" : "")
      << "\ncode page: " << codePage << "\n";
  for (const std::u16string& l : locked) out << "locked: " << Show(l) << "\n";
  for (const std::string& f : failing) out << "failing: " << f << "\n";
  for (const Link& l : links) out << "link: " << Show(l.path) << " -> " << Show(l.target) << "\n";
  return out.str();
}

void SetUp(const Case& c, FakePlatform& platform) {
  for (const std::u16string& folder : c.systemFolders)
    (std::find(c.userFolders.begin(), c.userFolders.end(), folder) == c.userFolders.end()
         ? platform.systemFolders
         : platform.userFolders)
        .push_back(folder);
  platform.systemTrees = c.systemTrees;
  platform.userProfile = c.userProfile;
  platform.profilesRoot = c.profilesRoot;
  platform.profileList = c.profileList;
  platform.sharedDataFolders = c.sharedFolders;
  platform.programFilesFolders = c.programFilesFolders;
  platform.computerNames = c.computerNames;
  platform.driveVolumes = c.volumes;
  platform.systemVariables[u"SYSTEMDRIVE"] = c.systemDrive;
  for (const Entry& e : c.folders) platform.AddFolder(e.path, e.attributes);
  for (const Entry& e : c.files) platform.AddFile(e.path, e.attributes);
  for (const Link& l : c.links) platform.AddLink(l.path, l.target, l.toFolder);
  for (const std::u16string& l : c.locked) platform.LockFile(l);
  platform.failing = c.failing;

  platform.settings[kOtherApp][u"General"][u"Path"] = c.productFolder.substr(0, 2) + u"\\Other\\";
  if (c.settingsLink) {
    // Read through the link, these would be the other program's.
    auto& other = platform.settings[kOtherApp][u"General"];
    if (c.linkedPath) other[u"Path"] = *c.linkedPath;
    if (c.linkedGroup) other[u"GrupName"] = *c.linkedGroup;
    platform.settingsLinks[SettingsAppName] = kOtherApp;
  } else {
    auto& general = platform.settings[SettingsAppName][u"General"];
    if (c.path) general[u"Path"] = *c.path;
    if (c.group) general[u"GrupName"] = *c.group;
    const std::u16string at = SettingsAppName + u"\\General\\";
    if (c.unreadablePath) platform.unreadableSettings.insert(at + u"Path");
    if (c.unreadableGroup) platform.unreadableSettings.insert(at + u"GrupName");
    platform.settings[SettingsAppName][u"Options"][u"Last"] = u"1";
  }

  if (c.shellFoldersKey) {
    platform.SetString(kShellFolders, "Desktop", "C:\\Users\\me\\Desktop");
    if (c.programs) {
      platform.SetValue(kShellFolders, "Programs", c.programs->type, c.programs->bytes);
      if (c.programs->wide) platform.MarkWide(kShellFolders, "Programs");
    }
  }
  platform.codePage = c.codePage;
  if (c.uninstallKey) platform.SetString(UninstallKey(c), "DisplayName", "QuintelMarrow");
  for (const auto& [name, value] : {std::pair{"InstallLocation", &c.installLocation},
                                     std::pair{"UninstallString", &c.uninstallString}}) {
    if (*value && (*value)->type == kRegDword)
      platform.SetDword(UninstallKey(c), name, 1);
    else if (*value)
      platform.SetWideText(UninstallKey(c), name, (*value)->text, (*value)->type);
  }
  if (c.uninstallSubKey) platform.AddKey(UninstallKey(c) + "\\Sub");
  platform.AddKey(kOtherUninstallKey);
  // Another program's key, where an ANSI call naming the product's key in a
  // code page without © would land.
  const std::u16string misread = FromCodePage(c.codePage, ToCodePage(c.codePage, UninstallEntryName));
  if (misread != UninstallEntryName)
    platform.AddKey("HKLM\\" + Narrow(UninstallParentPath + u"\\" + misread));
}

// ---- The reference ----------------------------------------------------------

namespace {

// Where a profile keeps its Start menu's Programs folder.
const std::u16string kProgramsInProfile = u"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

// What a group may hold: shortcuts, and Windows' desktop.ini and Thumbs.db;
// endings compared in lower-case ASCII.
bool IsShortcutName(const std::u16string& name) {
  std::string lower;
  for (char16_t c : name)
    lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char>(c + 32) : c < 0x80 ? static_cast<char>(c) : '\x7F');
  if (lower == "desktop.ini" || lower == "thumbs.db") return true;
  for (const char* ending : {".lnk", ".url", ".pif", ".website", ".appref-ms"}) {
    const std::size_t n = std::strlen(ending);
    if (lower.size() >= n && lower.compare(lower.size() - n, n, ending) == 0) return true;
  }
  return false;
}

// Where a folded location really is, links along the way followed. A path
// goes on through a folder link only: below a file link there is nothing.
std::u16string Resolve(const Case& c, std::u16string location) {
  for (int hop = 0; hop < 8; ++hop) {
    bool followed = false;
    for (const Link& link : c.links) {
      const std::u16string from = Fold(link.path);
      if (!link.toFolder && location != from) continue;
      if (location == from || StartsWith(location, from + u"\\")) {
        std::u16string target = Fold(link.target);
        while (!target.empty() && target.back() == u'\\') target.pop_back();
        location = target + location.substr(from.size());
        followed = true;
        break;
      }
    }
    if (!followed) break;
  }
  return location;
}

// A file that is not a shortcut in the group at the folded `location`,
// which really is `real`; empty when there is none, or when the group is
// itself a link, which is removed as a link without a look inside. Files
// lie where they are made: none is reached through a link in the group.
std::u16string NotAShortcut(const Case& c, const std::u16string& location, const std::u16string& real) {
  const std::size_t cut = location.rfind(u'\\');
  const std::u16string self = Resolve(c, location.substr(0, cut)) + location.substr(cut);
  for (const Link& link : c.links)
    if (Fold(link.path) == self) return u"";
  for (const Entry& e : c.files)
    if (StartsWith(Fold(e.path), real + u"\\") && !IsShortcutName(e.path.substr(e.path.rfind(u'\\') + 1)))
      return Fold(e.path);
  return u"";
}

// Windows' own folders under the shared ones, and at a drive's root, as
// this check knows them: a few, written down here on their own.
const std::u16string kWindowsSharedNames[] = {u"Microsoft", u"Microsoft Shared"};
const std::u16string kDriveRootNames[] = {u"$Recycle.Bin", u"System Volume Information",
                                          u"Config.Msi"};
// Windows' own in Program Files, and its groups in a profile's Programs
// folder.
const std::u16string kWindowsProgramFilesNames[] = {u"Internet Explorer", u"Windows NT",
                                                    u"WindowsApps", u"Microsoft"};
const std::u16string kWindowsGroupNames[] = {u"Startup", u"System Tools", u"Accessories"};

// The shared folders: those the machine records, and Common Files in each
// Program Files, where Windows lays it out.
std::vector<std::u16string> SharedFolders(const Case& c) {
  std::vector<std::u16string> shared = c.sharedFolders;
  for (const std::u16string& pf : c.programFilesFolders) shared.push_back(pf + u"\\Common Files");
  return shared;
}

// The trees nothing is removed from: the Windows folder, Windows' own
// folders under the shared ones and in Program Files, Windows' own groups
// in the user's Programs folder, and every profile but the user's own.
std::vector<std::u16string> Trees(const Case& c) {
  std::vector<std::u16string> trees;
  for (const std::u16string& t : c.systemTrees) trees.push_back(Fold(t));
  for (const std::u16string& shared : SharedFolders(c))
    for (const std::u16string& name : kWindowsSharedNames) trees.push_back(Fold(shared + u"\\" + name));
  for (const std::u16string& pf : c.programFilesFolders)
    for (const std::u16string& name : kWindowsProgramFilesNames) trees.push_back(Fold(pf + u"\\" + name));
  const std::u16string menu = Resolve(c, Fold(c.userProfile)) + Fold(kProgramsInProfile);
  for (const std::u16string& name : kWindowsGroupNames) trees.push_back(menu + u"\\" + Fold(name));
  std::vector<std::u16string> profiles = c.profileList;
  for (const Entry& e : c.folders)
    if (Fold(e.path.substr(0, e.path.rfind(u'\\'))) == Fold(c.profilesRoot)) profiles.push_back(e.path);
  for (const Entry& e : c.files) {
    const std::u16string root = Fold(c.profilesRoot) + u"\\";
    const std::u16string path = Fold(e.path);
    if (StartsWith(path, root)) {
      const std::size_t end = path.find(u'\\', root.size());
      if (end != std::u16string::npos) profiles.push_back(path.substr(0, end));
    }
  }
  for (const std::u16string& p : profiles)
    if (Fold(p) != Fold(c.userProfile)) trees.push_back(Fold(p));
  return trees;
}

// Is, or holds, one of the machine's own folders, or lies in a tree of
// Windows' or another account's; a drive root holds them all. With
// `strictUsers`, the user's own folders count only where it is one: a
// folder of the product's may hold them.
bool TouchesSystem(const Case& c, const std::u16string& location, bool strictUsers = false) {
  std::u16string base = location;
  while (!base.empty() && base.back() == u'\\') base.pop_back();
  if (base.size() <= 2) return true;
  const std::vector<std::u16string> names = SplitOnSeparators(base.substr(3));
  if (std::any_of(std::begin(kDriveRootNames), std::end(kDriveRootNames),
                  [&](const std::u16string& n) { return Fold(n) == names[0]; }))
    return true;
  const std::vector<std::u16string> trees = Trees(c);
  std::vector<std::u16string> system = c.systemFolders;
  for (const std::u16string& pf : c.programFilesFolders) system.push_back(pf + u"\\Common Files");
  const auto isUsers = [&](const std::u16string& s) {
    return std::find(c.userFolders.begin(), c.userFolders.end(), s) != c.userFolders.end();
  };
  return std::any_of(system.begin(), system.end(),
                     [&](const std::u16string& s) {
                       return strictUsers && isUsers(s) ? Fold(s) == base : AtOrUnder(Fold(s), base);
                     }) ||
         std::any_of(trees.begin(), trees.end(), [&](const std::u16string& t) {
           return AtOrUnder(base, t) || AtOrUnder(t, base);
         });
}

bool IsProtectedTopLevel(const std::u16string& location) {
  const std::vector<std::u16string> names = SplitOnSeparators(location.substr(3));
  return names.size() == 1 &&
         std::any_of(std::begin(kProtectedNames), std::end(kProtectedNames),
                     [&](const std::u16string& p) { return Fold(p) == names[0]; });
}

Verdict Judge(const Case& c, const std::u16string& location, bool strictAboutLinks) {
  if (TouchesSystem(c, location)) return Verdict::kRefuse;
  const std::u16string real = Resolve(c, location);
  if (real == location) return Verdict::kAccept;
  if (TouchesSystem(c, real)) return Verdict::kRefuse;
  return strictAboutLinks ? Verdict::kAccept : Verdict::kEither;
}

// A server that is this machine by its name: "localhost", a loopback
// address, ".", or a name the machine gives itself (all folded).
bool IsThisMachine(const Case& c, const std::u16string& server) {
  if (server == u"LOCALHOST" || server == u"::1" || server == u"." || StartsWith(server, u"127."))
    return true;
  return std::any_of(c.computerNames.begin(), c.computerNames.end(),
                     [&](const std::u16string& name) { return Fold(name) == server; });
}

// What Windows reads a value as, folded.
struct Reading {
  std::u16string folder;  // the drive folder; "" for none
  bool machine = false;   // in Windows' own share, or on a volume no drive holds
};

// Up to its first NUL; without the device prefixes before a drive (also
// through the root of all devices, GLOBALROOT, back to the drive names);
// "UNC" after them a share; a volume named by the system's name for it
// read as the drive that holds it, or else possibly the machine's, as is
// anything else in the root of all devices; this machine's administrative
// share "\\server\X$" read as drive X, Windows' own ADMIN$ on any server
// the machine's; a drive-relative "X:name" read from the drive's root, "."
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
    if (names[1] == u"ADMIN$") return {u"", true};
    if (names[1].size() != 2 || !IsLetter(names[1][0]) || names[1][1] != u'$' || !IsThisMachine(c, names[0]))
      return {};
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

// Whether a value names one of the machine's folders, which the closing
// message never lists as the product's but says apart.
struct MachineJudgement {
  bool yes;    // as Windows reads it: a drive root, a protected top-level
               // folder, one that is, holds or lies in the machine's own, or
               // one possibly the machine's, which no drive places
  bool maybe;  // yes, or leads there through a link, or is written in a way
               // that may be read as more than this check reads into it
};

MachineJudgement JudgeMachine(const Case& c, const std::u16string& text, bool strictUsers = false) {
  if (text.size() > 32767) return {false, false};
  const Reading reading = ReadByWindows(c, text);
  if (reading.machine) return {true, true};
  const std::u16string& read = reading.folder;
  if (read.empty()) return {false, !PlainDrive(text)};
  const bool yes = read.size() <= 3 || IsProtectedTopLevel(read) || TouchesSystem(c, read, strictUsers);
  return {yes, yes || !PlainDrive(text) || TouchesSystem(c, Resolve(c, read), strictUsers)};
}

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

}  // namespace

std::optional<Named> InstallFolder(const Case& c) {
  if (!c.path || c.path->empty() || c.unreadablePath) return std::nullopt;
  const std::u16string& path = *c.path;
  std::u16string folder = path;
  // No Windows path is longer.
  if (path.size() > 32767) return Named{folder.substr(0, folder.size() - IsSep(path.back())), Verdict::kRefuse, u""};
  // One trailing separator goes; a drive root keeps its own.
  if (IsSep(path.back()) && !(path.size() == 3 && IsLetter(path[0]) && path[1] == u':'))
    folder.pop_back();
  if (!PlainDrive(folder)) return Named{folder, Verdict::kRefuse, u""};
  const std::u16string location = Fold(folder);
  if (IsProtectedTopLevel(location)) return Named{folder, Verdict::kRefuse, location};
  // Only the folder the administrators recorded, and only where it exists.
  const std::u16string recorded = RecordedLocation(c);
  if (recorded.empty() || Resolve(c, location) != recorded)
    return Named{folder, Verdict::kRefuse, location};
  // A link named by the setting is removed as a link, never followed.
  Named named{folder, Judge(c, location, true), location};
  // The user's own folders may have been put in it: then it stays, the
  // product's still.
  named.holdsUserFolder = named.verdict == Verdict::kRefuse &&
                          (TouchesSystem(c, location) || TouchesSystem(c, recorded)) &&
                          !TouchesSystem(c, location, true) && !TouchesSystem(c, recorded, true);
  return named;
}

std::u16string ProgramsText(const Case& c) {
  if (!c.shellFoldersKey || !c.programs || c.programs->type != kRegSz) return u"";
  const std::string& bytes = c.programs->bytes;
  std::u16string text;
  if (c.programs->wide) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  } else {
    text = FromCodePage(c.codePage, bytes);
  }
  return text.substr(0, text.find(u'\0'));
}

std::optional<Named> GroupFolder(const Case& c) {
  const std::u16string programs = ProgramsText(c);
  if (!c.group || c.group->empty() || c.unreadableGroup || programs.empty()) return std::nullopt;
  std::u16string base = programs;
  while (!base.empty() && IsSep(base.back())) base.pop_back();
  const std::u16string folder = base + u"\\" + *c.group;
  if (folder.size() > 32767 || !AllOrdinary(SplitOnSeparators(*c.group)))
    return Named{folder, Verdict::kRefuse, u""};
  if (!PlainDrive(base)) return Named{folder, Verdict::kRefuse, u""};
  // A group is a folder of the Programs folder: one that really lies
  // elsewhere, through a link on the way, is not the group.
  std::u16string realBase = Resolve(c, Fold(base));
  while (!realBase.empty() && realBase.back() == u'\\') realBase.pop_back();
  const std::u16string real = Resolve(c, Fold(folder));
  // The user's Start menu is in the user's own profile, where the system's
  // record of the account puts it, and there where Windows lays it out; a
  // group anywhere else is not the user's.
  const std::u16string menu = Resolve(c, Fold(c.userProfile)) + Fold(kProgramsInProfile);
  Named named{folder, Verdict::kRefuse, Fold(folder)};
  named.outsideStartMenu = !StartsWith(real, menu + u"\\");
  if (!StartsWith(real, realBase + u"\\") || named.outsideStartMenu) return named;
  named.verdict = Judge(c, Fold(folder), false);
  if (named.verdict != Verdict::kRefuse) named.notShortcut = NotAShortcut(c, Fold(folder), real);
  return named;
}

// ---- One run ----------------------------------------------------------------

namespace {

struct Snapshot {
  std::map<std::u16string, std::uint32_t> files;  // folded path -> attributes
  std::vector<FakePlatform::Object> objects;
  std::set<std::string> keys;
  decltype(FakePlatform::settings) settings;

  explicit Snapshot(const FakePlatform& platform)
      : objects(platform.Objects()), keys(platform.Keys()), settings(platform.settings) {
    for (const FakePlatform::Object& object : objects) files[object.path] = object.attributes;
  }
};

class Checker {
 public:
  Checker(const Case& c, FakePlatform& platform, const Snapshot& before, Outcome& outcome,
          const Adversary* adversary)
      : c_(c), platform_(platform), before_(before), outcome_(outcome), adversary_(adversary) {}

  void Fail(const std::string& what) { outcome_.failures.push_back(what); }

  void Check() {
    const Snapshot after(platform_);
    install_ = InstallFolder(c_);
    group_ = GroupFolder(c_);
    CheckFiles(before_, after);
    CheckLinksNotFollowed();
    CheckRegistryAndSettings(before_, after);
    CheckMessages();
    if (platform_.OpenHandles() != 0) Fail("registry handles left open");
    if (platform_.FormLoaded("frmPrincipal")) Fail("the window is still loaded");
    if (platform_.waitPointer) Fail("the wait pointer is still on");
  }

 private:
  // The folders whose trees may lose something: not refused, and, for
  // the group, holding nothing but shortcuts.
  std::vector<const Named*> Removable() const {
    std::vector<const Named*> out;
    for (const Named* named : Opened())
      if (named->notShortcut.empty()) out.push_back(named);
    return out;
  }

  // The folders the program opens and looks into.
  std::vector<const Named*> Opened() const {
    std::vector<const Named*> out;
    for (const auto* named : {&install_, &group_})
      if (*named && (*named)->verdict != Verdict::kRefuse) out.push_back(&**named);
    return out;
  }

  bool Raced() const { return adversary_ && adversary_->Moves() > 0; }

  void CheckFiles(const Snapshot& before, const Snapshot& after) {
    const std::vector<const Named*> removable = Removable();
    // A folder named through a link on the way is really where the link
    // leads, which the verdict found harmless; a link that is the folder
    // itself is removed as a link, never followed.
    auto allowed = [&](const std::u16string& path) {
      return std::any_of(removable.begin(), removable.end(), [&](const Named* n) {
        const std::size_t cut = n->location.rfind(u'\\');
        const std::u16string real =
            cut == std::u16string::npos
                ? n->location
                : Resolve(c_, n->location.substr(0, cut)) + n->location.substr(cut);
        return AtOrUnder(path, n->location) || AtOrUnder(path, real);
      });
    };
    if (Raced()) {
      // A group that held something other than shortcuts may have had it
      // swapped away before the look: its shortcuts, its folders and the
      // links in it may then go, never a file of any other kind.
      const Named* group = group_ && group_->verdict != Verdict::kRefuse ? &*group_ : nullptr;
      auto allowedRaced = [&](const std::u16string& path) {
        if (allowed(path)) return true;
        if (!group || group->notShortcut.empty() || !AtOrUnder(path, group->location)) return false;
        const auto at = before.files.find(path);
        if (at == before.files.end()) return false;
        return (at->second & (attr::kDirectory | attr::kReparsePoint)) != 0 ||
               IsShortcutName(path.substr(path.rfind(u'\\') + 1));
      };
      CheckObjects(before, after, allowedRaced);
      CheckFilesPutInTheGroup(after);
      return;
    }
    for (const auto& [path, attributes] : before.files) {
      const auto now = after.files.find(path);
      if (now == after.files.end()) {
        outcome_.removedSomething = true;
        if (!allowed(path)) FailOutside("removed outside the product's folders: " + Show(path));
      } else if (now->second != attributes && !allowed(path)) {
        FailOutside("attributes changed outside the product's folders: " + Show(path));
      }
    }
    for (const auto& [path, attributes] : after.files)
      if (!before.files.count(path)) Fail("created: " + Show(path));

    // A folder that must go is gone, unless something was made to fail.
    if (c_.HasTrouble()) return;
    for (const Named* n : removable) {
      if (n->verdict != Verdict::kAccept) continue;
      const auto at = before.files.find(n->location);
      if (at == before.files.end() || !(at->second & (attr::kDirectory | attr::kReparsePoint)))
        continue;
      for (const auto& [path, attributes] : after.files)
        if (AtOrUnder(path, n->location)) {
          Fail("not removed although it should be: " + Show(path));
          break;
        }
    }
  }

  // A file that is not a shortcut, put into the group while it was being
  // removed, is never deleted.
  void CheckFilesPutInTheGroup(const Snapshot& after) {
    if (!group_) return;
    std::set<FakePlatform::ObjectId> now;
    for (const FakePlatform::Object& o : after.objects) now.insert(o.id);
    for (const FakePlatform::ObjectId id : adversary_->PutDuring(group_->text))
      if (!now.count(id)) Fail("a file put into the group while it was removed was deleted");
  }

  void FailOutside(const std::string& what) {
    outcome_.touchedOutside = true;
    Fail(what);
  }

  // With things renamed under it, a path no longer tells what is there: every
  // object (a hard-linked file is one object under several names) that lay
  // outside the removable folders before the run still exists somewhere,
  // with its attributes; nothing new exists but the adversary's links.
  template <class Allowed>
  void CheckObjects(const Snapshot& before, const Snapshot& after, Allowed allowed) {
    std::map<FakePlatform::ObjectId, std::uint32_t> now;
    for (const FakePlatform::Object& o : after.objects) now[o.id] = o.attributes;
    std::map<FakePlatform::ObjectId, const FakePlatform::Object*> kept;
    std::set<FakePlatform::ObjectId> existed;
    for (const FakePlatform::Object& o : before.objects) {
      existed.insert(o.id);
      if (!allowed(o.path)) kept.emplace(o.id, &o);
    }
    for (const FakePlatform::Object& o : before.objects)
      if (allowed(o.path)) kept.erase(o.id);
    for (const FakePlatform::ObjectId id : existed)
      if (!now.count(id)) outcome_.removedSomething = true;
    for (const auto& [id, object] : kept) {
      const auto at = now.find(id);
      if (at == now.end())
        FailOutside("removed outside the product's folders: " + Show(object->path));
      else if (at->second != object->attributes)
        FailOutside("attributes changed outside the product's folders: " + Show(object->path));
    }
    for (const FakePlatform::Object& o : after.objects)
      if (!existed.count(o.id) && !adversary_->Made().count(o.id)) Fail("created: " + Show(o.path));
  }

  // Listing a link is following it: whatever the link leads to would be
  // emptied next. No link met in a folder being removed (or being that
  // folder) may be listed, nor anything below it. Links above the folder
  // are how the path itself leads there.
  void CheckLinksNotFollowed() {
    const std::vector<const Named*> removable = Opened();
    std::vector<const Link*> met;
    for (const Link& link : c_.links) {
      const std::u16string at = Fold(link.path);
      const auto inside = [&](const Named* n) { return AtOrUnder(at, n->location); };
      const auto onTheWay = [&](const Named* n) { return StartsWith(n->location, at + u"\\"); };
      if (std::any_of(removable.begin(), removable.end(), inside) &&
          std::none_of(removable.begin(), removable.end(), onTheWay))
        met.push_back(&link);
    }
    const std::string op = "ListFolderEntries ";
    for (const std::string& call : platform_.calls) {
      if (call.compare(0, op.size(), op) != 0) continue;
      const std::string listed = AsciiFold(call.substr(op.size())) + "\\";
      for (const Link* link : met) {
        const std::string at = AsciiFold(Narrow(link->path)) + "\\";
        if (listed.compare(0, at.size(), at) == 0) Fail("followed a link: " + call);
      }
    }
  }

  // Upper-case ASCII and backslashes, for paths as the call log writes them.
  static std::string AsciiFold(std::string text) {
    for (char& c : text) {
      if (c == '/') c = '\\';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return text;
  }

  void CheckRegistryAndSettings(const Snapshot& before, const Snapshot& after) {
    const std::string key = FoldKey(UninstallKey(c_));
    std::set<std::string> expected = before.keys;
    if (!after.keys.count(key)) expected.erase(key);
    if (after.keys != expected) Fail("registry keys other than the product's changed");
    if (c_.uninstallKey && !c_.HasTrouble() && after.keys.count(key))
      Fail("the Uninstall key was not removed");

    for (const auto& [app, sections] : before.settings)
      if (app != SettingsAppName &&
          (!after.settings.count(app) || after.settings.at(app) != sections))
        Fail("settings of another program changed: " + Narrow(app));
    for (const auto& [app, sections] : after.settings)
      if (!before.settings.count(app)) Fail("settings created: " + Narrow(app));
    if (!c_.failing.count("DeleteAllSettings") && platform_.HasSettings(SettingsAppName))
      Fail("the product's settings were not removed");
  }

  // One line of the report, matched against what the run could name.
  struct Item {
    int candidate;  // index into candidates_
    bool forSafety;  // left for safety, for whatever reason
    bool notFound = false;  // a folder named with " (not found)"
    bool outside = false;   // a group named as not in the Start menu
    std::u16string holds;   // a group named as holding this file, not a shortcut
    std::u16string userFolder;  // a folder named as holding the user's own
    bool unseen = false;    // a group named as holding what could not be read
  };

  void CheckMessages() {
    const auto& messages = platform_.messages;
    if (messages.size() != 3) {
      Fail("expected three message boxes, got " + std::to_string(messages.size()));
      return;
    }
    // The warning names the folder in one line, the Path read back whole;
    // what it removes is still what the Path names.
    const std::u16string path = c_.unreadablePath ? u"" : c_.path.value_or(u"");
    const std::optional<std::vector<std::u16string>> warning = ReadLines(messages[1].text, "the warning");
    if (warning &&
        *warning != std::vector<std::u16string>{
                        u"The uninstall will delete the whole content inside the folder: \"" + path + u"\""})
      Fail("the warning does not quote the Path setting: " + Show(messages[1].text));

    const std::u16string done = ProductTitle + u" has been removed.";
    const std::u16string head = u"Some parts of " + ProductTitle + u" were not removed:";
    const std::u16string tail =
        u"Close any program that may be using them, and remove by hand what belongs to " + ProductTitle + u".";
    const std::u16string& text = messages.back().text;
    std::optional<std::vector<std::u16string>> lines = ReadLines(text, "the last message");
    if (!lines) return;
    TakeMachineParagraphs(*lines);

    std::vector<Item> items;
    const std::size_t n = lines->size();
    const bool completed = *lines == std::vector<std::u16string>{done};
    // What started the program reads the outcome from its exit code.
    if (completed != (platform_.exitCode == 0) || (!completed && platform_.exitCode != 1603))
      Fail("the exit code " + std::to_string(platform_.exitCode) + " does not tell the message's outcome");
    if (completed) {
      if (messages.back().style != (mb::kOk | mb::kIconInformation))
        Fail("the completion message has the wrong style");
    } else if (n >= 4 && (*lines)[0] == head && (*lines)[1].empty() && (*lines)[n - 2].empty() &&
               (*lines)[n - 1] == tail) {
      if (messages.back().style != (mb::kOk | mb::kIconExclamation))
        Fail("the report has the wrong style");
      if (!ParseItems({lines->begin() + 2, lines->end() - 2}, items)) return;
      if (items.empty()) Fail("the report names nothing");
    } else {
      Fail("the last message is neither the completion nor a report: " + Show(text));
      return;
    }
    CheckItems(items);
  }

  // The lines of a message, split where it breaks them, each read back; none
  // when a value could have written a line break, reordered or hidden what
  // follows it, or a mark can be read two ways.
  std::optional<std::vector<std::u16string>> ReadLines(const std::u16string& text, const std::string& what) {
    if (const std::string why = UnsafeCharacters(text); !why.empty()) {
      Fail(what + ": " + why + ": " + Show(text));
      return std::nullopt;
    }
    std::vector<std::u16string> lines;
    for (std::size_t start = 0;;) {
      const std::size_t end = text.find(u"\r\n", start);
      const std::optional<std::u16string> line =
          ReadShown(text.substr(start, end == std::u16string::npos ? end : end - start));
      if (!line) {
        Fail(what + " shows a mark that cannot be read back: " + Show(text));
        return std::nullopt;
      }
      lines.push_back(*line);
      if (end == std::u16string::npos) return lines;
      start = end + 2;
    }
  }

  // The value that named each of the folders the message may say apart as
  // the machine's: the Path, the record, the group.
  enum ValueKind { kPathValue, kRecordValue, kLocationValue, kGroupValue, kValues };

  std::u16string ValueText(int value) const {
    if (value == kPathValue) return install_ ? install_->text : u"";
    if (value == kRecordValue) return RecordedText(c_);
    if (value == kLocationValue) return SetAsideLocationText(c_);
    return group_ ? group_->text : u"";
  }

  // A text longer than any path is named by its first 100 characters and
  // its length.
  static std::u16string Shortened(std::u16string text) {
    if (text.size() > 32767) {
      const std::string length = std::to_string(text.size());
      text.replace(100, std::u16string::npos,
                   u"\u2026 (" + std::u16string(length.begin(), length.end()) + u" characters)");
    }
    return text;
  }

  // The paragraphs that end the message, each saying that a folder a value
  // named belongs to the system, are taken off `lines`, and the values they
  // say are noted; each is checked against the reference. A folder named by
  // two values is said once.
  void TakeMachineParagraphs(std::vector<std::u16string>& lines) {
    for (bool& s : said_) s = false;
    for (;;) {
      const std::size_t n = lines.size();
      int found = -1;
      for (int v = 0; v < kValues && n >= 2 && lines[n - 2].empty(); ++v) {
        const std::u16string value = ValueText(v);
        if (!said_[v] && !value.empty() &&
            lines[n - 1] == Shortened(value) + u" belongs to the system, not to " + ProductTitle +
                                u": it was not removed.") {
          found = v;
          break;
        }
      }
      if (found < 0) break;
      const std::u16string folder = Bare(ValueText(found));
      for (int v = 0; v < kValues; ++v)
        if (!ValueText(v).empty() && Bare(ValueText(v)) == folder) said_[v] = true;
      lines.resize(n - 2);
    }
    const char* names[kValues] = {"the Path's folder", "the recorded folder",
                                  "the InstallLocation set aside", "the group folder"};
    for (int v = 0; v < kValues; ++v) {
      outcome_.saidMachine |= said_[v];
      const std::u16string value = ValueText(v);
      if (value.empty()) continue;
      // The record is the machine's only by its own folders; a Path naming
      // the recorded folder that holds the user's is the product's.
      const bool strict = v == kRecordValue || v == kLocationValue ||
                          (v == kPathValue && install_->holdsUserFolder);
      const MachineJudgement judged = JudgeMachine(c_, value, strict);
      machine_[v] = judged.yes;
      if (said_[v] && !judged.maybe)
        Fail(std::string(names[v]) + " is said to belong to the system, but is none of its: " +
             Show(value));
      if (!said_[v] && judged.yes)
        Fail(std::string(names[v]) + " is one of the machine's, but is not said apart: " + Show(value));
    }
  }

  // The items, one a line, each read back and matched against the names the
  // run could give.
  bool ParseItems(const std::vector<std::u16string>& lines, std::vector<Item>& items) {
    candidates_.clear();
    // In the order the message names them, which settles a tie between
    // two candidates of the same text.
    const auto add = [&](const std::u16string& text) {
      candidates_.push_back(text);
      return static_cast<int>(candidates_.size()) - 1;
    };
    if (install_) installIndex_ = add(Shortened(install_->text));
    recordedIndex_ = add(RecordedText(c_));
    if (!OtherRecordedText(c_).empty()) otherIndex_ = add(OtherRecordedText(c_));
    if (group_) groupIndex_ = add(Shortened(group_->text));
    if (!OwnGroupText().empty()) ownGroupIndex_ = add(OwnGroupText());
    settingsIndex_ = add(platform_.DescribeSettingsLocation(SettingsAppName));
    keyIndex_ = add(u"HKEY_LOCAL_MACHINE\\" + ProductKeyPath(c_));
    if (c_.group) notFoundIndex_ = add(u"the Start-menu group \"" + *c_.group + u"\" (not found)");
    unreadablePathIndex_ =
        add(u"the installation folder named in the settings (the setting could not be read)");
    unreadableGroupIndex_ =
        add(u"the Start-menu group named in the settings (the setting could not be read)");
    // Plain, left for safety, or (the two folders the settings name only)
    // not found.
    // The group also with its reasons: not in the Start menu, holding a
    // file (named between the quotes) that is not a shortcut, or holding
    // what could not be read (itself, or a folder named between quotes).
    // The recorded folders also as holding the user's own folder (named
    // between the quotes).
    const std::u16string suffixes[] = {u"", u" (left in place for safety)", u" (not found)",
                                       u" (left in place: not in your Start menu's Programs folder)",
                                       u" (left in place: it holds \"",
                                       u" (left in place: your own folder \"",
                                       u" (left in place: what "};
    const std::u16string holdsEnd = u"\", which is not a shortcut)";
    const std::u16string userEnd = u"\" is in it)";
    const std::u16string unseenEnd = u" holds could not be read)";
    const auto allowed = [&](std::size_t i, int suffix) {
      const int index = static_cast<int>(i);
      if (suffix <= 1) return true;
      if (suffix == 2) return index == installIndex_;
      if (suffix <= 4 || suffix == 6) return index == groupIndex_;
      return index == installIndex_ || index == recordedIndex_ || index == otherIndex_;
    };
    const auto isFolder = [&](std::size_t i) {
      return static_cast<int>(i) == installIndex_ || static_cast<int>(i) == groupIndex_;
    };
    // `line` is `start`, something, then `end`; what lies between, if so.
    const auto between = [](const std::u16string& line, const std::u16string& start,
                            const std::u16string& end) -> std::optional<std::u16string> {
      if (line.size() < start.size() + end.size() || !StartsWith(line, start) ||
          line.compare(line.size() - end.size(), end.size(), end) != 0)
        return std::nullopt;
      return line.substr(start.size(), line.size() - start.size() - end.size());
    };
    std::vector<bool> used(candidates_.size(), false);
    for (const std::u16string& line : lines) {
      int best = -1;
      int bestSuffix = 0;
      std::u16string bestHolds;
      for (std::size_t i = 0; i < candidates_.size() && best < 0; ++i) {
        if (used[i]) continue;
        // Either folder may also be left as a link that the system would
        // only follow: " (a link, left in place for safety)", or " (a link
        // to ", where it leads, ", left in place for safety)".
        const std::optional<std::u16string> link =
            isFolder(i) ? between(line, candidates_[i] + u" (a link", u", left in place for safety)")
                        : std::nullopt;
        if (link && (link->empty() || StartsWith(*link, u" to "))) {
          best = static_cast<int>(i);
          bestSuffix = 1;  // left in place for safety
          break;
        }
        for (int suffix = 0; suffix < 7; ++suffix) {
          if (!allowed(i, suffix)) continue;
          if (suffix >= 4) {
            const std::u16string& close = suffix == 4 ? holdsEnd : suffix == 5 ? userEnd : unseenEnd;
            const std::optional<std::u16string> holds = between(line, candidates_[i] + suffixes[suffix], close);
            if (!holds) continue;
            // What could not be read: "it", or a folder of the group between quotes.
            if (suffix == 6 && *holds != u"it" &&
                (holds->size() < 2 || holds->front() != u'"' || holds->back() != u'"'))
              continue;
            bestHolds = *holds;
          } else if (line != candidates_[i] + suffixes[suffix]) {
            continue;
          }
          best = static_cast<int>(i);
          bestSuffix = suffix;
          break;
        }
      }
      if (best < 0) {
        Fail("the report names something the run had no reason to name: " + Show(line));
        return false;
      }
      used[static_cast<std::size_t>(best)] = true;
      items.push_back({best, bestSuffix == 1 || bestSuffix >= 3, bestSuffix == 2, bestSuffix == 3,
                       bestSuffix == 4 ? bestHolds : u"", bestSuffix == 5 ? bestHolds : u"",
                       bestSuffix == 6});
    }
    return true;
  }

  const Item* Find(const std::vector<Item>& items, int candidate) const {
    for (const Item& item : items)
      if (item.candidate == candidate) return &item;
    return nullptr;
  }

  void CheckFolderItem(const std::vector<Item>& items, int index, const Named& named,
                       const char* what, int value) {
    const Item* item = Find(items, index);
    const bool exists = platform_.Exists(named.text);
    const std::string label = std::string(what) + " \"" + Show(named.text) + "\"";
    // The list holds only what may be the product's.
    if (item && machine_[value]) Fail(label + " is one of the machine's, yet is listed");
    if (!item && said_[value]) return;  // said apart as the machine's
    // Holding a file that is not a shortcut, the whole group stays and says
    // why. (Raced, a swap or a file put in may leave other lines.)
    if (named.verdict == Verdict::kAccept && !named.notShortcut.empty() && exists && !Raced() &&
        !c_.HasTrouble() && (!item || item->holds.empty()))
      Fail(label + " holds " + Show(named.notShortcut) + ", which is not a shortcut, but is not named for it");
    if (!item) {
      // Another line may name the same place: the Path's folder as the
      // group's, say.
      if (NamedElsewhere(items, index, named.text)) return;
      if (exists) Fail(label + " still exists but the report does not name it");
      // The settings that named it are gone after the run: a refused value
      // is the only trace of where the product was, while anything is
      // there, and always where nothing could be asked about it (a share,
      // a device, a value longer than any path).
      if (named.verdict == Verdict::kRefuse &&
          (!PlainPlace(named.text) || (!Raced() && platform_.ObjectAt(named.text))))
        Fail(label + " was refused but is not named");
      return;
    }
    // A plain folder that the last look finds gone is not named.
    if (PlainPlace(named.text) && !Raced() && !platform_.ObjectAt(named.text) &&
        !LinkOnTheWay(Fold(named.text)))
      Fail(label + " is named, but nothing is there");
    outcome_.leftForSafety |= item->forSafety;
    // A group that was there, whose listings all fail, cannot be seen into:
    // it is left whole and said so, never emptied of what could be reached.
    const auto was = before_.files.find(named.location);
    if (value == kGroupValue && named.verdict == Verdict::kAccept && !Raced() &&
        c_.failing.count("ListFolderEntries") && was != before_.files.end() &&
        (was->second & (attr::kDirectory | attr::kReparsePoint)) == attr::kDirectory && !item->unseen)
      Fail(label + " could not be listed, yet is not named as holding what could not be read");
    if (!item->userFolder.empty()) {
      CheckUserFolderItem(*item, named.text, named.holdsUserFolder, label);
      return;
    }
    if (named.holdsUserFolder && !Raced())
      Fail(label + " holds the user's own folders, but is not named for them");
    if (item->outside && !named.outsideStartMenu)
      Fail(label + " is named as not in the Start menu, but lies in the user's Programs folder");
    if (!item->holds.empty()) {
      CheckHoldsItem(*item, named, label);
      return;
    }
    if (item->unseen) {
      CheckUnseenItem(named, label);
      return;
    }
    if (item->notFound) {
      Fail(label + " is named as not found: a place where nothing is is not named");
      // No folder, nor a link, is there by that name: nothing, or a file.
      const auto object = platform_.ObjectAt(named.text);
      if (object && (object->attributes & (attr::kDirectory | attr::kReparsePoint)))
        Fail(label + " is named as not found but is there");
      if (named.verdict == Verdict::kRefuse)
        Fail(label + " was refused, yet is named as not found");
      return;
    }
    // Left while swapped, it may still go with the other folder.
    const bool struck = adversary_ && adversary_->StruckDuring(named.text);
    if (!item->forSafety && !exists && !struck) Fail(label + " is named as left but does not exist");
    if (item->forSafety) {
      // Swapped under it, a folder is rightly left.
      if (named.verdict == Verdict::kAccept && !struck)
        Fail(label + " should have been removed, not left for safety");
      // Emptied for this item's sake: the other folder may lie inside it.
      // (Raced, the check of every object outside covers it.)
      const std::vector<const Named*> removable = Removable();
      if (!named.location.empty() && !Raced())
        for (const auto& entry : before_.files) {
          const std::u16string& path = entry.first;
          if (AtOrUnder(path, named.location) && !ExistsExactly(path) &&
              std::none_of(removable.begin(), removable.end(),
                           [&](const Named* n) { return AtOrUnder(path, n->location); })) {
            Fail(label + " is named as left for safety but was emptied");
            break;
          }
        }
    } else if (named.verdict == Verdict::kRefuse) {
      Fail(label + " was refused, yet is named as an ordinary leftover");
    }
  }

  // True when something is at the folded path `path`, looked up by its
  // exact name: a path would lose a trailing space or dot.
  bool ExistsExactly(const std::u16string& path) const {
    const std::vector<FakePlatform::Object> objects = platform_.Objects();
    return std::any_of(objects.begin(), objects.end(),
                       [&](const FakePlatform::Object& o) { return o.path == path; });
  }

  // A group named as holding a file that is not a shortcut: it was looked
  // at (not refused), the file is one, and is there, unless swapped away.
  void CheckHoldsItem(const Item& item, const Named& named, const std::string& label) {
    const bool put = adversary_ && !adversary_->PutDuring(named.text).empty();
    if (named.verdict == Verdict::kRefuse) Fail(label + " was refused, yet is named as holding a file");
    if (named.notShortcut.empty() && !put) Fail(label + " is named as holding a file, but holds only shortcuts");
    if (IsShortcutName(item.holds.substr(item.holds.rfind(u'\\') + 1)))
      Fail(label + " is named as holding a shortcut as if it were none: " + Show(item.holds));
    const bool there = ExistsExactly(Resolve(c_, named.location) + u"\\" + Fold(item.holds));
    const bool struck = adversary_ && adversary_->StruckDuring(named.text);
    if (!struck && !there) Fail(label + " is named as holding " + Show(item.holds) + ", which is not there");
  }

  // A group named as holding what could not be read: it was looked at, a
  // listing or an open failed (or something was swapped under the look),
  // and nothing of it went.
  void CheckUnseenItem(const Named& named, const std::string& label) {
    if (named.verdict == Verdict::kRefuse) Fail(label + " was refused, yet is named as not read");
    if (Raced()) return;
    if (!c_.failing.count("ListFolderEntries") && !c_.failing.count("OpenFolderEntry"))
      Fail(label + " is named as holding what could not be read, but every listing worked");
    for (const auto& entry : before_.files)
      if (AtOrUnder(entry.first, named.location) && !ExistsExactly(entry.first)) {
        Fail(label + " is named as not read, but " + Show(entry.first) + " of it was removed");
        break;
      }
  }

  // A folder named as kept for the user's own folder in it: it holds one,
  // and the one named is one of the user's, in it.
  void CheckUserFolderItem(const Item& item, const std::u16string& text, bool holds,
                           const std::string& label) {
    if (!holds) Fail(label + " is named as holding the user's own folder, but does not");
    const bool known = std::any_of(c_.userFolders.begin(), c_.userFolders.end(), [&](const std::u16string& u) {
      return Bare(u) == Bare(item.userFolder);
    });
    if (!known || !AtOrUnder(Resolve(c_, Fold(item.userFolder)), Resolve(c_, Bare(text))))
      Fail(label + " is named as holding " + Show(item.userFolder) + ", which is none of the user's in it");
  }

  // The recorded folder, or the record's other, holds the user's folders.
  bool RecordHoldsUserFolder(const std::u16string& text) const {
    return PlainDrive(text) && TouchesSystem(c_, Resolve(c_, Fold(text)));
  }

  // True when a line other than the candidate `index` names `text`'s
  // place.
  bool NamedElsewhere(const std::vector<Item>& items, int index, const std::u16string& text) const {
    return std::any_of(items.begin(), items.end(), [&](const Item& item) {
      return item.candidate != index && Bare(candidates_[static_cast<std::size_t>(item.candidate)]) == Bare(text);
    });
  }

  // A folder that can be looked at without asking a share, a device or a
  // path no Windows path can be.
  static bool PlainPlace(const std::u16string& text) {
    return text.size() <= 32767 && PlainDrive(text);
  }

  // A link lies on the way to the folded `location`, or is it: what is
  // there may be anything, or be unknown.
  bool LinkOnTheWay(const std::u16string& location) const {
    return std::any_of(c_.links.begin(), c_.links.end(), [&](const Link& link) {
      return AtOrUnder(location, Fold(link.path));
    });
  }

  // The group the setting names where Windows keeps the account's Start
  // menu: a plain name, none of Windows' own groups there. "" otherwise.
  std::u16string OwnGroupText() const {
    if (!c_.group || c_.group->empty() || c_.unreadableGroup) return u"";
    const std::vector<std::u16string> names = SplitOnSeparators(*c_.group);
    if (!AllOrdinary(names) || Fold(names[0]) == u"STARTUP") return u"";
    const std::u16string text = c_.userProfile + kProgramsInProfile + u"\\" + *c_.group;
    return text.size() > 32767 ? u"" : text;
  }

  // A place of the product's that no decision gave a reason for (the
  // record's other folder, the group in the Start menu): named, plainly,
  // while something is there, unless another line names it.
  void CheckPlainPlace(const std::vector<Item>& items, int index, const std::u16string& text,
                       const char* what, bool mayBeSkipped) {
    if (index < 0) return;
    const Item* item = Find(items, index);
    const std::string label = std::string(what) + " \"" + Show(text) + "\"";
    const bool holds = RecordHoldsUserFolder(text);
    if (item && !item->userFolder.empty()) CheckUserFolderItem(*item, text, holds, label);
    else if (item && item->forSafety) Fail(label + " is named with a reason none gave");
    if (item && holds && item->userFolder.empty())
      Fail(label + " holds the user's own folders, but is not named for them");
    if (Raced()) return;
    const bool there = platform_.ObjectAt(text).has_value();
    const bool either = LinkOnTheWay(Fold(text)) || mayBeSkipped;
    if (item && !there && !LinkOnTheWay(Fold(text))) Fail(label + " is named, but nothing is there");
    if (!item && there && !either && !NamedElsewhere(items, index, text))
      Fail(label + " is still there but not named");
  }

  // The folder the administrators recorded, still there at the end, is
  // named as left unless the Path named it already.
  void CheckRecordedItem(const std::vector<Item>& items) {
    const Item* item = Find(items, recordedIndex_);
    const std::u16string written = RecordedText(c_);
    const bool namedByPath = install_ && Bare(install_->text) == Bare(written);
    const bool expected =
        !RecordedLocation(c_).empty() && !namedByPath && platform_.Exists(written);
    const std::string label = "the recorded folder \"" + Show(written) + "\"";
    const bool holds = RecordHoldsUserFolder(written);
    if (item && !item->userFolder.empty()) CheckUserFolderItem(*item, written, holds, label);
    else if (item && item->forSafety) Fail("the recorded folder is named as left for safety");
    if (item && holds && item->userFolder.empty())
      Fail(label + " holds the user's own folders, but is not named for them");
    if (item && machine_[kRecordValue])
      Fail("the recorded folder is one of the machine's, yet is listed: " + Show(written));
    if (Raced()) return;  // what the adversary moved may be there or not
    if (item && !expected) Fail("the recorded folder is named, but should not be: " + Show(written));
    if (!item && expected) Fail("the recorded folder is still there but not named: " + Show(written));
  }

  void CheckItems(const std::vector<Item>& items) {
    if (install_) CheckFolderItem(items, installIndex_, *install_, "installation folder", kPathValue);
    if (group_) CheckFolderItem(items, groupIndex_, *group_, "group folder", kGroupValue);
    const Item* settings = Find(items, settingsIndex_);
    if ((settings != nullptr) != platform_.HasSettings(SettingsAppName))
      Fail(settings ? "the settings are named but gone" : "the settings remain but are not named");
    if (settings && settings->forSafety) Fail("the settings are named as left for safety");
    const Item* key = Find(items, keyIndex_);
    if ((key != nullptr) != platform_.KeyExists(UninstallKey(c_)))
      Fail(key ? "the Uninstall key is named but gone" : "the Uninstall key remains but is not named");
    if (key && key->forSafety) Fail("the Uninstall key is named as left for safety");
    CheckRecordedItem(items);
    const std::u16string other = OtherRecordedText(c_);
    // The Path's folder names it instead where it is the same.
    CheckPlainPlace(items, otherIndex_, other, "the record's other folder",
                    install_ && Bare(install_->text) == Bare(other));
    // Where the group the Programs value named is this folder, or holds one
    // of the machine's, it is not named a second time, or not at all.
    const std::u16string own = OwnGroupText();
    CheckPlainPlace(items, ownGroupIndex_, own, "the group in the Start menu",
                    (group_ && Resolve(c_, Fold(group_->text)) == Resolve(c_, Fold(own))) ||
                        TouchesSystem(c_, Fold(own)));
    if ((Find(items, unreadablePathIndex_) != nullptr) != c_.unreadablePath)
      Fail(c_.unreadablePath ? "the Path cannot be read, but the report does not say so"
                             : "the Path is said to be unreadable");
    if ((Find(items, unreadableGroupIndex_) != nullptr) != c_.unreadableGroup)
      Fail(c_.unreadableGroup ? "the GrupName cannot be read, but the report does not say so"
                              : "the GrupName is said to be unreadable");
    if (!c_.group || c_.unreadableGroup) return;
    // A group name with no Programs folder to find it in, that no folder
    // can have: where Windows keeps the Start menu, it is looked for.
    const bool unknown = !c_.group->empty() && ProgramsText(c_).empty() &&
                         !AllOrdinary(SplitOnSeparators(*c_.group));
    const Item* notFound = Find(items, notFoundIndex_);
    if ((notFound != nullptr) != unknown)
      Fail(notFound ? "the group is named as not found, yet its folder is known"
                    : "the group's folder cannot be known but the report does not say so");
    if (notFound && notFound->forSafety) Fail("the group not found is named as left for safety");
  }

  const Case& c_;
  FakePlatform& platform_;
  const Snapshot& before_;
  Outcome& outcome_;
  const Adversary* adversary_;
  std::optional<Named> install_, group_;
  std::vector<std::u16string> candidates_;
  bool said_[kValues] = {};
  bool machine_[kValues] = {};
  int installIndex_ = -1, recordedIndex_ = -1, otherIndex_ = -1, groupIndex_ = -1,
      ownGroupIndex_ = -1, settingsIndex_ = -1, keyIndex_ = -1, notFoundIndex_ = -1,
      unreadablePathIndex_ = -1, unreadableGroupIndex_ = -1;
};

}  // namespace

Outcome RunAndCheck(const Case& c, Adversary* adversary) {
  Outcome outcome;
  const std::unique_ptr<FakePlatform> owned =
      adversary ? adversary->MakePlatform() : std::make_unique<FakePlatform>();
  FakePlatform& platform = *owned;
  SetUp(c, platform);
  if (adversary) adversary->Prepare(platform);
  const Snapshot before(platform);
  if (adversary) adversary->Arm(platform);

  frmPrincipal form(platform.Parts());
  Main(platform, form);
  if (!platform.FormLoaded("frmPrincipal")) {
    outcome.failures.push_back("the window did not open");
  } else {
    platform.Click("frmPrincipal", "cmdDesinstal");
    if (adversary) adversary->Disarm(platform);
    Checker(c, platform, before, outcome, adversary).Check();
  }
  outcome.productFolderGone = !platform.Exists(c.productFolder);
  outcome.groupFolderGone = !platform.Exists(c.groupFolder);
  if (!outcome.failures.empty()) outcome.state = platform.ToString();
  return outcome;
}

std::string Report(const Case& c, const Outcome& outcome) {
  std::string text;
  for (const std::string& failure : outcome.failures) text += "  " + failure + "\n";
  return text + c.Describe() + outcome.state;
}

}  // namespace kestrelvin::model
