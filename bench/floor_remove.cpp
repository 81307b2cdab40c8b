// bench_floor PATH: the least a Win32 program must do to remove a folder
// tree. Each folder is listed once (basic information, large fetch), each
// file gets one DeleteFileW (read-only cleared first, and only when set),
// each folder one RemoveDirectoryW. Links are removed as links. Prints the
// time taken and the process's peak memory.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchReport.h"

namespace {

struct Entry {
  std::wstring path;
  DWORD attributes;
};

void RemoveTree(const std::wstring& folder) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW found;
  const HANDLE find =
      FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const wchar_t* name = found.cFileName;
      if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
      entries.push_back({folder + L"\\" + name, found.dwFileAttributes});
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  for (const Entry& entry : entries) {
    const DWORD a = entry.attributes;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
      RemoveTree(entry.path);
    } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
      RemoveDirectoryW(entry.path.c_str());
    } else {
      if (a & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(entry.path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
      DeleteFileW(entry.path.c_str());
    }
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_floor PATH\n");
    return 2;
  }
  const bench::Stopwatch watch;
  RemoveTree(argv[1]);
  const double ms = watch.ElapsedMs();

  bench::PrintReport(ms);
  return GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES ? 0 : 1;
}
