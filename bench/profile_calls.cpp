// bench_profile_calls MODE PATH: removes the folder tree at PATH making the
// system calls one removal makes, and prints how many of each kind it made
// and the time they took, to show where the time per entry goes.
//
//   kestrelvin  the calls of Win32FileTree and DeleteByHandle, in their order:
//               every entry opened relative to its folder, its name asked
//               for and compared, the disposition set (the two
//               FileDispositionInfoEx forms first, unless --remember), the
//               read-only bit cleared where a deletion is refused for it
//   checked     the least a removal that checks each entry it opened must
//               do under Wine 8: per entry the open relative to its folder,
//               the name query compared with the name listed, the
//               disposition, the close; the read-only bit cleared first
//               through the handle where the listing shows it
//   floor       the calls of bench_floor: FindFirstFileExW and FindNextFileW,
//               SetFileAttributesW where read-only, DeleteFileW,
//               RemoveDirectoryW
//
// --remember: once the system refused FileDispositionInfoEx, it is not asked
// again (as Win32FileTree does per volume). --id: the file ID is read
// through each file's handle too (what an identity check by ID would cost).
// With `checked` only: --name-info asks for the name by FileNameInfo in
// place of the object's name; --delete-at-open asks for the deletion at the
// open (FILE_DELETE_ON_CLOSE) in place of the disposition call, and takes
// it back where the check fails: it shows what that call costs, and (on a
// tree holding a link to a throw-away file) whether Wine can take the
// deletion back; never a way to remove.
// The time of each call is taken with QueryPerformanceCounter around it; the
// sum of the kinds is printed beside the time of the whole walk.
//
// Built as bench_checked_floor (BENCH_CHECKED_FLOOR), the same `checked`
// calls are the checked floor contender of bench/run: "bench_checked_floor
// PATH", no call timed on its own, the report of the other contenders.
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchReport.h"

namespace {

#ifdef BENCH_CHECKED_FLOOR
constexpr bool kProfiling = false;
#else
constexpr bool kProfiling = true;
#endif

struct Tally {
  double ms = 0;
  long calls = 0;
};
// Keyed by the label that gets printed. The map is ordered, so the report comes out sorted by
// label and kinds with the same prefix stand together.
std::map<std::string, Tally> tallies;
// wmain fills this in before anything else, because Timed divides by it.
LARGE_INTEGER frequency;

template <class Call>
auto Timed(const char* kind, Call call) {
  if constexpr (!kProfiling) return call();
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  auto result = call();
  QueryPerformanceCounter(&end);
  Tally& tally = tallies[kind];
  tally.ms += 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
              static_cast<double>(frequency.QuadPart);
  ++tally.calls;
  return result;
}

bool remember = false, readId = false, nameInfo = false, deleteAtOpen = false;
// One flag for the whole run, not one per volume; it has an effect only together with `remember`.
bool exRefused = false;
long files = 0, folders = 0;

HANDLE OpenRelative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    ULONG options = 0) {
  UNICODE_STRING ntName;
  ntName.Buffer = const_cast<PWSTR>(name.c_str());
  ntName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  ntName.MaximumLength = ntName.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &ntName, 0, parent, nullptr);
  IO_STATUS_BLOCK status;
  HANDLE handle = nullptr;
  if (NtOpenFile(&handle, access, &attributes, &status, share,
                 options | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                     FILE_SYNCHRONOUS_IO_NONALERT) < 0)
    return nullptr;
  return handle;
}

// Shared by all name queries and never resized. ULONGLONG elements give the alignment that the
// structure read from it needs.
std::vector<ULONGLONG> nameBuffer(64 * 1024 / sizeof(ULONGLONG));

