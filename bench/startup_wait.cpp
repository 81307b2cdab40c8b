// bench_startup EXE: starts EXE and measures the time until it shows a
// message box (a visible window of class #32770 of that process), then
// answers it with Cancel and waits for the program to end. Prints
// "ms=<launch to box shown>" on success; exit 1 when no box came within
// 30 seconds.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/BenchReport.h"

namespace {

struct Search {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  wchar_t className[16] = L"";
  GetClassNameW(window, className, 16);
  if (std::wstring(className) != L"#32770") return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_startup EXE\n");
    return 2;
  }
  std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};

  const bench::Stopwatch watch;
  if (!CreateProcessW(argv[1], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start it: error %lu\n", GetLastError());
    return 1;
  }
  Search search = {process.dwProcessId, nullptr};
  double ms = 0;
  while (!search.found) {
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    ms = watch.ElapsedMs();
    if (search.found) break;
    if (ms > 30000 || WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  if (search.found) {
    std::printf("ms=%.3f\n", ms);
    std::fflush(stdout);
    PostMessageW(search.found, WM_COMMAND, IDCANCEL, 0);
  } else {
    std::fprintf(stderr, "no message box appeared\n");
  }
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return search.found ? 0 : 1;
}
