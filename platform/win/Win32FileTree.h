// FileTree on Win32: folders opened once, listed through their handles, and
// every entry below them opened and deleted relative to its parent's
// handle, as itself (deletion by handle in DeleteByHandle.cpp); with the
// path helpers the other Win32 parts share.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileTree.h"
#include "platform/win/NotEmptyRetry.h"
#include "platform/win/WideText.h"

namespace kestrelvin {

class Win32FileTree final : public FileTree {
 public:
  /// How a folder's listing is read, one batch of entries a call:
  /// GetFileInformationByHandleEx, or a stand-in that fails where a disk or
  /// a share that stops answering would, which nothing else can provoke on
  /// demand part way through a listing.
  using DirectoryReader = BOOL(WINAPI*)(HANDLE folder, FILE_INFO_BY_HANDLE_CLASS kind,
                                         LPVOID buffer, DWORD bytes);
  explicit Win32FileTree(DirectoryReader readDirectory = GetFileInformationByHandleEx)
      : readDirectory_(readDirectory) {}

  OpenedFolder OpenFolderForRemoval(const std::u16string& path) override;
  OpenedFolder OpenFolderEntry(FileHandle parent, const std::u16string& name) override;
  std::u16string RealPathOf(FileHandle folder) override;
  FolderListing ListFolderEntries(FileHandle folder, std::uint32_t attributeMask) override;
  bool RemoveFile(FileHandle parent, const std::u16string& name) override;
  bool RemoveFolder(FileHandle folder) override;
  void CloseFolder(FileHandle folder) override;
  AttributesLookup ReadAttributes(const std::u16string& path) override;
  FolderLookup ResolveFolder(const std::u16string& path) override;

 private:
  // The name of each folder open for removal, as the system gives it from
  // where the folder really is; what is opened inside it must be named so
  // too, with its own name added. Kept as a chain, a folder's own part
  // after the name of the one it was opened in, so that a tree of any depth
  // costs memory in proportion to its depth, not to its square.
  struct FolderName {
    std::shared_ptr<const FolderName> above;  // null for a top folder
    std::wstring part;                        // the whole name for a top folder
    // Beside the top or a folder above it lies one whose name differs only
    // by a dot at its end, which Wine drops from the names it gives: what
    // lies there is named as what lies here.
    bool lookAlike = false;
  };
  void Remember(FileHandle folder, std::shared_ptr<const FolderName> name);
  /// The whole name of the open folder `folder` as Windows gives it (empty
  /// when unknown), and as Wine gives it, each name below the top without
  /// the one dot that ends it.
  struct WholeName {
    std::wstring exact;
    std::wstring dotDropped;
  };
  const WholeName& FullNameOf(FileHandle folder);
  /// True when what `opened` refers to is the entry `name` of the open
  /// folder `parent`, as the system names it, and nothing that Wine would
  /// name the same may lie beside a folder on the way.
  bool IsOpenedEntry(FileHandle parent, const std::u16string& name, HANDLE opened);
  DirectoryReader readDirectory_;
  std::unordered_map<FileHandle, std::shared_ptr<const FolderName>> folderNames_;
  FileHandle fullNameOf_ = kNoFile;  // the folder whose whole name is below
  WholeName fullName_;
  std::vector<ULONGLONG> nameBuffer_ = std::vector<ULONGLONG>(64 * 1024 / sizeof(ULONGLONG) + 2);
  // Folders still "not empty" right after their last entry went wait at
  // most a second in all.
  NotEmptyRetry notEmptyRetry_{1000};
};

/// A path as GetFinalPathNameByHandleW gives it, in the plain form:
/// "\\?\C:\x" as "C:\x", "\\?\UNC\server\share" as "\\server\share", no
/// trailing backslash except on a drive root.
std::wstring PlainPath(std::wstring path);

/// `path` as a wide file call takes it (extended-length from MAX_PATH on);
/// empty when there is none: an empty path, or one holding a NUL.
std::optional<std::wstring> FilePath(const std::u16string& path);

/// What the look-up by path that just failed, by its last error, says of
/// the name: kAbsent for "not found" in its forms (an invalid or overlong
/// name, a file on the way) and for a name pending deletion; kUnknown for
/// anything else.
Presence PresenceAfterFailure();

/// The real full path of what `handle` refers to, in the plain form; empty
/// when it cannot be told.
std::u16string FinalPathOf(HANDLE handle);

}  // namespace kestrelvin
