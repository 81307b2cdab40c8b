/*
 * Stands in for Windows in memory, so that the program can run against files, a registry, settings
 * and forms that a test has seeded. Files live in nodes_ by upper-case path and registry keys in
 * keys_; open handles are kept apart in open_ and handles_ and refer to entries by their key, not
 * by pointer. The seeding methods change this state directly, while the platform methods that act
 * on it mostly log the call first, then ask Fails whether the test wants it to fail, then do the
 * work. Path lookups go through Locate, which follows links, or through Find, which does not. Seed
 * before calling: several methods look entries up with at(), which throws when the entry is
 * missing.
 */
#include "tests/fake/FakePlatform.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <sstream>
#if defined(__GLIBC__)
#include <locale.h>
#endif

namespace kestrelvin::testing {

namespace {

// Win32 error numbers, returned by the registry methods below just as the system's calls return
// them; success is 0.
constexpr std::int32_t kErrorFileNotFound = 2;
constexpr std::int32_t kErrorAccessDenied = 5;
constexpr std::int32_t kErrorInvalidHandle = 6;
constexpr std::int32_t kErrorMoreData = 234;
constexpr std::int32_t kErrorKeyDeleted = 1018;

// The key a path is stored under: upper case, backslashes, and for a drive
// path the same clean-up Windows makes before it looks a path up: "." and
// empty names dropped, ".." taken back, trailing dots and spaces cut.
std::u16string FoldPath(const std::u16string& path) {
  // For example "c:/Data/./Old/../New. " first becomes "C:\DATA\.\OLD\..\NEW. ". Then "." is
  // trimmed to nothing and dropped, ".." takes OLD back, and "NEW. " loses its end, which leaves
  // "C:\DATA\NEW".
  std::u16string folded;
  for (char16_t c : path) {
    if (c == u'/') c = u'\\';
    folded.push_back(UpperLetter(c));
  }
  // Without a drive and a backslash in front, only case and slashes are changed; dots and empty
  // names stay.
  if (folded.size() < 3 || folded[1] != u':' || folded[2] != u'\\') return folded;
  std::vector<std::u16string> names;
  std::size_t start = 3;
  // The walk also runs once with start at the very end: "C:\" and a trailing backslash give an
  // empty name there, which is dropped.
  while (start <= folded.size()) {
    const std::size_t end = std::min(folded.find(u'\\', start), folded.size());
    std::u16string name = folded.substr(start, end - start);
    // This has to be tested before the trimming, which would cut ".." down to nothing and lose the
    // step up. At the drive root there is nothing to take back, so ".." is ignored.
    if (name == u"..") {
      if (!names.empty()) names.pop_back();
    } else {
      while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
      if (!name.empty()) names.push_back(name);
    }
    start = end + 1;
  }
  std::u16string out = folded.substr(0, 3);
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? u"\\" : u"") + names[i];
  return out;
}

// The key of a path exactly as written: upper case and backslashes, nothing
// dropped. Entries reached by name relative to a folder are looked up so.
std::u16string ExactKey(const std::u16string& path) {
  // Nodes are stored under this key, but full paths are looked up by FoldPath. An entry seeded as
  // "C:\Tmp." is therefore reached through a handle on its folder, while the full path "C:\Tmp."
  // leads to "C:\TMP".
  std::u16string folded;
  for (char16_t c : path) {
    if (c == u'/') c = u'\\';
    folded.push_back(UpperLetter(c));
  }
  return folded;
}

// Folds ASCII letters alone. Bytes from 0x80 up are parts of UTF-8 sequences and must pass
// unchanged, so key names that differ in the case of an accented letter stay two names.
std::string FoldKey(const std::string& path) {
  std::string out;
  for (unsigned char c : path) out.push_back(static_cast<char>(c < 0x80 ? std::toupper(c) : c));
  return out;
}

// "C:\A\B" gives "C:\A", and "C:\A" gives "C:\" with its backslash kept. "C:\" is its own parent,
// so code that climbs or compares parents has to stop there. A name without a separator has the
// parent "".
std::u16string ParentOf(const std::u16string& path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return u"";
  if (cut == 2 && path.size() > 1 && path[1] == u':') return path.substr(0, 3);
  return path.substr(0, cut);
}

std::u16string NameOf(const std::u16string& path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

}  // namespace

#if defined(__GLIBC__)
namespace {

// Created on first use and kept until the process ends. It is null where the system lacks this
// locale; the letter functions then fall back to their Latin-1 ranges.
locale_t Utf8Locale() {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return utf8;
}

}  // namespace
#endif

// Works on one UTF-16 unit and returns one unit, so folding never changes a text's length; Rename
// relies on that. Halves of surrogate pairs come back unchanged.
char16_t UpperLetter(char16_t c) {
#if defined(__GLIBC__)
  if (Utf8Locale() && (c < 0xD800 || c > 0xDFFF)) {
    const wint_t upper = towupper_l(c, Utf8Locale());
    if (upper <= 0xFFFF && c != 0x0131 && c != 0x017F) return static_cast<char16_t>(upper);
    return c;
  }
#endif
  // Latin-1 small letters lie 32 above their capitals: 0xE9 becomes 0xC9. 0xF7 is the division
  // sign in the middle of that range, not a letter.
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
    return static_cast<char16_t>(c - 32);
  return c;
}

char16_t LowerLetter(char16_t c) {
#if defined(__GLIBC__)
  if (Utf8Locale() && (c < 0xD800 || c > 0xDFFF)) {
    const wint_t lower = towlower_l(c, Utf8Locale());
    // U+0130 and U+212A (the Kelvin sign) would become the ASCII letters i and k, so they are
    // kept, as their counterparts are in UpperLetter.
    if (lower <= 0xFFFF && c != 0x0130 && c != 0x212A) return static_cast<char16_t>(lower);
    return c;
  }
#endif
  // 0xD7 is the multiplication sign, which sits among the capitals and has no small form.
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
    return static_cast<char16_t>(c + 32);
  return c;
}

// Writes UTF-8 one unit at a time: U+00E9 becomes 0xC3 0xA9. The halves of a surrogate pair are
// written as three bytes each, which Widen reads back as the same two units.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c == 0 ? '0' : c));
      // A NUL is written as a backslash and a zero, so that it shows in the call log. Widen does
      // not turn these two characters back into a NUL.
      if (c == 0) out.replace(out.size() - 1, 1, "\\0");
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Reads what Narrow writes, that is at most three bytes for a unit; longer UTF-8 sequences are not
// expected here.
std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    // A position past the end counts as zero bits, so a sequence cut short still gives a unit
    // without reading outside the text.
    const auto byte = [&](std::size_t at) {
      return at < text.size() ? static_cast<unsigned char>(text[at]) & 0x3F : 0;
    };
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead), i += 1;
    } else if (lead < 0xE0) {
      out.push_back(static_cast<char16_t>(((lead & 0x1F) << 6) | byte(i + 1))), i += 2;
    } else {
      out.push_back(static_cast<char16_t>(((lead & 0x0F) << 12) | (byte(i + 1) << 6) | byte(i + 2)));
      i += 3;
    }
  }
  return out;
}

