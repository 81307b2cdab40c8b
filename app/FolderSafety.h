// Which folders the uninstaller may remove. The two product folders come
// from values that anyone with the user's rights can change, and the
// uninstaller runs elevated: a folder is removed only when it is plainly a
// folder of its own, never a drive root or one of the machine's own folders.
#pragma once

#include <string>
#include <vector>

#include "platform/PlatformServices.h"

namespace kestrelvin {

/// Tails (the path without its drive letter) of installation paths that are
/// never removed, compared ignoring letter case.
extern const std::vector<std::u16string> ProtectedFolderTails;

/// True when `path` is one of ProtectedFolderTails after its first character;
/// an empty or one-character path has an empty tail and is protected.
bool HasProtectedTail(const std::u16string& path);

/// The stored installation path without its trailing backslash (or slash);
/// a path without one is used whole, and a drive root keeps its backslash.
std::u16string InstallFolderFromSetting(const std::u16string& path);

/// `text` up to its first character of code 0.
std::u16string CutAtFirstNul(const std::u16string& text);

/// The group folder: `programs` without trailing separators, a backslash,
/// and `group`.
std::u16string JoinGroupFolder(const std::u16string& programs,
                               const std::u16string& group);

/// "X:\" or "X:/" at the start.
bool IsDrivePath(const std::u16string& path);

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

/// True when `inner` lies strictly inside `outer`, ignoring letter case and
/// the kind of separator.
bool IsStrictlyInside(const std::u16string& inner, const std::u16string& outer);

/// True when `folder` is `other` or contains it, ignoring letter case and
/// the kind of separator.
bool IsOrContains(const std::u16string& folder, const std::u16string& other);

/// Applies the rules above with this machine's own system folders, read
/// once when the guard is made.
class FolderGuard {
 public:
  explicit FolderGuard(PlatformServices& platform);

  /// May the folder named by the stored installation path be removed? Only
  /// an existing folder may; its real path goes to `real` when it may.
  bool IsSafeInstallFolder(const std::u16string& path,
                           std::u16string* real = nullptr) const;

  /// May the group folder `group` inside the Programs folder be removed?
  /// Only an existing folder may; its real path goes to `real` when it may.
  bool IsSafeGroupFolder(const std::u16string& programs,
                         const std::u16string& group,
                         std::u16string* real = nullptr) const;

  /// Is the folder just opened for removal, whose real path is `opened`,
  /// still the one approved with the real path `approved`? A link opened as
  /// itself (`isLink`) is removed alone, so it only has to lie clear of the
  /// system's folders.
  bool IsStillApproved(const std::u16string& approved, const std::u16string& opened,
                       bool isLink) const;

 private:
  /// True when `folder`, as written or as `resolved`, is or contains a
  /// system folder, or lies inside a system tree.
  bool TouchesSystemFolder(const std::u16string& folder, const std::u16string& resolved) const;

  PlatformServices& platform_;
  std::vector<std::u16string> systemFolders_;
  std::vector<std::u16string> systemTrees_;
};

}  // namespace kestrelvin
