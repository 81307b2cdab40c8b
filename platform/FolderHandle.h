// An open folder that closes itself.
#pragma once

#include <string>
#include <utility>

#include "platform/FileTree.h"

namespace kestrelvin {

/// Owns one folder opened through a FileTree and closes it when it
/// goes out of scope; moved, the ownership goes with it.
class FolderHandle {
 public:
  FolderHandle() = default;
  FolderHandle(FileTree& files, const OpenedFolder& opened) : files_(&files), opened_(opened) {}

  /// Opens the folder at `path` for removal; empty when it cannot be opened.
  static FolderHandle ForRemoval(FileTree& files, const std::u16string& path) {
    return FolderHandle(files, files.OpenFolderForRemoval(path));
  }

  /// Opens the entry `name` of the open folder `parent`; empty when it cannot
  /// be opened.
  static FolderHandle Entry(FileTree& files, FileHandle parent, const std::u16string& name) {
    return FolderHandle(files, files.OpenFolderEntry(parent, name));
  }

  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  FolderHandle(FolderHandle&& other) noexcept
      : files_(other.files_), opened_(std::exchange(other.opened_, OpenedFolder{})) {}
  FolderHandle& operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
      Close();
      files_ = other.files_;
      opened_ = std::exchange(other.opened_, OpenedFolder{});
    }
    return *this;
  }
  ~FolderHandle() { Close(); }

  /// True while a folder is held.
  bool IsOpen() const { return opened_.handle != kNoFile; }
  /// The platform's handle, kNoFile when none is held.
  FileHandle get() const { return opened_.handle; }
  /// What the folder was found to be when it was opened.
  const OpenedFolder& opened() const { return opened_; }

  /// Closes the folder now; nothing happens when none is held.
  void Close() {
    if (IsOpen()) files_->CloseFolder(std::exchange(opened_, OpenedFolder{}).handle);
  }

 private:
  FileTree* files_ = nullptr;
  OpenedFolder opened_;
};

}  // namespace kestrelvin