// ---- Seeding ---------------------------------------------------------------

FakePlatform::Node FakePlatform::MakeNode(const std::u16string& path, std::uint32_t attributes,
                                          const std::u16string& linkTarget) {
  // Each node made here gets a new object number, so seeding the same path again puts a different
  // object there. AddHardLink alone gives two names one number.
  return Node{path, attributes, linkTarget, false, nextObject_++};
}

void FakePlatform::AddFolder(const std::u16string& path, std::uint32_t attributes) {
  const std::u16string parent = ParentOf(path);
  // Missing parents are created from the top down: "C:\A\B" brings "C:\" and "C:\A" with it. The
  // comparison with path ends the recursion at the drive root, which is its own parent.
  if (!parent.empty() && parent != path && !nodes_.count(ExactKey(parent))) AddFolder(parent);
  nodes_[ExactKey(path)] = MakeNode(path, attributes | attr::kDirectory, u"");
}

void FakePlatform::AddFile(const std::u16string& path, std::uint32_t attributes) {
  const std::u16string parent = ParentOf(path);
  if (!parent.empty() && !nodes_.count(ExactKey(parent))) AddFolder(parent);
  nodes_[ExactKey(path)] = MakeNode(path, attributes & ~attr::kDirectory, u"");
}

// A non-empty target is what makes a node a link for the rest of this class; the attribute bits
// are just what callers see. The target need not exist: Locate then finds nothing through the
// link.
void FakePlatform::AddLink(const std::u16string& path, const std::u16string& target,
                           bool toFolder) {
  const std::u16string parent = ParentOf(path);
  if (!parent.empty() && !nodes_.count(ExactKey(parent))) AddFolder(parent);
  nodes_[ExactKey(path)] =
      MakeNode(path, attr::kReparsePoint | (toFolder ? attr::kDirectory : 0), target);
}

// The new name copies the node with its object number, which is how RemoveFile recognises two
// names of one file. Attributes are copied too, not shared. The target must already be there, or
// at() throws.
void FakePlatform::AddHardLink(const std::u16string& path, const std::u16string& target) {
  const Node& file = nodes_.at(ExactKey(target));
  const std::u16string parent = ParentOf(path);
  if (!parent.empty() && !nodes_.count(ExactKey(parent))) AddFolder(parent);
  Node name = file;
  name.path = path;
  nodes_[ExactKey(path)] = name;
}

// A locked file is refused by RemoveFile. Erase and Rename do not look at the lock, so a test can
// still move or drop the file itself.
void FakePlatform::LockFile(const std::u16string& path) { nodes_.at(ExactKey(path)).locked = true; }

// The file has to be added before it can be locked, since LockFile throws for a missing path.
void FakePlatform::SetOwnProgram(const std::u16string& path) {
  AddFile(path);
  LockFile(path);
  ownProgramKey_ = ExactKey(path);
}

// Does not follow links on the way: a file in a linked folder is found by its real path, not by
// the path through the link.
bool FakePlatform::Exists(const std::u16string& path) const { return Find(path) != nullptr; }

std::uint32_t FakePlatform::AttributesOf(const std::u16string& path) const {
  // Paths() gives names exactly as stored, trailing dots and all.
  const auto exact = nodes_.find(ExactKey(path));
  // The path must name a stored node, exactly or after FoldPath; there is no result for a missing
  // one.
  return exact != nodes_.end() ? exact->second.attributes : Find(path)->attributes;
}

std::set<std::u16string> FakePlatform::Paths() const {
  std::set<std::u16string> out;
  for (const auto& [folded, node] : nodes_) out.insert(folded);
  return out;
}

// Links on the way are followed, but a link at the end is described as itself. With a link C:\L to
// C:\D, asking for "C:\L\F" gives the key "C:\D\F".
std::optional<FakePlatform::Object> FakePlatform::ObjectAt(const std::u16string& path) const {
  const std::optional<std::u16string> key = Locate(path, false);
  if (!key) return std::nullopt;
  const Node& node = nodes_.at(*key);
  return Object{*key, node.id, node.attributes};
}

std::vector<FakePlatform::Object> FakePlatform::Objects() const {
  std::vector<Object> out;
  for (const auto& [key, node] : nodes_) out.push_back({key, node.id, node.attributes});
  return out;
}

