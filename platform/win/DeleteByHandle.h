// Deleting an open file or folder through its handle, with whichever
// disposition call the system and the volume support.
#pragma once

#include <windows.h>

namespace kestrelvin {

/// The two handle calls DeleteByHandle makes; the tests put stand-ins here
/// that fail on cue.
struct FileInformationCalls {
  BOOL(WINAPI* set)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) =
      SetFileInformationByHandle;
  BOOL(WINAPI* get)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) =
      GetFileInformationByHandleEx;
};

/// Marks the file or folder open as `handle` for deletion: at once where the
/// system deletes with POSIX semantics, otherwise when the last handle to it
/// closes. The handle needs delete access, and attribute access for a
/// read-only file on systems that cannot ignore the read-only bit. A
/// read-only file with other hard links is never changed and stays. False on
/// failure, with the last error set.
bool DeleteByHandle(HANDLE handle, const FileInformationCalls& calls = {});

}  // namespace kestrelvin