std::wstring NameOf(HANDLE handle, const char* kind) {
  // The text is copied out inside the timed call, so the copy counts towards the query, and the
  // shared buffer is free for the next one.
  return Timed(kind, [&] {
    ULONG needed = 0;
    if (NtQueryObject(handle, ObjectNameInformation, nameBuffer.data(),
                      static_cast<ULONG>(nameBuffer.size() * sizeof(ULONGLONG)), &needed) < 0)
      return std::wstring();
    const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(nameBuffer.data());
    return std::wstring(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
  });
}

// DeleteByHandle's calls, each timed by kind.
bool Dispose(HANDLE handle, const char* prefix) {
  const std::string p = prefix;
  // Without --remember both newer forms are tried again for each entry, even after the system has
  // refused them.
  if (!(remember && exRefused)) {
    for (const DWORD flags : {0x13ul, 0x3ul}) {
      const BOOL done = Timed((p + " FileDispositionInfoEx (refused)").c_str(), [&] {
        DWORD info = flags;
        return SetFileInformationByHandle(handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(21),
                                          &info, sizeof info);
      });
      if (done) return true;
      // Only these two errors mean that the form is unknown here and the next one is worth trying.
      // Any other error is about the entry itself and ends the attempt.
      if (GetLastError() != ERROR_INVALID_PARAMETER && GetLastError() != ERROR_NOT_SUPPORTED)
        return false;
    }
    exRefused = true;
  }
  // Called up to twice: once as the entry stands, and again after its read-only bit is cleared.
  const auto plain = [&] {
    return Timed((p + " FileDispositionInfo").c_str(), [&] {
      FILE_DISPOSITION_INFO info{TRUE};
      return SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info);
    });
  };
  if (plain()) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED) return false;
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!Timed((p + " read-only: get basic").c_str(), [&] {
        return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic);
      }) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
    return false;
  // Nothing reads `standard`; the call is made for its place in the measured sequence, though its
  // failure still ends the attempt.
  if (!Timed((p + " read-only: get standard").c_str(), [&] {
        return GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard);
      }))
    return false;
  FILE_BASIC_INFO cleared = {};
  cleared.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
  // Zero attributes would mean "leave unchanged", and the bit would stay. A file with read-only
  // alone (0x1) becomes 0 and so is given NORMAL. The zero times in `cleared` do leave the file's
  // times as they are.
  if (!cleared.FileAttributes) cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  Timed((p + " read-only: set basic").c_str(), [&] {
    return SetFileInformationByHandle(handle, FileBasicInfo, &cleared, sizeof cleared);
  });
  return plain();
}

constexpr ACCESS_MASK kFolderAccess = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES |
                                      FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK kFileAccess =
    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
// Without FILE_SHARE_DELETE, nobody else can open the folder for deletion or renaming while it is
// held.
constexpr ULONG kPinning = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kAny = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Listed {
  std::wstring name;
  DWORD attributes;
};

// Every entry of the open `folder`, each listing call timed.
std::vector<Listed> ListedByHandle(HANDLE folder) {
  std::vector<Listed> entries;
  std::vector<ULONGLONG> buffer(64 * 1024 / sizeof(ULONGLONG));
  for (;;) {
    const BOOL more = Timed("folder: listing (per call)", [&] {
      return GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer.data(),
                                          static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG)));
    });
    if (!more) break;
    const auto* at = reinterpret_cast<const BYTE*>(buffer.data());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      entries.push_back({std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t)),
                         info->FileAttributes});
      if (!info->NextEntryOffset) break;
      at += info->NextEntryOffset;
    }
  }
  return entries;
}

void EmptyByHandle(HANDLE folder) {
  ++folders;
  const std::vector<Listed> entries = ListedByHandle(folder);
  for (const Listed& entry : entries) {
    if (entry.name == L"." || entry.name == L"..") continue;
    if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      const HANDLE sub = Timed("folder: open relative", [&] {
        return OpenRelative(folder, entry.name, kFolderAccess, kPinning);
      });
      if (!sub) continue;
      Timed("folder: attributes", [&] {
        FILE_BASIC_INFO info;
        return GetFileInformationByHandleEx(sub, FileBasicInfo, &info, sizeof info);
      });
      NameOf(sub, "folder: name query");
      EmptyByHandle(sub);
      Dispose(sub, "folder:");
      Timed("folder: close", [&] { return CloseHandle(sub); });
      continue;
    }
    ++files;
    const HANDLE file =
        Timed("file: open relative", [&] { return OpenRelative(folder, entry.name, kFileAccess, kAny); });
    if (!file) continue;
    NameOf(file, "file: name query");
    if (readId)
      Timed("file: file ID", [&] {
        BY_HANDLE_FILE_INFORMATION info;
        return GetFileInformationByHandle(file, &info);
      });
    Dispose(file, "file:");
    Timed("file: close (the unlink)", [&] { return CloseHandle(file); });
  }
}

