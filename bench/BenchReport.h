// What every benchmark program prints: one line of "key=value" pairs on
// stdout, elapsed time first, then the process's peak memory.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstdio>

namespace bench {

class Stopwatch {
 public:
  Stopwatch() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
  }
  double ElapsedMs() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart - start_.QuadPart) /
           static_cast<double>(frequency_.QuadPart);
  }

 private:
  LARGE_INTEGER frequency_;
  LARGE_INTEGER start_;
};

inline void PrintReport(double ms) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  std::printf("ms=%.3f peak_working_set_kb=%llu peak_pagefile_kb=%llu pagefile_kb=%llu\n", ms,
              static_cast<unsigned long long>(counters.PeakWorkingSetSize / 1024),
              static_cast<unsigned long long>(counters.PeakPagefileUsage / 1024),
              static_cast<unsigned long long>(counters.PagefileUsage / 1024));
  std::fflush(stdout);
}

}  // namespace bench
