// bench_remove_tree PATH: removes the folder tree at PATH the way the
// uninstaller does, through the real Win32 file tree, and prints the time
// DeleteFolderTree took and the process's peak memory.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/basGeneral.h"
#include "bench/BenchReport.h"
#include "platform/win/Win32FileTree.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_remove_tree PATH\n");
    return 2;
  }
  kestrelvin::Win32FileTree files;
  const std::u16string folder = kestrelvin::Utf16(argv[1]);

  const bench::Stopwatch watch;
  kestrelvin::DeleteFolderTree(files, folder);
  const double ms = watch.ElapsedMs();

  bench::PrintReport(ms);
  return GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES ? 0 : 1;
}
