// Waiting a little for a folder whose last entries are still on their way
// out.
#pragma once

#include <windows.h>

namespace kestrelvin {

/// Retries a folder removal refused as "not empty": where a deletion takes
/// effect only when the last handle to a file closes, a folder answers so
/// until, say, a virus scanner lets go of a file just deleted. The waits
/// grow from 1 ms to 64 ms per folder, and all of them together never pass
/// the budget given for the whole run, so that a file truly in use never
/// holds the closing message back for long.
class NotEmptyRetry {
 public:
  using SleepCall = void(WINAPI*)(DWORD);

  explicit NotEmptyRetry(DWORD budgetMs, SleepCall sleep = Sleep)
      : budgetLeftMs_(budgetMs), sleep_(sleep) {}

  /// Runs `remove` (true when the folder is gone, the last error set
  /// otherwise) until it succeeds, fails for another reason, or the waits
  /// for this folder or the run are used up. Its last answer.
  template <class Remove>
  bool Run(Remove remove) {
    for (DWORD wait = 1;; wait *= 2) {
      if (remove()) return true;
      if (GetLastError() != ERROR_DIR_NOT_EMPTY || wait > kLongestWaitMs || budgetLeftMs_ == 0)
        return false;
      const DWORD nap = wait < budgetLeftMs_ ? wait : budgetLeftMs_;
      budgetLeftMs_ -= nap;
      sleep_(nap);
    }
  }

  /// What is left of the run's budget, in milliseconds.
  DWORD BudgetLeftMs() const { return budgetLeftMs_; }

 private:
  static constexpr DWORD kLongestWaitMs = 64;

  DWORD budgetLeftMs_;
  SleepCall sleep_;
};

}  // namespace kestrelvin
