// The file system as the uninstall sees it: folders opened for removal,
// listed and emptied through their handles, and look-ups by path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Presence.h"

namespace kestrelvin {

/// File attribute bits the core looks at.
namespace attr {
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kNormal = 0x0;
constexpr std::uint32_t kReparsePoint = 0x400;
}  // namespace attr

/// An open folder of the platform's; kNoFile is none.
using FileHandle = std::uintptr_t;
constexpr FileHandle kNoFile = 0;

/// A folder opened for removal and what it is.
struct OpenedFolder {
  FileHandle handle = kNoFile;
  /// The attribute bits of what the handle refers to, read through it.
  std::uint32_t attributes = 0;
  /// Opened with delete access: the folder itself can be removed.
  bool deletable = false;
};

/// A folder looked up by path.
struct FolderLookup {
  Presence presence = Presence::kUnknown;
  /// Its real full path, when it is there.
  std::u16string real;
};

/// The attribute bits of a file, folder or link looked up by path.
struct AttributesLookup {
  Presence presence = Presence::kUnknown;
  std::uint32_t attributes = 0;
};

/// One name of a folder listing, without the folder part, with its
/// attribute bits as the listing read them.
struct FolderEntry {
  std::u16string name;
  std::uint32_t attributes = 0;
};

/// A folder's entries, read to their end; nullopt when they could not be
/// read, so that a folder that cannot be seen into is never taken for an
/// empty one.
using FolderListing = std::optional<std::vector<FolderEntry>>;

/// The file system. A tree is removed through open folders: the top is
/// opened once by its path, and every entry below it is reached by its name
/// relative to its open parent, never following a link and never through
/// the path rules (trailing dots and spaces, device names) that a full path
/// would go through.
class FileTree {
 public:
  virtual ~FileTree() = default;

  /// Opens the folder at `path` for removal, as itself when its last name is
  /// a link, with delete access where it can be had and without it where
  /// another program holds the folder; `handle` is kNoFile when nothing could
  /// be opened, or when its last name is a link that the system opened by
  /// following it (Wine does): what the link leads to is never handed out.
  virtual OpenedFolder OpenFolderForRemoval(const std::u16string& path) = 0;

  /// Opens the entry `name` of the open folder `parent`, exactly as listed
  /// and as itself when it is a link, with delete access; `handle` is kNoFile
  /// when it could not be opened, or when what the system opened is not that
  /// entry or cannot be told from a look-alike of it (Wine follows a link
  /// whatever it is asked, and names `X.` as `X`).
  virtual OpenedFolder OpenFolderEntry(FileHandle parent,
                                       const std::u16string& name) = 0;

  /// The real full path of an open folder (short names expanded, no
  /// trailing backslash); empty when it cannot be told, which never means
  /// that the folder is gone.
  virtual std::u16string RealPathOf(FileHandle folder) = 0;

  /// Every entry of the open folder that passes `attributeMask` the way a
  /// Dir listing does (plain and read-only files always; hidden, system and
  /// folders when asked for), read to its end, in the platform's order; "."
  /// and ".." may be among them. Nullopt when the listing fails, also when it
  /// fails part way: entries read before the failure are dropped, so that a
  /// listing that was cut short never passes for a whole one, and a folder
  /// that cannot be read never passes for an empty one.
  virtual FolderListing ListFolderEntries(FileHandle folder, std::uint32_t attributeMask) = 0;

  /// Deletes the entry `name` of the open folder `parent` as itself: a file
  /// of any attributes, or a link of either kind, never what a link leads
  /// to (where the system can only follow it, the link stays, and so does an
  /// entry that cannot be told from a look-alike of it). A file that
  /// shares its data with other hard links keeps its attributes, and stays
  /// when it cannot be deleted without changing them. False on failure.
  virtual bool RemoveFile(FileHandle parent, const std::u16string& name) = 0;

  /// Removes the open folder, which must be empty (a folder link: the link
  /// only, never its target); one that still answers "not empty" is tried
  /// again for a moment. It is gone once its handle is closed. False on
  /// failure.
  virtual bool RemoveFolder(FileHandle folder) = 0;

  /// Releases a handle from OpenFolderForRemoval or OpenFolderEntry.
  virtual void CloseFolder(FileHandle folder) = 0;

  /// The attribute bits of the file, folder or link at `path` (a link as
  /// itself, links on the way followed); kAbsent when nothing is there, the
  /// path can name nothing, or what is there is pending deletion.
  virtual AttributesLookup ReadAttributes(const std::u16string& path) = 0;

  /// The real full path of an existing folder: links along the way followed,
  /// short (8.3) names expanded, no trailing backslash. kAbsent when no
  /// folder is there: nothing, a file, a device, a link that leads nowhere,
  /// a path that can name nothing, something pending deletion. kUnknown when
  /// the folder may be there but its real path cannot be read.
  virtual FolderLookup ResolveFolder(const std::u16string& path) = 0;
};

}  // namespace kestrelvin
