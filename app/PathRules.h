// The text rules of Windows paths that the uninstaller's decisions rest on:
// plain paths and ordinary names, letter case folded as Windows folds it in
// file names, "inside" and "the same path", and the pieces of the values a
// setup records. Nothing here asks the system anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/MachineFolders.h"
#include "platform/PathText.h"

namespace kestrelvin {

/// `path` as Windows compares file names: each letter folded (FoldLetter),
/// each separator a backslash, nothing dropped.
std::u16string FoldedPath(const std::u16string& path);

/// The letter that Windows compares `c` as in file names: its upper case,
/// for every letter of the Basic Multilingual Plane that has one.
char16_t FoldLetter(char16_t c);

/// The stored installation path without its trailing backslash (or slash);
/// a path without one is used whole, and a drive root keeps its backslash.
std::u16string InstallFolderFromSetting(const std::u16string& path);

/// `text` up to its first character of code 0.
std::u16string CutAtFirstNul(const std::u16string& text);

/// The group folder: `programs` without trailing separators, a backslash,
/// and `group`.
std::u16string JoinGroupFolder(const std::u16string& programs,
                               const std::u16string& group);

/// "\\" at the start: a network share or a device path.
bool IsUncOrDevicePath(const std::u16string& path);

/// "X:\name\name…": a drive letter, a colon, a separator and one or more
/// ordinary names (see IsOrdinaryName), nothing else.
bool IsPlainDrivePath(const std::u16string& path);

/// A plain drive path, or "\\server\share\name…" of ordinary names.
bool IsPlainAbsolutePath(const std::u16string& path);

/// One or more ordinary names joined by separators, with no drive and no
/// leading separator.
bool IsPlainRelativePath(const std::u16string& path);

/// Not empty, not "." or "..", not ending in a dot or a space, and free of
/// control characters, wildcards and the characters : < > | " / \.
bool IsOrdinaryName(const std::u16string& name);

/// True when `a` and `b` name the same path, ignoring letter case, the kind
/// of separator and trailing separators.
bool SamePathIgnoringCase(const std::u16string& a, const std::u16string& b);

/// True when `inner` lies strictly inside `outer`, ignoring letter case and
/// the kind of separator.
bool IsStrictlyInside(const std::u16string& inner, const std::u16string& outer);

/// True when `folder` is `other` or contains it, ignoring letter case and
/// the kind of separator.
bool IsOrContains(const std::u16string& folder, const std::u16string& other);

/// The longest path Windows takes, in UTF-16 units: a longer value names no
/// folder.
constexpr std::size_t kLongestPath = 32767;

/// `text` as a message names it: whole up to kLongestPath units; a longer
/// one as its first 100, an ellipsis and its length.
std::u16string ShortenedForMessage(const std::u16string& text);

/// The program an Uninstall command line runs: the text inside its opening
/// pair of quotes, or without a quote up to and including its first ".exe"
/// (any letter case); arguments after it do not count. "" when it names
/// none.
std::u16string ProgramOfCommand(const std::u16string& command);

/// What the system says of this machine, for reading a value as Windows
/// reads it: the names the computer is known by, and the volumes of its
/// drives. Left empty, no server is this machine and no volume is placed.
struct LocalMachine {
  std::vector<std::u16string> computerNames;
  std::vector<DriveVolume> volumes;
};

/// The folder a value names as Windows reads it, for telling whether a
/// value that is no plain path still names a folder of the machine's.
struct FolderAsRead {
  enum class Kind {
    kNoFolder,  // names no drive's folder: relative, an ordinary share, empty
    kDrive,     // the drive folder `folder`
    kMachine,   // in the Windows folder (the ADMIN$ or PRINT$ share,
                // \SystemRoot), or on a volume or device that neither the
                // text nor the system places on a drive: possibly the
                // machine's, never the product's
  };
  Kind kind = Kind::kNoFolder;
  /// kDrive: "X:\" or "X:\name\...".
  std::u16string folder;
  /// kDrive: the drive is this machine's own (a drive path, a device path,
  /// a placed volume, or an administrative share of a server the text names
  /// as this machine), not one of a server that may be another.
  bool local = false;
};

/// How Windows reads `path`: the text up to its first NUL; either separator,
/// runs of them as one; "\\?\", "\\.\" or "\??\" before a drive, "UNC",
/// "GLOBALROOT" and what it leads to (the "??", "GLOBAL??" and "DosDevices"
/// folders of drive names again, \Device\HarddiskVolumeN, \Device\Mup and
/// \Device\LanmanRedirector before a share, \SystemRoot); "Volume{GUID}"
/// and "HarddiskVolumeN" read as the drive `machine` places them on; an
/// administrative share "\\server\X$\..." read as drive X (of this machine
/// where the server is "localhost", "127.*", "::1", "[::1]",
/// "0--1.ipv6-literal.net", "." or one of `machine`'s names; as likely this
/// one otherwise), "\\server\ADMIN$" or "PRINT$" as in the Windows folder; a
/// drive-relative "X:name" read from the drive's root; each name up to a
/// stream colon and without trailing dots and spaces, then dropped when
/// nothing is left of it, or taking the name before it away when it was
/// "..". It errs towards the machine's folders: "C:\a\...\" reads as
/// "C:\a", and any other device or volume is kMachine. Text and `machine`
/// only: no name is resolved, no share or device is asked.
FolderAsRead ReadFolderAsWindows(const std::u16string& path, const LocalMachine& machine);

/// The folder holding the file `program`, without a trailing separator (a
/// drive root keeps its own); "" when `program` has no folder part.
std::u16string FolderOfProgram(const std::u16string& program);

}  // namespace kestrelvin
