// Machines and outside values for the property check and the fuzz targets,
// made from a stream of choices, and the check of one uninstall run on such a
// machine against a reference of what the run may touch and must report.
//
// The reference is written from the rules as a user would state them, not
// from app/FolderGuard: a folder named by an outside value may be emptied
// only when it is written as a drive (or share) path of ordinary names, is
// not a drive root nor one of the well-known top-level folders, neither it
// nor the folder it really is (links followed) is or holds one of the
// machine's own folders, lies inside the Windows folder, another account's
// profile, Windows' own folders under ProgramData and Common Files and in
// Program Files, Windows' own groups in the user's Programs folder (Startup,
// System Tools, ...) or the recycle bin and its like at a drive's root;
// and, for the installation
// folder, unless the Uninstall entry records it (InstallLocation, else the
// folder of the program its UninstallString runs) and it exists, and is none
// of the machine's own folders, which counts as no record; for the
// Start-menu group, unless it really lies inside the Programs folder of the
// user's profile (AppData\Roaming\Microsoft\Windows\Start Menu\Programs)
// and holds nothing but shortcuts and the files
// Windows keeps beside them, no link entered. A refused value is always named
// in the closing message: as left in place for safety or with its reason, or,
// where it names one of the machine's folders as Windows reads it, never in
// that list but in a paragraph of its own; a folder that is not there,
// unless refused, as not found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/fake/FakePlatform.h"

namespace kestrelvin::model {

// ---- Where the decisions come from -----------------------------------------

class Choices {
 public:
  virtual ~Choices() = default;

  /// A number below `n`; 0 when `n` is 0 or 1.
  virtual std::uint32_t Below(std::uint32_t n) = 0;

  /// Up to `maxLength` characters of any code, NUL included.
  virtual std::u16string Text(std::size_t maxLength);

  /// True about once in `n` times; never from a source of zeros.
  bool OneIn(std::uint32_t n) { return n > 1 && Below(n) == n - 1; }

  /// The index of one of `weights`, in proportion to it; a source of zeros
  /// always gets the first.
  std::size_t Pick(std::initializer_list<std::uint32_t> weights);
};

/// Decisions from std::mt19937, one stream per (seed, case index), so that a
/// single case can be replayed alone.
class RandomChoices final : public Choices {
 public:
  RandomChoices(std::uint32_t seed, std::uint32_t index);
  std::uint32_t Below(std::uint32_t n) override;

 private:
  std::mt19937 engine_;
};

/// Decisions read from bytes (a fuzzer's input): one byte for a choice among
/// at most 256, two for up to 65536, four above; zeros once the bytes run out.
class ByteChoices final : public Choices {
 public:
  ByteChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint32_t Below(std::uint32_t n) override;

 private:
  std::uint32_t Next(std::size_t bytes);
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

/// Zeros for every choice and the given texts, in order, for every Text.
class ScriptedChoices final : public Choices {
 public:
  explicit ScriptedChoices(std::vector<std::u16string> texts) : texts_(std::move(texts)) {}
  std::uint32_t Below(std::uint32_t) override { return 0; }
  std::u16string Text(std::size_t maxLength) override;

 private:
  std::vector<std::u16string> texts_;
  std::size_t next_ = 0;
};

/// Passes another source's decisions on and writes them down as the bytes
/// that make ByteChoices take the same ones.
class RecordingChoices final : public Choices {
 public:
  RecordingChoices(Choices& inner, std::string& bytes) : inner_(inner), bytes_(bytes) {}
  std::uint32_t Below(std::uint32_t n) override;
  std::u16string Text(std::size_t maxLength) override;

 private:
  void Write(std::uint32_t value, std::uint32_t n);
  Choices& inner_;
  std::string& bytes_;
};

// ---- A machine and the three outside values ---------------------------------

struct Entry {
  std::u16string path;
  std::uint32_t attributes;
};

struct Link {
  std::u16string path, target;
  bool toFolder;
};

/// The Programs value of the Shell Folders key: its registry type and bytes,
/// in the ANSI code page or, when `wide`, as Windows keeps text (UTF-16).
struct ProgramsValue {
  std::uint32_t type;
  std::string bytes;
  bool wide = false;
};

/// The InstallLocation or UninstallString value of the product's Uninstall
/// entry.
struct LocationValue {
  std::uint32_t type;  // REG_SZ, REG_EXPAND_SZ or REG_DWORD
  std::u16string text;
};

struct Case {
  // The machine.
  std::vector<std::u16string> systemFolders;
  /// Those of them that are the user's own (Documents, Desktop, AppData, the
  /// Start Menu and its Programs), which the user's settings place.
  std::vector<std::u16string> userFolders;
  std::vector<std::u16string> systemTrees;  // nothing inside them is the product's
  std::u16string userProfile, profilesRoot;
  std::vector<std::u16string> profileList;   // the user's own among them
  std::vector<std::u16string> sharedFolders;  // ProgramData and Common Files
  std::vector<std::u16string> programFilesFolders;  // of both views
  std::u16string systemDrive;                 // "C:", for %SystemDrive%
  std::vector<std::u16string> computerNames;  // as the system records them
  std::vector<DriveVolume> volumes;           // of the machine's drives
  std::vector<Entry> folders, files;
  std::vector<Link> links;
  std::u16string productFolder, programsFolder, groupFolder;  // as set up
  std::vector<std::u16string> productFiles, groupFiles;
  std::vector<std::u16string> names;  // every folder and file name used

