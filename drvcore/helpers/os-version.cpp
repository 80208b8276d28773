// Windows version codes and classes.
#include "kemaro/drvcore/os-version.h"

#include <atomic>

namespace {

// The version code of one platform and version.
WORD VersionCode(const OSVERSIONINFOW& info) {
  const DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
      if (major < 4) return OS_VERSION_9X_OLD;
      return (major == 4 && minor == 0) ? OS_VERSION_WIN95 : OS_VERSION_WIN98;
    case VER_PLATFORM_WIN32_NT:
      if (major < 4) return OS_VERSION_NT_OLD;
      // Above major 4 the minor version plays no part: 5.1 and 10.0 both give OS_VERSION_WIN2000,
      // and IsXpOrLater makes the finer distinction.
      return major == 4 ? OS_VERSION_NT4 : OS_VERSION_WIN2000;
    default:
      return 0;
  }
}

}  // namespace

int GetOsVersionCode(LPWORD code) {
  if (!code) return -1;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // GetVersionExW fails unless the size field is set first; the caller's word then stays
  // untouched.
  if (!GetVersionExW(&info)) return -1;
  *code = VersionCode(info);
  return 1;
}

int GetOsBuildClass(LPWORD word) {
  WORD code = 0;
  if (GetOsVersionCode(&code) != 1) return -1;
  switch (code) {
    case OS_VERSION_9X_OLD:
    case OS_VERSION_WIN95:
    case OS_VERSION_NT_OLD:
    case OS_VERSION_NT4:
      return 0;
    default:
      // Written for class 1 only: on a result of 0 or -1 the caller's word keeps its old value.
      if (word) *word = OS_BUILD_CLASS_WORD;
      return 1;
  }
}

BOOL IsXpOrLater() {
  // -1 until asked; every thread gets the same answer.
  static std::atomic<int> answer{-1};
  int value = answer.load(std::memory_order_acquire);
  if (value < 0) {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = 5;
    wanted.dwMinorVersion = 1;
    ULONGLONG condition = 0;
    VER_SET_CONDITION(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    VER_SET_CONDITION(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    // The minor versions count only when the majors are equal, so 6.0 passes against 5.1 although
    // 0 is below 1. Threads that arrive together may each compute this, with the same result.
    value = VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, condition) ? 1 : 0;
    answer.store(value, std::memory_order_release);
  }
  return value;
}
