// This program's own file, which a running program cannot delete.
#pragma once

#include <string>

namespace kestrelvin {

/// The running program's own file and folder.
class OwnProgram {
 public:
  virtual ~OwnProgram() = default;

  /// Makes the system folder the process's current folder, so that no
  /// folder being removed is held open as the current one.
  virtual void LeaveCurrentFolder() = 0;

  /// The real full path of this program's own file; empty when it cannot be
  /// told.
  virtual std::u16string OwnProgramFile() = 0;

  /// True when `path` names this program's own file, known by its volume and
  /// file index rather than by its spelling; a link there is not it.
  virtual bool IsOwnProgramFile(const std::u16string& path) = 0;

  /// Has Windows delete the file or empty folder at `path` when it next
  /// starts. False on failure.
  virtual bool DeleteAtRestart(const std::u16string& path) = 0;
};

}  // namespace kestrelvin
