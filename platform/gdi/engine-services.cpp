// The engine's general services to drivers: glyph sets of a code page, text
// conversion in the ANSI code page, resources of a module, memory,
// semaphores and writing to the printer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "gdi/ddi-engine.h"
#include "win/modules.h"
#include "win/resources.h"
#include "win/spooler.h"
#include "win/text.h"

using namespace kemaro::platform::ddi;

// Builds the set by converting each code to Unicode, sorting by character and joining neighbours
// into runs. A glyph's handle is its character code in the code page.
FD_GLYPHSET* APIENTRY EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars) {
  if (cChars <= 0 || cChars > 65536 || nFirstChar < 0 || nFirstChar + cChars > 65536) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Code page 0 stands for the current ANSI code page.
  const UINT code_page = nCodePage == 0 ? GetACP() : static_cast<UINT>(nCodePage);
  // Each character code of the range (one byte, or two bytes high byte
  // first above 255) with the Unicode character it stands for; codes that
  // stand for none are left out, and of codes that share a character the
  // first keeps it.
  std::vector<std::pair<WCHAR, HGLYPH>> map;
  for (INT code = nFirstChar; code < nFirstChar + cChars; ++code) {
    char bytes[2];
    int n = 0;
    // Code 0x8140 becomes the bytes 0x81, 0x40; code 0x41 stays a single byte.
    if (code > 0xFF) bytes[n++] = static_cast<char>(code >> 8);
    bytes[n++] = static_cast<char>(code & 0xFF);
    WCHAR wc[2] = {0, 0};
    // Only a code that yields exactly one UTF-16 unit is kept. A byte pair that converts to two
    // characters is no character of its own.
    if (MultiByteToWideChar(code_page, 0, bytes, n, wc, 2) != 1) continue;
    map.emplace_back(wc[0], static_cast<HGLYPH>(code));
  }
  // The sort must be stable: codes sharing a character stay in ascending order, so unique keeps
  // the lowest code.
  std::stable_sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  map.erase(std::unique(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            map.end());
  // A range without a single character counts as a bad parameter, so a returned set has at least
  // one run.
  if (map.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::pair<size_t, size_t>> runs;  // first entry, length
  for (size_t i = 0; i < map.size(); ++i) {
    // Characters 0x41, 0x42, 0x44 give the runs (0, 2) and (2, 1). A run ends at 0xFFFF entries
    // because its count is stored in a USHORT. Looking at i - 1 is valid since a run exists only
    // once entry 0 has been handled.
    if (!runs.empty() && map[i].first == map[i - 1].first + 1 && runs.back().second < 0xFFFF)
      ++runs.back().second;
    else
      runs.emplace_back(i, 1);
  }
  // One block: the header with its runs, then the runs' handle arrays back
  // to back. The driver frees it with EngFreeMem.
  const size_t head = offsetof(FD_GLYPHSET, awcrun) + runs.size() * sizeof(WCRUN);
  const size_t total = head + map.size() * sizeof(HGLYPH);
  auto* set = static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(total), 0));
  if (!set) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + head);
  set->cjThis = static_cast<ULONG>(total);
  // Handles are the codes themselves, so they fit in 8 bits when the last code is at most 255:
  // first 32 with count 224 just does.
  set->flAccel = nFirstChar + cChars <= 256 ? GS_8BIT_HANDLES : GS_16BIT_HANDLES;
  set->cGlyphsSupported = static_cast<ULONG>(map.size());
  set->cRuns = static_cast<ULONG>(runs.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    WCRUN& run = set->awcrun[r];
    run.wcLow = map[runs[r].first].first;
    run.cGlyphs = static_cast<USHORT>(runs[r].second);
    // Each run points into the handle array of the same block, so the set can't be moved by a
    // plain copy and its pointers die with the block.
    run.phg = handles + runs[r].first;
    for (size_t k = 0; k < runs[r].second; ++k) run.phg[k] = map[runs[r].first + k].second;
  }
  return set;
}

// Converts the whole string into a temporary, then copies what fits. No terminator is added; the
// caller must go by the byte count.
VOID APIENTRY EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString,
                                     PULONG BytesInMultiByteString, PWSTR UnicodeString, ULONG BytesInUnicodeString) {
  ULONG written = 0;
  // An odd byte at the end of the input is ignored.
  const int chars = static_cast<int>(BytesInUnicodeString / sizeof(WCHAR));
  if (MultiByteString && UnicodeString && chars > 0 && MaxBytesInMultiByteString > 0) {
    const int need = WideCharToMultiByte(CP_ACP, 0, UnicodeString, chars, nullptr, 0, nullptr, nullptr);
    if (need > 0) {
      std::string out(static_cast<size_t>(need), '\0');
      WideCharToMultiByte(CP_ACP, 0, UnicodeString, chars, out.data(), need, nullptr, nullptr);
      // As much as fits, never half a double-byte character.
      size_t end = 0;
      while (end < out.size()) {
        // With room for 3 bytes and two double-byte characters, the second step would reach 4, so
        // 2 bytes are copied. A lead byte at the very end counts as one byte.
        const size_t step = IsDBCSLeadByte(static_cast<BYTE>(out[end])) && end + 1 < out.size() ? 2 : 1;
        if (end + step > MaxBytesInMultiByteString) break;
        end += step;
      }
      std::memcpy(MultiByteString, out.data(), end);
      written = static_cast<ULONG>(end);
    }
  }
  // Stored on every path, so empty input or a failed conversion reports 0.
  if (BytesInMultiByteString) *BytesInMultiByteString = written;
}

