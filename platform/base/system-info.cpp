// GetSystemInfo from the running machine, and MulDiv.
#include <unistd.h>

#include <cstdlib>

#include "win/base.h"

VOID WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
  if (!lpSystemInfo) return;
  // Filled as a zeroed local and copied out whole at the end, so fields without an answer read as
  // 0.
  SYSTEM_INFO info = {};
#if defined(__x86_64__)
  info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info.dwProcessorType = PROCESSOR_AMD_X8664;
  info.wProcessorLevel = 6;
#elif defined(__aarch64__)
  info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
  info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
  info.dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  // The granularity of file-mapping offsets, as on Windows.
  info.dwAllocationGranularity = 65536;
  info.lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFF);
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure; falling back to 1 also keeps the mask below from being empty.
  info.dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
  // One bit for each processor: 4 gives (1 << 4) - 1 = 0xF. A shift by 64 or more is undefined,
  // hence the separate all-ones case.
  info.dwActiveProcessorMask =
      info.dwNumberOfProcessors >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << info.dwNumberOfProcessors) - 1;
  *lpSystemInfo = info;
}

VOID WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo) { GetSystemInfo(lpSystemInfo); }

int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  long long product = static_cast<long long>(nNumber) * nNumerator;
  long long magnitude = std::llabs(product);
  long long divisor = std::llabs(static_cast<long long>(nDenominator));
  // Works on magnitudes, so adding half the divisor rounds halves away from zero: 5 * 1 / 2
  // becomes (5 + 1) / 2 = 3, and -5 * 1 / 2 becomes -3 once the sign is put back.
  long long quotient = (magnitude + divisor / 2) / divisor;
  if ((product < 0) != (nDenominator < 0)) quotient = -quotient;
  // -1 stands for overflow as well as a zero denominator, and can also be a true result.
  if (quotient > 0x7FFFFFFF || quotient < -0x7FFFFFFFLL - 1) return -1;
  return static_cast<int>(quotient);
}