  // The outside values; empty optionals are missing settings or values.
  std::optional<std::u16string> path, group;
  bool shellFoldersKey = true;
  std::optional<ProgramsValue> programs;
  bool uninstallKey = true;
  std::optional<LocationValue> installLocation;
  /// As the setup writes it: the uninstaller in the product's folder.
  std::optional<LocationValue> uninstallString;
  /// The product's settings key is a registry link to another program's,
  /// which holds these values: the program must read none of them.
  bool settingsLink = false;
  std::optional<std::u16string> linkedPath, linkedGroup;
  /// The Path or the GrupName is there but cannot be read (not text).
  bool unreadablePath = false, unreadableGroup = false;

  // Troubles on the way: files held open, operations that fail, a sub-key
  // that keeps the Uninstall key in place.
  std::vector<std::u16string> locked;
  std::set<std::string> failing;
  bool uninstallSubKey = false;

  /// The system's ANSI code page (the fake's: 1252, or 932, which has no ©),
  /// and whether the product's key was written by its ANSI setup, built for
  /// code page 1252: named then as that code page reads the bytes.
  std::uint32_t codePage = 1252;
  bool ansiSetupKey = false;

  bool HasTrouble() const { return !locked.empty() || !failing.empty() || uninstallSubKey; }

  /// The values, the folders and the troubles, for a failure message.
  std::string Describe() const;
};

/// A whole case: the machine, then the values, then the troubles.
Case Generate(Choices& choices);

/// Puts the machine, the settings and the registry of `c` into `platform`.
void SetUp(const Case& c, testing::FakePlatform& platform);

// ---- The reference ----------------------------------------------------------

enum class Verdict {
  kRefuse,  // must be left untouched
  kEither,  // a link is involved and the target is harmless: either is fine
  kAccept,  // must be removed
};

/// A folder that an outside value names, as the program is to see it.
struct Named {
  std::u16string text;      // as written, e.g. "C:\Program Files\QuintelMarrow"
  Verdict verdict;
  std::u16string location;  // folded real location, for plainly written ones
  /// A group that does not lie in the user's own Programs folder.
  bool outsideStartMenu = false;
  /// A file in the group that is not a shortcut (its folded path), which
  /// keeps the whole group; empty when there is none.
  std::u16string notShortcut = u"";
  /// The recorded installation folder, kept because the user's own folders
  /// lie in it, and none of the machine's.
  bool holdsUserFolder = false;
};

/// The installation folder named by the "Path" setting; none when it is empty.
std::optional<Named> InstallFolder(const Case& c);

/// The Programs value as text, cut at its first NUL; "" unless it is a
/// readable REG_SZ value.
std::u16string ProgramsText(const Case& c);

/// The group folder named by the Programs value and the "GrupName"
/// setting; none when either is empty.
std::optional<Named> GroupFolder(const Case& c);

/// Upper case (every letter, as the file system compares names) and
/// backslashes only.
std::u16string Fold(const std::u16string& path);

/// True when `path` starts with two separators: a share or a device.
bool IsShareOrDevice(const std::u16string& path);

/// A printable form of `text`: control characters and NUL as \xNN.
std::string Show(const std::u16string& text);

// ---- How a message shows a value ---------------------------------------------

/// True for what no value may put into a message as it is: the controls
/// (C0, DEL, C1), the line and paragraph separators, the bidirectional
/// marks, embeddings, overrides and isolates, the zero-width characters and
/// U+FEFF, and a surrogate half (ReadShown's caller tells a pair apart).
bool MustBeMarked(char16_t c);

/// A line of a message read back: each mark "[U+" + 4 to 6 upper-case hex
/// digits + "]" becomes the character it names. None when a "[U+" or
/// "[u+" starts no such mark or names no character: the line could then be
/// read two ways.
std::optional<std::u16string> ReadShown(const std::u16string& shown);

/// Why `message` lets a value write its layout or hide in it: a CR or LF
/// outside a CR LF pair, a surrogate half alone, another character that
/// MustBeMarked; empty when there is none.
std::string UnsafeCharacters(const std::u16string& message);

// ---- One run ----------------------------------------------------------------

class Adversary;

struct Outcome {
  std::vector<std::string> failures;  // empty when every rule held
  bool removedSomething = false;       // the file system lost an entry
  bool leftForSafety = false;          // the message names a refused folder
  bool saidMachine = false;            // it says a folder apart as the machine's
  bool productFolderGone = false;      // the product folder as set up
  bool groupFolderGone = false;        // the group folder as set up
  bool touchedOutside = false;         // something outside was removed or changed
  std::string state;                   // the fake's state after the run
};

/// Sets the machine up on a fresh fake, starts the program, answers OK to
/// every box, presses Uninstall, and checks what changed and what the last
/// message says. With an `adversary`, the run is raced by it (Adversary.h).
Outcome RunAndCheck(const Case& c, Adversary* adversary = nullptr);

/// What a run that broke a rule shows: each broken rule on a line of its
/// own, then the case and the fake's state after the run.
std::string Report(const Case& c, const Outcome& outcome);

}  // namespace kestrelvin::model