// The reverse conversion, also cut to the buffer and without a terminator.
VOID APIENTRY EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                     PULONG BytesInUnicodeString, PCHAR MultiByteString,
                                     ULONG BytesInMultiByteString) {
  ULONG written = 0;
  // The conversion takes its length as a signed int; a larger count would turn negative.
  const int bytes = static_cast<int>(std::min<ULONG>(BytesInMultiByteString, 0x7FFFFFFF));
  // Only whole UTF-16 units are written: a buffer of 7 bytes has room for 3.
  const size_t room = MaxBytesInUnicodeString / sizeof(WCHAR);
  if (UnicodeString && MultiByteString && bytes > 0 && room > 0) {
    const int need = MultiByteToWideChar(CP_ACP, 0, MultiByteString, bytes, nullptr, 0);
    if (need > 0) {
      std::u16string out(static_cast<size_t>(need), u'\0');
      MultiByteToWideChar(CP_ACP, 0, MultiByteString, bytes, out.data(), need);
      const size_t n = std::min(room, out.size());
      std::memcpy(UnicodeString, out.data(), n * sizeof(WCHAR));
      written = static_cast<ULONG>(n * sizeof(WCHAR));
    }
  }
  if (BytesInUnicodeString) *BytesInUnicodeString = written;
}

VOID APIENTRY EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage) {
  if (OemCodePage) *OemCodePage = static_cast<USHORT>(GetOEMCP());
  if (AnsiCodePage) *AnsiCodePage = static_cast<USHORT>(GetACP());
}

// Names and types are integer identifiers here. The returned pointer lies in the loaded module: it
// is not to be freed and lasts only as long as the module stays loaded.
PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
  // Cleared first, so that a failed search leaves a size of 0.
  if (pulSize) *pulSize = 0;
  auto module = static_cast<HMODULE>(h);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(iName), MAKEINTRESOURCEW(iType));
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  void* data = loaded ? LockResource(loaded) : nullptr;
  if (data && pulSize) *pulSize = SizeofResource(module, found);
  return data;
}

HANDLE APIENTRY EngLoadModule(LPWSTR pwsz) {
  if (!pwsz) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Loaded as data only: none of the module's code runs, which is enough for EngFindResource. The
  // handle is released with EngFreeModule.
  return LoadLibraryExW(pwsz, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

VOID APIENTRY EngFreeModule(HANDLE h) {
  if (h) FreeLibrary(static_cast<HMODULE>(h));
}

PVOID APIENTRY EngAllocMem(ULONG Flags, ULONG MemSize, ULONG) {
  // A size of 0 gives null without setting an error, so null alone doesn't mean that memory ran
  // out.
  if (MemSize == 0) return nullptr;
  // Without FL_ZERO_MEMORY the contents are undefined. The block comes from the C heap and must go
  // back through EngFreeMem.
  void* p = (Flags & FL_ZERO_MEMORY) ? std::calloc(1, MemSize) : std::malloc(MemSize);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

VOID APIENTRY EngFreeMem(PVOID Mem) { std::free(Mem); }

PVOID APIENTRY EngAllocUserMem(SIZE_T cj, ULONG) {
  if (cj == 0) return nullptr;
  // Unlike EngAllocMem, this clears the block whether asked or not.
  void* p = std::calloc(1, cj);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

VOID APIENTRY EngFreeUserMem(PVOID pv) { std::free(pv); }

// A semaphore of the engine is a lock its holder may take again.
HSEMAPHORE APIENTRY EngCreateSemaphore() {
  // Gives null when memory runs out instead of throwing into the driver; acquire, release and
  // delete accept that null.
  return reinterpret_cast<HSEMAPHORE>(new (std::nothrow) std::recursive_mutex());
}

VOID APIENTRY EngAcquireSemaphore(HSEMAPHORE hsem) {
  // The lock counts: a thread that takes it twice must release it twice before another gets in.
  if (hsem) reinterpret_cast<std::recursive_mutex*>(hsem)->lock();
}

VOID APIENTRY EngReleaseSemaphore(HSEMAPHORE hsem) {
  // Must run on the thread that holds the lock, once for each acquire.
  if (hsem) reinterpret_cast<std::recursive_mutex*>(hsem)->unlock();
}

// No thread may hold or wait for the semaphore at this point.
VOID APIENTRY EngDeleteSemaphore(HSEMAPHORE hsem) { delete reinterpret_cast<std::recursive_mutex*>(hsem); }

// Drivers share the calling thread's Win32 error code, so EngGetLastError also sees errors set by
// the engine's own functions.
VOID APIENTRY EngSetLastError(ULONG iError) { SetLastError(iError); }

ULONG APIENTRY EngGetLastError() { return GetLastError(); }

BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}