// An open handle pins the entry it was opened on and nothing above it: with a handle on C:\A\B,
// C:\A is not pinned. Both sides are real locations, so a path through a link is recognised as
// well.
bool FakePlatform::IsPinned(const std::u16string& path) const {
  const std::optional<std::u16string> key = Locate(path, false);
  return key && std::any_of(open_.begin(), open_.end(),
                            [&](const auto& open) { return open.second.key == *key; });
}

// Moves an entry with all that lies below it, as another program might between two calls. It is
// not logged, and a refusal leaves everything as it was.
bool FakePlatform::Rename(const std::u16string& from, const std::u16string& to) {
  const std::optional<std::u16string> key = Locate(from, false);
  const std::optional<std::u16string> parent = Locate(ParentOf(to), true);
  // Refused for a missing source, a drive root (three characters or fewer), a missing parent of
  // the new name, a source with an open handle, and a new name already taken.
  if (!key || key->size() <= 3 || !parent || IsPinned(from) || Locate(to, false)) return false;
  const std::u16string target = (parent->size() == 3 ? *parent : *parent + u"\\") +
                                ExactKey(NameOf(to));
  // A folder cannot move onto or below itself. The backslash in the comparison matters: from C:\A,
  // "C:\A\B" is refused while "C:\AB" is allowed.
  if (target == *key || target.compare(0, key->size() + 1, *key + u"\\") == 0) return false;
  const auto moved = [&](const std::u16string& k) {
    return k == *key || k.compare(0, key->size() + 1, *key + u"\\") == 0;
  };
  // Moved nodes are collected aside and put back after the loop, so that the walk meets old names
  // alone.
  std::map<std::u16string, Node> renamed;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (!moved(it->first)) {
      ++it;
      continue;
    }
    Node node = it->second;
    // The part below the moved entry is cut from the key, and a piece of equal length from the
    // path as written. Moving C:\Old to C:\New, "\SUB\A.TXT" has 10 units, so the last 10 of the
    // path, "\Sub\a.txt", keep their case in "C:\New\Sub\a.txt".
    const std::u16string rest = it->first.substr(key->size());
    node.path = (parent->size() == 3 ? *parent : *parent + u"\\") + NameOf(to) +
                node.path.substr(node.path.size() - rest.size());
    renamed[target + rest] = node;
    it = nodes_.erase(it);
  }
  nodes_.insert(renamed.begin(), renamed.end());
  // Refusing a pinned source covers the top entry alone; handles further down may be open and must
  // go on pointing at the same entries under their new keys. The shown path stays as the caller
  // first wrote it.
  for (auto& [handle, open] : open_)
    if (moved(open.key)) open.key = target + open.key.substr(key->size());
  if (moved(ownProgramKey_) && !ownProgramKey_.empty())
    ownProgramKey_ = target + ownProgramKey_.substr(key->size());
  return true;
}

// Removes an entry behind the program's back: nothing is logged, and neither locks nor the
// read-only attribute count. Drive roots, entries with an open handle and real folders that still
// have children stay.
bool FakePlatform::Erase(const std::u16string& path) {
  const std::optional<std::u16string> key = Locate(path, false);
  if (!key || key->size() <= 3 || IsPinned(path)) return false;
  const Node& node = nodes_.at(*key);
  if (node.linkTarget.empty() && (node.attributes & attr::kDirectory) && !Children(*key).empty())
    return false;
  nodes_.erase(*key);
  return true;
}

void FakePlatform::AddKey(const std::string& fullPath) {
  const std::size_t cut = fullPath.rfind('\\');
  // The hive names are four characters long, so in "HKCU\Software" the cut is 4 and the climb
  // ends: the bare "HKCU" is not stored as a key. "HKCU\Software\App" cuts at 13 and adds
  // "HKCU\Software" first.
  if (cut != std::string::npos && cut > 4) AddKey(fullPath.substr(0, cut));
  // The lookup creates the key when it is missing and leaves the values of an existing one alone.
  keys_[FoldKey(fullPath)];
  // A key made again can be opened again, even if its deletion was still pending.
  markedForDeletion_.erase(FoldKey(fullPath));
}

void FakePlatform::SetValue(const std::string& fullPath, const std::string& name,
                            std::uint32_t type, const std::string& bytes) {
  AddKey(fullPath);
  keys_[FoldKey(fullPath)][FoldKey(name)] = Value{type, bytes};
}

void FakePlatform::SetString(const std::string& fullPath, const std::string& name,
                             const std::string& text) {
  // The terminating NUL is part of the stored data, one byte per character. "Ab" is 3 bytes here
  // and is reported by RegQueryValueExW as 6.
  SetValue(fullPath, name, kRegSz, text + std::string(1, '\0'));
}

void FakePlatform::SetDword(const std::string& fullPath, const std::string& name,
                            std::int32_t number) {
  std::string bytes(sizeof number, '\0');
  std::memcpy(bytes.data(), &number, sizeof number);
  SetValue(fullPath, name, kRegDword, bytes);
}

