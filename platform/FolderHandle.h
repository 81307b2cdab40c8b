// An open folder that closes itself.
#pragma once

#include <string>
#include <utility>

#include "platform/PlatformServices.h"

namespace kestrelvin {

/// Owns one folder opened through PlatformServices and closes it when it
/// goes out of scope; moved, the ownership goes with it.
class FolderHandle {
 public:
  FolderHandle() = default;
  FolderHandle(PlatformServices& platform, const OpenedFolder& opened)
      : platform_(&platform), opened_(opened) {}

  /// Opens the folder at `path` for removal; empty when it cannot be opened.
  static FolderHandle ForRemoval(PlatformServices& platform, const std::u16string& path) {
    return FolderHandle(platform, platform.OpenFolderForRemoval(path));
  }

  /// Opens the entry `name` of the open folder `parent`; empty when it cannot
  /// be opened.
  static FolderHandle Entry(PlatformServices& platform, FileHandle parent,
                            const std::u16string& name) {
    return FolderHandle(platform, platform.OpenFolderEntry(parent, name));
  }

  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  FolderHandle(FolderHandle&& other) noexcept
      : platform_(other.platform_), opened_(std::exchange(other.opened_, OpenedFolder{})) {}
  FolderHandle& operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
      Close();
      platform_ = other.platform_;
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
    if (IsOpen()) platform_->CloseFolder(std::exchange(opened_, OpenedFolder{}).handle);
  }

 private:
  PlatformServices* platform_ = nullptr;
  OpenedFolder opened_;
};

}  // namespace kestrelvin