// The identity check: the name the system gives what was opened, as the
// name query or (--name-info) FileNameInfo tells it.
std::wstring CheckedNameOf(HANDLE handle, const char* kind) {
  if (!nameInfo) return NameOf(handle, kind);
  return Timed(kind, [&] {
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, nameBuffer.data(),
                                      static_cast<DWORD>(nameBuffer.size() * sizeof(ULONGLONG))))
      return std::wstring();
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(nameBuffer.data());
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
  });
}

bool IsIn(const std::wstring& name, const std::wstring& folder, const std::wstring& last) {
  return name.size() == folder.size() + 1 + last.size() && name.compare(0, folder.size(), folder) == 0 &&
         name[folder.size()] == L'\\' && name.compare(folder.size() + 1, last.size(), last) == 0;
}

bool CheckedDispose(HANDLE handle, DWORD listedAttributes, const char* kind) {
  if (listedAttributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO cleared = {};
    cleared.FileAttributes = listedAttributes & ~FILE_ATTRIBUTE_READONLY;
    if (!cleared.FileAttributes) cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    Timed("file: read-only: set basic", [&] {
      return SetFileInformationByHandle(handle, FileBasicInfo, &cleared, sizeof cleared);
    });
  }
  return Timed(kind, [&] {
    FILE_DISPOSITION_INFO info{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info);
  });
}

// `folder` open, its name `folderName`: each entry listed, opened relative
// to it, checked to be that entry, marked for deletion and closed.
void CheckedEmpty(HANDLE folder, const std::wstring& folderName) {
  ++folders;
  const std::vector<Listed> entries = ListedByHandle(folder);
  for (const Listed& entry : entries) {
    if (entry.name == L"." || entry.name == L"..") continue;
    const bool isFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                          !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!isFolder) ++files;
    const bool atOpen = deleteAtOpen && !isFolder;
    const HANDLE handle = Timed(isFolder ? "folder: open relative" : "file: open relative", [&] {
      return isFolder ? OpenRelative(folder, entry.name, kFolderAccess, kPinning)
                      : OpenRelative(folder, entry.name, kFileAccess, kAny,
                                     atOpen ? FILE_DELETE_ON_CLOSE : 0);
    });
    if (!handle) continue;
    const std::wstring name = CheckedNameOf(handle, isFolder ? "folder: name query" : "file: name query");
    if (readId && !isFolder)
      Timed("file: file ID", [&] {
        BY_HANDLE_FILE_INFORMATION info;
        return GetFileInformationByHandle(handle, &info);
      });
    if (IsIn(name, folderName, entry.name)) {
      if (isFolder) CheckedEmpty(handle, name);
      if (!atOpen)
        CheckedDispose(handle, isFolder ? 0 : entry.attributes,
                       isFolder ? "folder: FileDispositionInfo" : "file: FileDispositionInfo");
    } else if (atOpen) {
      // What the check found is not the entry: the deletion asked for at the
      // open is taken back, where the system can.
      Timed("file: take back (FileDispositionInfo FALSE)", [&] {
        FILE_DISPOSITION_INFO info{FALSE};
        return SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info);
      });
    }
    Timed(isFolder ? "folder: close" : "file: close (the unlink)", [&] { return CloseHandle(handle); });
  }
}