void FakePlatform::SetWideText(const std::string& fullPath, const std::string& name,
                               const std::u16string& text, std::uint32_t type) {
  // UTF-16 with the low byte first and the terminating NUL included: U+00E9 becomes the bytes E9
  // 00 00 00.
  std::string bytes;
  for (char16_t c : text + u'\0') {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  SetValue(fullPath, name, type, bytes);
  // Marking comes after SetValue, because the value must exist by then. Without the mark,
  // RegQueryValueExW would take the bytes for code page text and widen them a second time.
  MarkWide(fullPath, name);
}

void FakePlatform::MarkWide(const std::string& fullPath, const std::string& name) {
  keys_.at(FoldKey(fullPath)).at(FoldKey(name)).wide = true;
}

void FakePlatform::RemoveValue(const std::string& fullPath, const std::string& name) {
  keys_[FoldKey(fullPath)].erase(FoldKey(name));
}

bool FakePlatform::KeyExists(const std::string& fullPath) const {
  return keys_.count(FoldKey(fullPath)) > 0;
}

std::set<std::string> FakePlatform::Keys() const {
  std::set<std::string> out;
  for (const auto& [path, values] : keys_) out.insert(path);
  return out;
}

void FakePlatform::Click(const std::string& formName, const std::string& controlName) {
  // The form must be loaded. The events pointer is read before the call, so the handler may unload
  // its own form.
  forms_.at(formName).events->OnClick(controlName);
}

// Gives "" both for a form that is not loaded and for a control whose text was never set.
std::u16string FakePlatform::ControlText(const std::string& formName,
                                         const std::string& controlName) const {
  const auto form = forms_.find(formName);
  if (form == forms_.end()) return u"";
  const auto text = form->second.texts.find(controlName);
  return text == form->second.texts.end() ? u"" : text->second;
}

std::string FakePlatform::ToString() const {
  std::ostringstream out;
  out << "files:\n";
  for (const auto& [folded, node] : nodes_) {
    // The stream keeps its number base, so it is set back to decimal here for the sizes and types
    // printed further down.
    out << "  " << Narrow(node.path) << " attr=0x" << std::hex << node.attributes << std::dec;
    if (!node.linkTarget.empty()) out << " -> " << Narrow(node.linkTarget);
    if (node.locked) out << " (locked)";
    out << "\n";
  }
  out << "registry:\n";
  for (const auto& [path, values] : keys_) {
    out << "  " << path << "\n";
    for (const auto& [name, value] : values)
      out << "    " << name << " type=" << value.type << " bytes=" << value.bytes.size() << "\n";
  }
  out << "settings:\n";
  for (const auto& [app, sections] : settings)
    for (const auto& [section, entries] : sections)
      for (const auto& [key, value] : entries)
        out << "  " << Narrow(app) << "/" << Narrow(section) << "/" << Narrow(key) << " = "
            << Narrow(value) << "\n";
  out << "calls:\n";
  for (const std::string& call : calls) out << "  " << call << "\n";
  return out.str();
}

// ---- Internals -------------------------------------------------------------

bool FakePlatform::Fails(const std::string& op, const std::u16string& path) const {
  // An entry in failing is either the operation alone, which fails for any path, or the operation,
  // a space and the path, such as "RemoveFile C:\A\b.txt". The path has to match exactly, case
  // included, as the caller passes it or as the handle shows it.
  return failing.count(op) > 0 || failing.count(op + " " + Narrow(path)) > 0;
}

void FakePlatform::Record(const std::string& op, const std::u16string& path) {
  calls.push_back(path.empty() ? op : op + " " + Narrow(path));
  // The hook runs after the call is logged and before it takes effect, so a test can change files
  // at exactly that point, with Rename or Erase for instance.
  if (beforeCall) beforeCall(calls.back());
}

// A NUL inside a path matches nothing, rather than cutting the path short. The pointer is good
// until the node is erased.
const FakePlatform::Node* FakePlatform::Find(const std::u16string& path) const {
  if (path.find(u'\0') != std::u16string::npos) return nullptr;
  const auto found = nodes_.find(FoldPath(path));
  return found == nodes_.end() ? nullptr : &found->second;
}

// Direct children alone, found by going through all the nodes. A drive root has to be left out
// explicitly, since ParentOf names it as its own parent.
std::vector<const FakePlatform::Node*> FakePlatform::Children(const std::u16string& key) const {
  std::vector<const Node*> out;
  for (const auto& [folded, node] : nodes_)
    if (folded != key && ParentOf(folded) == key) out.push_back(&node);
  return out;
}

// Gives the key of the place a path really leads to. With a link C:\Docs to D:\Store,
// "C:\Docs\a.txt" gives "D:\STORE\A.TXT"; "C:\Docs" itself gives "C:\DOCS", or "D:\STORE" when
// followLast is set.
std::optional<std::u16string> FakePlatform::Locate(const std::u16string& path, bool followLast,
                                                   int depth) const {
  // The depth limit ends links that lead back to themselves; such a path counts as missing.
  if (depth > 16 || path.find(u'\0') != std::u16string::npos) return std::nullopt;
  // ".." is taken back by name before any link is followed, so "C:\L\..\F" is "C:\F" wherever L
  // leads.
  const std::u16string folded = FoldPath(path);
  if (folded.size() < 3 || folded[1] != u':' || folded[2] != u'\\')
    return nodes_.count(folded) ? std::optional<std::u16string>(folded) : std::nullopt;
  std::u16string at = folded.substr(0, 3);
  if (!nodes_.count(at)) return std::nullopt;
  std::size_t start = 3;
  while (start < folded.size()) {
    const std::size_t end = std::min(folded.find(u'\\', start), folded.size());
    // A drive root already ends in a backslash and must not get a second one, or the key would
    // match no node.
    at = (at.size() == 3 ? at : at + u"\\") + folded.substr(start, end - start);
    const auto node = nodes_.find(at);
    if (node == nodes_.end()) return std::nullopt;
    const bool last = end == folded.size();
    if (!node->second.linkTarget.empty() && (!last || followLast)) {
      // The target is resolved to its end, so a chain of links leads to a real entry, and the walk
      // goes on from there. A link with a missing target makes the whole path missing.
      const std::optional<std::u16string> target = Locate(node->second.linkTarget, true, depth + 1);
      if (!target) return std::nullopt;
      at = *target;
    }
    start = end + 1;
  }
  return at;
}

// An empty result means an unknown or closed handle. A handle stands for the path it was opened
// on, so with one on HKCU\SOFTWARE the sub-key "App" gives "HKCU\SOFTWARE\App"; callers fold the
// case themselves.
std::string FakePlatform::KeyPathOf(RegKey key, const std::string& subKey) const {
  std::string base;
  if (key == kHkeyCurrentUser) base = "HKCU";
  else if (key == kHkeyLocalMachine) base = "HKLM";
  else if (handles_.count(key)) base = handles_.at(key);
  else return "";
  return subKey.empty() ? base : base + "\\" + subKey;
}

// ---- User interface --------------------------------------------------------

int FakePlatform::ShowMessage(const std::u16string& text, int style) {
  Record("ShowMessage " + std::to_string(style), text);
  // MessageBoxW also returns 0 when it fails. The box then does not count as shown and uses up no
  // answer.
  if (Fails("ShowMessage")) return 0;
  messages.push_back({title, text, style});
  // Answers are used in the order they were queued; once they run out, boxes are answered with OK.
  if (answers.empty()) return mb::kResultOk;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

void FakePlatform::SetApplicationTitle(const std::u16string& newTitle) {
  Record("SetApplicationTitle", newTitle);
  title = newTitle;
}

bool FakePlatform::IsPreviousInstanceRunning() {
  Record("IsPreviousInstanceRunning");
  return previousInstance;
}

bool FakePlatform::LoadForm(const FormSpec& spec, FormEvents& events) {
  Record("LoadForm " + spec.name);
  if (Fails("LoadForm")) return false;
  // The form is entered before its load event runs, because the handler may set control texts, and
  // SetControlText throws for a form that is not loaded.
  forms_[spec.name] = Form{&events, {}};
  events.OnLoad();
  Record("ShowForm " + spec.name);
  return true;
}

void FakePlatform::SetControlText(const std::string& formName, const std::string& controlName,
                                  const std::u16string& text) {
  Record("SetControlText " + formName + "." + controlName, text);
  forms_.at(formName).texts[controlName] = text;
}

void FakePlatform::UnloadForm(const std::string& formName) {
  Record("UnloadForm " + formName);
  forms_.erase(formName);
}

void FakePlatform::SetWaitPointer() {
  Record("SetWaitPointer");
  waitPointer = true;
}

void FakePlatform::SetDefaultPointer() {
  Record("SetDefaultPointer");
  waitPointer = false;
}

// ---- Settings --------------------------------------------------------------

SettingLookup FakePlatform::LookUpSetting(const std::u16string& appName,
                                          const std::u16string& section,
                                          const std::u16string& key) {
  Record("ReadSetting " + Narrow(appName) + "/" + Narrow(section) + "/" + Narrow(key));
  // Asked without a path, so this makes all lookups fail; a single entry is made unreadable
  // through unreadableSettings. The operation is called "ReadSetting" both here and in the log.
  if (Fails("ReadSetting")) return {Presence::kUnknown, u""};
  // Nothing is read through a link.
  if (settingsLinks.count(appName) || settingsLinks.count(appName + u"\\" + section))
    return {Presence::kAbsent, u""};
  const auto app = settings.find(appName);
  if (app == settings.end()) return {Presence::kAbsent, u""};
  const auto sec = app->second.find(section);
  if (sec == app->second.end()) return {Presence::kAbsent, u""};
  const auto entry = sec->second.find(key);
  if (entry == sec->second.end()) return {Presence::kAbsent, u""};
  // Checked after the entry is found: a missing entry stays absent even when it is listed as
  // unreadable.
  if (unreadableSettings.count(appName + u"\\" + section + u"\\" + key))
    return {Presence::kUnknown, u""};
  return {Presence::kThere, entry->second};
}

bool FakePlatform::DeleteAllSettings(const std::u16string& appName) {
  Record("DeleteAllSettings", appName);
  if (Fails("DeleteAllSettings")) return false;
  // A link goes alone, whatever it leads to; so do links below the key.
  bool removed = settingsLinks.erase(appName) > 0;
  // Matches names that begin with the application and a backslash, so for "App" the link
  // "App\Main" goes and "App2\Main" stays.
  for (auto link = settingsLinks.begin(); link != settingsLinks.end();)
    link = link->first.rfind(appName + u"\\", 0) == 0 ? (removed = true, settingsLinks.erase(link))
                                                      : std::next(link);
  // The erase comes first in the condition so that it runs even when a link was already removed.
  // The result is false when there was nothing to delete.
  return settings.erase(appName) > 0 || removed;
}

// The same question as SettingsExist without a log entry. A link in place of the application's key
// counts as there, although LookUpSetting reads nothing through it.
bool FakePlatform::HasSettings(const std::u16string& appName) const {
  return settings.count(appName) > 0 || settingsLinks.count(appName) > 0;
}

bool FakePlatform::SettingsExist(const std::u16string& appName) {
  Record("SettingsExist", appName);
  return HasSettings(appName);
}

std::u16string FakePlatform::DescribeSettingsLocation(const std::u16string& appName) {
  return u"HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\" + appName;
}

// ---- Registry --------------------------------------------------------------

std::int32_t FakePlatform::RegOpenKeyExW(RegKey key, const std::u16string& subKey,
                                         std::uint32_t, std::uint32_t access, RegKey& result) {
  // Registry calls are logged directly and not through Record, so the beforeCall hook does not run
  // for them.
  calls.push_back("RegOpenKeyExW " + std::to_string(key) + " " + Narrow(subKey) + " access=" +
                  std::to_string(access));
  const std::string path = KeyPathOf(key, Narrow(subKey));
  if (path.empty()) return kErrorInvalidHandle;
  // A failure has two names here: with "denied" the caller sees access refused, without it a key
  // that is not there.
  if (Fails("RegOpenKeyExW denied", subKey)) return kErrorAccessDenied;
  // This must come before the existence test: RegDeleteKeyW has already taken the key out of
  // keys_, and it would otherwise be reported as not found.
  if (markedForDeletion_.count(FoldKey(path))) return kErrorKeyDeleted;
  if (Fails("RegOpenKeyExW") || !KeyExists(path)) return kErrorFileNotFound;
  result = nextHandle_++;
  handles_[result] = FoldKey(path);
  return 0;
}

// Text that an ANSI program wrote is kept as Windows keeps all text, in
// UTF-16: read in the code page.
std::int32_t FakePlatform::RegQueryValueExW(RegKey key, const std::u16string& valueName,
                                            std::uint32_t& type, std::uint8_t* data,
                                            std::uint32_t& size) {
  calls.push_back("RegQueryValueExW " + Narrow(valueName) + (data ? " data" : " size"));
  // The call that asks for the size and the one that fetches the data fail under different names,
  // so a test can let the first succeed and the second fail.
  if (Fails(data ? "RegQueryValueExW data" : "RegQueryValueExW size", valueName))
    return kErrorAccessDenied;
  const auto handle = handles_.find(key);
  if (handle == handles_.end()) return kErrorInvalidHandle;
  const auto& values = keys_.at(handle->second);
  const auto value = values.find(FoldKey(Narrow(valueName)));
  if (value == values.end()) return kErrorFileNotFound;
  type = value->second.type;
  std::string bytes = value->second.bytes;
  const bool text = type == kRegSz || type == kRegExpandSz || type == 7;
  // Each code page byte becomes one UTF-16 unit, low byte first, so the size doubles: "A" with its
  // NUL goes from 2 bytes to 4.
  if (text && !value->second.wide) {
    std::string widened;
    for (char16_t c : FromAnsi(bytes))
      widened += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    bytes = widened;
  }
  const auto needed = static_cast<std::uint32_t>(bytes.size());
  if (data == nullptr) {
    size = needed;
    return 0;
  }
  // Nothing is copied into a buffer that is too small; size then says how many bytes are needed,
  // so that the caller can ask again.
  if (size < needed) {
    size = needed;
    return kErrorMoreData;
  }
  std::copy(bytes.begin(), bytes.end(), data);
  size = needed;
  return 0;
}

namespace {

// Each %NAME% of `variables` (by upper-case name) replaced by its value.
std::u16string Expand(const std::u16string& text,
                      const std::map<std::u16string, std::u16string>& variables) {
  // With WINDIR standing for C:\WINDOWS, "%windir%\a" has its signs at 0 and 7. The name is folded
  // to WINDIR and found, the walk goes on at 8, and "\a" is added at the end. Inserted values are
  // not searched for further names.
  std::u16string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(u'%', at);
    const std::size_t close = open == std::u16string::npos ? open : text.find(u'%', open + 1);
    // A percent sign without a partner ends the walk, and the rest of the text is kept as it
    // stands.
    if (close == std::u16string::npos) break;
    std::u16string name = text.substr(open + 1, close - open - 1);
    for (char16_t& c : name) c = UpperLetter(c);
    const auto found = variables.find(name);
    out += text.substr(at, open - at);
    if (found != variables.end()) {
      out += found->second;
      at = close + 1;
    } else {
      // An unknown name stays as written; its closing % may open the next.
      out += u'%' + text.substr(open + 1, close - open - 1);
      // In "%A%WINDIR%" the name A is unknown, so "%A" is written out and the walk resumes on the
      // second sign, which then opens WINDIR.
      at = close;
    }
  }
  return out + text.substr(std::min(at, text.size()));
}

}  // namespace

std::u16string FakePlatform::ExpandSystemText(const std::u16string& text) {
  Record("ExpandSystemText", text);
  return Expand(text, systemVariables);
}

std::int32_t FakePlatform::RegCloseKey(RegKey key) {
  calls.push_back("RegCloseKey");
  // Closing a handle twice is reported as an invalid handle.
  return handles_.erase(key) ? 0 : kErrorInvalidHandle;
}

std::int32_t FakePlatform::RegDeleteKeyW(RegKey key, const std::u16string& subKey) {
  calls.push_back("RegDeleteKeyW " + Narrow(subKey));
  const std::string path = FoldKey(KeyPathOf(key, Narrow(subKey)));
  if (Fails("RegDeleteKeyW", subKey) || !keys_.count(path)) return kErrorFileNotFound;
  // A key with sub-keys is refused. The backslash belongs to the comparison, so HKCU\AB is no
  // sub-key of HKCU\A.
  for (const auto& [other, values] : keys_)
    if (other.size() > path.size() && other.compare(0, path.size() + 1, path + "\\") == 0)
      return kErrorAccessDenied;  // Has sub-keys.
  keys_.erase(path);
  // A key that another program holds open is gone from the listing at once, but opening it reports
  // a pending deletion until AddKey creates it again.
  for (const std::string& held : keysHeldElsewhere)
    if (FoldKey(held) == path) markedForDeletion_.insert(path);
  return 0;
}

std::u16string FakePlatform::FromAnsi(const std::string& bytes) {
  return FromCodePage(codePage, bytes);
}

// Turns a name in code page bytes into the UTF-8 form that the registry calls look names up and
// log them in.
std::string FakePlatform::AnsiName(const std::string& bytes) const {
  return Narrow(FromCodePage(codePage, bytes));
}

// ---- File system -----------------------------------------------------------

FileHandle FakePlatform::OpenHandle(const std::u16string& key, const std::u16string& shown,
                                    bool deletable) {
  const FileHandle handle = nextFileHandle_++;
  // The key is the real location and follows a Rename; shown is the path as the caller reached it,
  // used for the log and for matching failures.
  open_[handle] = OpenFile{key, shown, deletable};
  return handle;
}

const FakePlatform::OpenFile* FakePlatform::OpenFileOf(FileHandle handle) const {
  const auto found = open_.find(handle);
  // Null for a closed or unknown handle. Callers then return their empty result without logging
  // anything.
  return found == open_.end() ? nullptr : &found->second;
}

// The key whose children a handle reaches: the folder itself, or for a link the end of its chain.
// None when the node has gone since the handle was opened or the link leads nowhere.
std::optional<std::u16string> FakePlatform::ContentKey(const OpenFile& file) const {
  const auto node = nodes_.find(file.key);
  if (node == nodes_.end()) return std::nullopt;
  // Through a handle on a folder link, the target's entries are reached, as
  // when a caller follows the link.
  if (!node->second.linkTarget.empty()) return Locate(node->second.linkTarget, true);
  return file.key;
}

OpenedFolder FakePlatform::OpenFolderForRemoval(const std::u16string& path) {
  Record("OpenFolderForRemoval", path);
  // A link at the end of the path is opened as itself. A plain file opens too; the returned
  // attributes tell the caller what it got.
  const std::optional<std::u16string> key = Locate(path, false);
  if (!key || Fails("OpenFolderForRemoval", path)) return {};
  // Without delete access the folder still opens and can be listed, but RemoveFolder will refuse
  // the handle.
  const bool deletable = !Fails("DeleteAccess", path);
  return {OpenHandle(*key, path, deletable), nodes_.at(*key).attributes, deletable};
}

OpenedFolder FakePlatform::OpenFolderEntry(FileHandle parent, const std::u16string& name) {
  const OpenFile* folder = OpenFileOf(parent);
  if (!folder) return {};
  const std::u16string shown = folder->shown + u"\\" + name;
  Record("OpenFolderEntry", shown);
  const std::optional<std::u16string> base = ContentKey(*folder);
  if (!base || name.empty() || name.find_first_of(u"\\/") != std::u16string::npos ||
      Fails("OpenFolderEntry", shown))
    return {};
  // The entry is looked up exactly as named, so "tmp." is not taken for "tmp", and an entry that
  // is a link is opened as itself.
  const std::u16string key = *base + u"\\" + ExactKey(name);
  const auto node = nodes_.find(key);
  if (node == nodes_.end()) return {};
  const bool deletable = !Fails("DeleteAccess", shown);
  return {OpenHandle(key, shown, deletable), node->second.attributes, deletable};
}

std::u16string FakePlatform::RealPathOf(FileHandle folder) {
  const OpenFile* file = OpenFileOf(folder);
  if (!file) return u"";
  Record("RealPathOf", file->shown);
  if (Fails("RealPathOf", file->shown)) return u"";
  const auto node = nodes_.find(file->key);
  // Gives the entry's present path, so a Rename since the opening shows here. For a link it is the
  // link's own path, not its target's.
  return node == nodes_.end() ? u"" : node->second.path;
}

FolderListing FakePlatform::ListFolderEntries(FileHandle folder, std::uint32_t attributeMask) {
  const OpenFile* file = OpenFileOf(folder);
  if (!file) return std::nullopt;
  Record("ListFolderEntries", file->shown);
  const std::optional<std::u16string> key = ContentKey(*file);
  if (!key || Fails("ListFolderEntries", file->shown) ||
      !(nodes_.at(*key).attributes & attr::kDirectory))
    return std::nullopt;
  // These two head the list for any folder, so callers have to skip them before they descend.
  std::vector<FolderEntry> entries = {{u".", attr::kDirectory}, {u"..", attr::kDirectory}};
  for (const Node* child : Children(*key)) {
    const std::uint32_t hiddenBits =
        child->attributes & (attr::kHidden | attr::kSystem | attr::kDirectory);
    // An entry is listed when its hidden, system and directory bits are all in the mask. With a
    // mask of hidden alone, a plain or a hidden file is listed, but not one that is hidden and
    // system, nor a folder.
    if ((hiddenBits & ~attributeMask) == 0)
      entries.push_back({NameOf(child->path), child->attributes});
  }
  return entries;
}

bool FakePlatform::RemoveFile(FileHandle parent, const std::u16string& name) {
  const OpenFile* folder = OpenFileOf(parent);
  if (!folder) return false;
  const std::u16string shown = folder->shown + u"\\" + name;
  Record("RemoveFile", shown);
  const std::optional<std::u16string> base = ContentKey(*folder);
  if (!base || name.empty() || name.find_first_of(u"\\/") != std::u16string::npos ||
      Fails("RemoveFile", shown))
    return false;
  const std::u16string key = *base + u"\\" + ExactKey(name);
  const auto node = nodes_.find(key);
  if (node == nodes_.end() || node->second.locked) return false;
  // A read-only file with other names cannot lose the attribute that keeps
  // it without the other names losing it too: it stays.
  const ObjectId id = node->second.id;
  // A read-only file with a single name goes, and so does a link.
  if ((node->second.attributes & attr::kReadOnly) && node->second.linkTarget.empty() &&
      std::count_if(nodes_.begin(), nodes_.end(),
                    [&](const auto& other) { return other.second.id == id; }) > 1)
    return false;
  // A real folder goes only when empty; a link of either kind goes as itself.
  if (node->second.linkTarget.empty() && (node->second.attributes & attr::kDirectory) &&
      !Children(key).empty())
    return false;
  nodes_.erase(node);
  return true;
}

bool FakePlatform::RemoveFolder(FileHandle folder) {
  const OpenFile* file = OpenFileOf(folder);
  if (!file) return false;
  Record("RemoveFolder", file->shown);
  const auto node = nodes_.find(file->key);
  if (node == nodes_.end() || !file->deletable || Fails("RemoveFolder", file->shown) ||
      !(node->second.attributes & attr::kDirectory))
    return false;
  if (node->second.linkTarget.empty() && !Children(file->key).empty()) return false;
  // The handle stays open after this and must still be closed; listing through it now finds
  // nothing.
  nodes_.erase(node);
  return true;
}

void FakePlatform::CloseFolder(FileHandle folder) {
  const OpenFile* file = OpenFileOf(folder);
  if (!file) return;
  // Logged before the erase, because file points into open_ and is gone afterwards.
  Record("CloseFolder", file->shown);
  open_.erase(folder);
}

AttributesLookup FakePlatform::ReadAttributes(const std::u16string& path) {
  Record("ReadAttributes", path);
  if (Fails("ReadAttributes", path)) return {Presence::kUnknown, 0};
  // The attributes of a link at the end are the link's own, so a caller can see the reparse point.
  const std::optional<std::u16string> key = Locate(path, false);
  if (!key) return {Presence::kAbsent, 0};
  return {Presence::kThere, nodes_.at(*key).attributes};
}

FolderLookup FakePlatform::ResolveFolder(const std::u16string& path) {
  Record("ResolveFolder", path);
  if (Fails("ResolveFolder", path)) return {Presence::kUnknown, u""};
  // Here a link at the end is followed, and a path that leads to a file counts as no folder. The
  // result is the target's stored path, not its upper-case key.
  const std::optional<std::u16string> key = Locate(path, true);
  if (!key || !(nodes_.at(*key).attributes & attr::kDirectory)) return {Presence::kAbsent, u""};
  return {Presence::kThere, nodes_.at(*key).path};
}

// ---- This program's own file -----------------------------------------------

void FakePlatform::LeaveCurrentFolder() {
  Record("LeaveCurrentFolder");
  leftCurrentFolder = true;
}

std::u16string FakePlatform::OwnProgramFile() {
  Record("OwnProgramFile");
  // Rename keeps the key up to date, so a moved program reports its new path; with no program
  // seeded the result is "".
  const auto node = nodes_.find(ownProgramKey_);
  return node == nodes_.end() ? u"" : node->second.path;
}

bool FakePlatform::IsOwnProgramFile(const std::u16string& path) {
  Record("IsOwnProgramFile", path);
  const std::optional<std::u16string> key = Locate(path, false);
  // Compares places, not objects: another hard link to the program's file is not the program's
  // file here.
  return key && !ownProgramKey_.empty() && *key == ownProgramKey_;
}

bool FakePlatform::DeleteAtRestart(const std::u16string& path) {
  Record("DeleteAtRestart", path);
  if (Fails("DeleteAtRestart", path)) return false;
  // Notes the request alone; the file stays in nodes_.
  atRestart.push_back(path);
  return true;
}

// ---- The machine's folders -------------------------------------------------

std::vector<std::u16string> FakePlatform::SystemFolders() { return systemFolders; }

std::vector<std::u16string> FakePlatform::UserFolders() { return userFolders; }

std::vector<std::u16string> FakePlatform::SystemTrees() { return systemTrees; }

std::u16string FakePlatform::UserProfileFolder() { return userProfile; }

std::vector<std::u16string> FakePlatform::ProfileFolders() {
  std::vector<std::u16string> out = profileList;
  // Listed through the root as written, a link there followed, as a listing
  // by path follows it.
  const std::optional<std::u16string> root =
      profilesRoot.empty() ? std::nullopt : Locate(profilesRoot, true);
  // Files and links among the entries are skipped. Names are put behind the root as written, even
  // when the root is itself a link, and may repeat ones from profileList.
  if (root)
    for (const Node* child : Children(*root))
      if ((child->attributes & attr::kDirectory) && !(child->attributes & attr::kReparsePoint))
        out.push_back(profilesRoot + u"\\" + NameOf(child->path));
  return out;
}

std::vector<std::u16string> FakePlatform::SharedDataFolders() { return sharedDataFolders; }

std::vector<std::u16string> FakePlatform::ProgramFilesFolders() { return programFilesFolders; }

std::vector<std::u16string> FakePlatform::ComputerNames() { return computerNames; }

std::vector<DriveVolume> FakePlatform::DriveVolumes() { return driveVolumes; }

// ---- Code pages ------------------------------------------------------------

namespace {
constexpr char16_t kFirstHalfWidthKatakana = 0xFF61;  // at 0xA1 in code page 932
// These 63 bytes map in order onto the units from 0xFF61 to 0xFF9F: byte 0xB1 is 0x10 past the
// first and becomes 0xFF71.
constexpr unsigned char kFirstKatakanaByte = 0xA1, kLastKatakanaByte = 0xDF;
// Stands for a byte that FromCodePage has no letter for.
constexpr char16_t kNoLetter = 0x30FB;
}  // namespace

// Models two code pages: 1252 as one byte for each unit below 0x100, and 932 with its half-width
// katakana. Under other numbers just ASCII passes. What has no byte becomes '?', so the way back
// may give a different text.
std::string ToCodePage(std::uint32_t codePage, const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80 || (codePage == 1252 && c < 0x100)) {
      out.push_back(static_cast<char>(c));
    } else if (codePage == 932 && c >= kFirstHalfWidthKatakana &&
               c <= kFirstHalfWidthKatakana + (kLastKatakanaByte - kFirstKatakanaByte)) {
      out.push_back(static_cast<char>(kFirstKatakanaByte + (c - kFirstHalfWidthKatakana)));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

// Gives exactly one unit per byte. Two-byte characters of code page 932 are not put together: a
// byte outside ASCII and the katakana range becomes kNoLetter by itself.
std::u16string FromCodePage(std::uint32_t codePage, const std::string& bytes) {
  std::u16string out;
  for (unsigned char b : bytes) {
    if (b < 0x80 || codePage == 1252)
      out.push_back(b);
    else if (codePage == 932 && b >= kFirstKatakanaByte && b <= kLastKatakanaByte)
      out.push_back(static_cast<char16_t>(kFirstHalfWidthKatakana + (b - kFirstKatakanaByte)));
    else
      out.push_back(kNoLetter);
  }
  return out;
}

}  // namespace kestrelvin::testing
