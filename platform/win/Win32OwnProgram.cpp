// This program's own file and the deletions left for Windows' next start.
#include <vector>

#include "platform/win/Win32OwnProgram.h"
#include "platform/win/Win32FileTree.h"

namespace kestrelvin {

namespace {

// Recognises the running executable by volume serial number and file index, so a differently
// spelled path or a hard link still matches. OwnProgramFile records that pair and IsOwnProgramFile
// compares against it, answering false until the former has succeeded. Leaving the current folder
// and queuing a deletion use none of this state.
ULONGLONG FileIndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// The volume and file index of the file at `path`, a link there taken as
// itself; false when it cannot be opened.
bool IdentityOf(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Backup semantics lets a folder be opened too, not just a file.
  const HANDLE handle = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  return ok;
}

std::wstring ModuleFileName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return L"";
    // A truncated name returns the full buffer size, so only a smaller length proves it fit;
    // otherwise 260 grows to 520, and so on.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

// Windows keeps a process's current folder open, which would block its removal.
void Win32OwnProgram::LeaveCurrentFolder() {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length > 0 && length < MAX_PATH) SetCurrentDirectoryW(system);
}

std::u16string Win32OwnProgram::OwnProgramFile() {
  const std::wstring module = ModuleFileName();
  if (module.empty()) return u"";
  // Unlike IdentityOf, this follows links, so the recorded identity is the real file's.
  const HANDLE handle =
      CreateFileW(module.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return u"";
  std::u16string path;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    ownVolume_ = info.dwVolumeSerialNumber;
    ownIndex_ = FileIndexOf(info);
    path = FinalPathOf(handle);
  }
  CloseHandle(handle);
  // Index 0 marks the identity as unknown, so it never outlives a failed path lookup.
  if (path.empty()) ownVolume_ = 0, ownIndex_ = 0;
  return path;
}

bool Win32OwnProgram::IsOwnProgramFile(const std::u16string& path) {
  const std::optional<std::wstring> win32 = FilePath(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!win32 || ownIndex_ == 0 || !IdentityOf(*win32, info)) return false;
  return info.dwVolumeSerialNumber == ownVolume_ && FileIndexOf(info) == ownIndex_ &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool Win32OwnProgram::DeleteAtRestart(const std::u16string& path) {
  const std::optional<std::wstring> win32 = FilePath(path);
  // A null target means delete; true says only that the request was queued.
  return win32 && MoveFileExW(win32->c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace kestrelvin