void FloorRemove(const std::wstring& folder) {
  ++folders;
  struct Found {
    std::wstring path;
    DWORD attributes;
  };
  std::vector<Found> entries;
  WIN32_FIND_DATAW found;
  const HANDLE find = Timed("floor: FindFirstFileExW", [&] {
    return FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  });
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const wchar_t* name = found.cFileName;
      if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
      entries.push_back({folder + L"\\" + name, found.dwFileAttributes});
    } while (Timed("floor: FindNextFileW", [&] { return FindNextFileW(find, &found); }));
    FindClose(find);
  }
  for (const Found& entry : entries) {
    const DWORD a = entry.attributes;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
      FloorRemove(entry.path);
    } else {
      ++files;
      if (a & FILE_ATTRIBUTE_READONLY)
        Timed("floor: SetFileAttributesW (read-only)", [&] {
          return SetFileAttributesW(entry.path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
        });
      Timed("floor: DeleteFileW", [&] { return DeleteFileW(entry.path.c_str()); });
    }
  }
  Timed("floor: RemoveDirectoryW", [&] { return RemoveDirectoryW(folder.c_str()); });
}

// The top folder, opened by its path as the removal opens it, then emptied
// and removed as `mode` does.
bool RemoveTop(const std::wstring& mode, const std::wstring& path) {
  if (mode == L"floor") {
    FloorRemove(path);
    return true;
  }
  const HANDLE top = Timed("top: CreateFileW", [&] {
    return CreateFileW(path.c_str(), kFolderAccess, kPinning, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  });
  if (top == INVALID_HANDLE_VALUE) return false;
  if (mode == L"checked") {
    const std::wstring name = CheckedNameOf(top, "top: name query");
    if (!name.empty()) {
      CheckedEmpty(top, name);
      CheckedDispose(top, 0, "folder: FileDispositionInfo");
    }
  } else {
    NameOf(top, "top: name query");
    EmptyByHandle(top);
    Dispose(top, "folder:");
  }
  CloseHandle(top);
  return true;
}

void PrintTallies(double ms) {
  double sum = 0;
  std::printf("files=%ld folders=%ld total_ms=%.1f\n", files, folders, ms);
  for (const auto& [kind, tally] : tallies) {
    sum += tally.ms;
    std::printf("%-48s calls=%7ld ms=%9.1f us_per_call=%7.1f us_per_file=%7.1f\n", kind.c_str(),
                tally.calls, tally.ms, 1000.0 * tally.ms / static_cast<double>(tally.calls),
                1000.0 * tally.ms / static_cast<double>(files));
  }
  std::printf("sum of the calls: %.1f ms (%.1f us per file); outside them: %.1f ms\n", sum,
              1000.0 * sum / static_cast<double>(files), ms - sum);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  QueryPerformanceFrequency(&frequency);
  std::vector<std::wstring> args(argv + 1, argv + argc);
  std::wstring mode = kProfiling ? L"" : L"checked", path;
  for (const std::wstring& arg : args) {
    if (kProfiling && arg == L"--remember") remember = true;
    else if (kProfiling && arg == L"--id") readId = true;
    else if (kProfiling && arg == L"--name-info") nameInfo = true;
    else if (kProfiling && arg == L"--delete-at-open") deleteAtOpen = true;
    else if (mode.empty()) mode = arg;
    else if (path.empty()) path = arg;
    else mode.clear();
  }
  if ((mode != L"kestrelvin" && mode != L"checked" && mode != L"floor") || path.empty()) {
    std::fprintf(stderr, kProfiling ? "usage: bench_profile_calls kestrelvin|checked|floor "
                                      "[--remember] [--id] [--name-info] [--delete-at-open] PATH\n"
                                    : "usage: bench_checked_floor PATH\n");
    return 2;
  }
  const bench::Stopwatch watch;
  if (!RemoveTop(mode, path)) return 1;
  const double ms = watch.ElapsedMs();
  if (kProfiling)
    PrintTallies(ms);
  else
    bench::PrintReport(ms);
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? 0 : 1;
}
