#include "platform/win/DeleteByHandle.h"

#include <initializer_list>

namespace kestrelvin {

namespace {

// What the headers hide below Windows 10: FileDispositionInfoEx and its flags.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

struct DispositionInfoEx {
  DWORD flags;
};

// Where the call or one of its flags is unknown: Windows before 10 1709 (and
// before 1809 for the read-only flag), FAT and exFAT, network volumes, Wine.
bool Unsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED;
}

class Deletion {
 public:
  Deletion(HANDLE handle, const FileInformationCalls& calls)
      : handle_(handle), calls_(calls) {}

  bool Run() {
    for (const DWORD flags : {kDispositionDelete | kDispositionPosixSemantics |
                                  kDispositionIgnoreReadOnly,
                              kDispositionDelete | kDispositionPosixSemantics}) {
      if (SetEx(flags)) return true;
      if (!Unsupported(GetLastError()))
        return AfterClearingReadOnly([&] { return SetEx(flags); });
    }
    if (SetPlain()) return true;
    return AfterClearingReadOnly([&] { return SetPlain(); });
  }

 private:
  bool SetEx(DWORD flags) {
    DispositionInfoEx info{flags};
    return calls_.set(handle_, kFileDispositionInfoEx, &info, sizeof info);
  }

  bool SetPlain() {
    FILE_DISPOSITION_INFO info{TRUE};
    return calls_.set(handle_, FileDispositionInfo, &info, sizeof info);
  }

  bool SetAttributes(DWORD attributes) {
    // Zero times leave the times as they are.
    FILE_BASIC_INFO info = {};
    info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return calls_.set(handle_, FileBasicInfo, &info, sizeof info);
  }

  // A deletion refused for the read-only bit, tried again without it. The
  // bit is put back when the deletion still fails.
  template <class Delete>
  bool AfterClearingReadOnly(Delete retry) {
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) return false;
    FILE_BASIC_INFO basic;
    if (!calls_.get(handle_, FileBasicInfo, &basic, sizeof basic) ||
        !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
      return Fail(error);
    // Hard links share one set of attributes: clearing them here would
    // change a file outside the tree.
    FILE_STANDARD_INFO standard;
    if (!calls_.get(handle_, FileStandardInfo, &standard, sizeof standard) ||
        standard.NumberOfLinks > 1)
      return Fail(error);
    if (!SetAttributes(basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY)) return Fail(error);
    if (retry()) return true;
    const DWORD retryError = GetLastError();
    SetAttributes(basic.FileAttributes);
    return Fail(retryError);
  }

  static bool Fail(DWORD error) {
    SetLastError(error);
    return false;
  }

  HANDLE handle_;
  const FileInformationCalls& calls_;
};

}  // namespace

bool DeleteByHandle(HANDLE handle, const FileInformationCalls& calls) {
  return Deletion(handle, calls).Run();
}

}  // namespace kestrelvin
