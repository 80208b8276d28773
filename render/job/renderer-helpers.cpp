// Small helpers of the rendering library.
#include "renderer-helpers.h"

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/locale-region.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/settings-buffers.h>
#include <kemaro/drvcore/spooler-info.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// The paper region set by the user-interface library's escape; 0 until set.
std::atomic<WORD> g_paperRegion{0};

// Compares four characters from text and stops at the first mismatch, so a string that ends early
// fails on its zero and is not read past it. Only a-z is folded, which is enough for ".dll" and
// ".Dll".
bool IsDllSuffixAt(LPCWSTR text) {
  const char16_t suffix[] = u".DLL";
  for (int i = 0; i < 4; ++i) {
    char16_t c = text[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

BOOL SetPaperRegion(WORD region) {
  // Zero has to stay out of the cache because RendererPaperRegion takes it as "not set" and asks
  // the locale instead.
  if (region != PAPER_REGION_LETTER && region != PAPER_REGION_OTHER) return FALSE;
  g_paperRegion.store(region);
  return TRUE;
}

// The region SetPaperRegion cached, else the locale's.
WORD RendererPaperRegion() {
  // One load serves both the test and the result, so a SetPaperRegion on another thread cannot
  // change the value between them.
  WORD region = g_paperRegion.load();
  return region ? region : GetPaperRegion(1);
}

WORD SetSettingTyped(PDEVMODEW settings, LPVOID printerData, WORD settingId, WORD type, ...) {
  DWORD size = 0;
  if (type >= 1 && type <= 3) size = 2;
  else if (type >= 4 && type <= 6) size = 4;
  else if (type == 8) size = 1;
  va_list args;
  va_start(args, type);
  // The value travels as a 32-bit number (or, for a text, a pointer).
  ULONGLONG slot = 0;
  if (type == 6) {
    const void* text = va_arg(args, const void*);
    std::memcpy(&slot, &text, sizeof text);
  } else {
    // A WORD or SHORT passed through the ellipsis arrives promoted to int, so int is the type to
    // fetch for these settings; a 64-bit argument would not match it.
    int value = va_arg(args, int);
    std::memcpy(&slot, &value, sizeof value);
  }
  va_end(args);
  return DeviceDataSetValue(settingId, settings, printerData, type, size, &slot);
}

void CopySettingsExtension(PDEVMODEW destination, const DEVMODEW* source) {
  if (!destination || !source) return;
  // Both pointers must address full settings buffers, since the copied bytes lie behind the driver
  // DEVMODE.
  std::memcpy(reinterpret_cast<BYTE*>(destination) + DRIVER_DEVMODE_BYTES,
              reinterpret_cast<const BYTE*>(source) + DRIVER_DEVMODE_BYTES, SETTINGS_EXTENSION_BYTES);
}

LPVOID ResizeBlock(LPVOID block, DWORD length, DWORD newSize) {
  LPVOID fresh = GlobalAlloc(GPTR, newSize);
  if (!fresh) return nullptr;
  if (block) {
    // With length 100, a newSize of 40 copies 40 bytes; a newSize of 200 copies 100 and leaves the
    // other 100 zero from GPTR.
    std::memcpy(fresh, block, length < newSize ? length : newSize);
    GlobalFree(block);
  }
  return fresh;
}

void CopyWideBounded(LPWSTR destination, LPCWSTR source, DWORD count) {
  if (!destination || count == 0) return;
  DWORD i = 0;
  if (source)
    for (; i + 1 < count && source[i]; ++i) destination[i] = source[i];
  // The copy stops at count - 1, so at least one zero is written here: count 4 with "ABCDE" gives
  // "ABC" and a zero.
  for (; i < count; ++i) destination[i] = 0;
}

int AnsiToWideInto(LPWSTR destination, DWORD size, LPDWORD written, LPCSTR text, int length) {
  int characters = 0;
  if (destination && text && size >= sizeof(WCHAR))
    characters = MultiByteToWideChar(GetACP(), 0, text, length, destination, static_cast<int>(size / 2));
  int bytes = characters > 0 ? characters * 2 : 0;
  if (written) *written = static_cast<DWORD>(bytes);
  return bytes;
}

LPWSTR AnsiToWideBuffer(LPWSTR destination, LPCSTR text, int length) {
  if (!destination || !text) return destination;
  // Here length is the capacity of destination in characters. The ANSI byte count plus one is used
  // when none is given, so destination must then hold that many.
  if (length < 1) length = static_cast<int>(std::strlen(text)) + 1;
  MultiByteToWideChar(GetACP(), 0, text, -1, destination, length);
  destination[length - 1] = 0;
  return destination;
}

DWORD IdentityFormIndex(DWORD index) { return index; }

LPWSTR DriverDirectoryOfPrinter(HANDLE printer) {
  auto* info = reinterpret_cast<DRIVER_INFO_2W*>(GetDriverInfo(printer, 2));
  if (!info) return nullptr;
  LPWSTR result = nullptr;
  LPCWSTR path = info->pDriverPath;
  if (path) {
    // For C:\DRV\3\X.DLL the suffix is found at index 10 and the backslash before it at 8, so 9
    // characters are copied into a zeroed block of 10.
    const size_t length = lstrlenW(path);
    size_t dll = length;
    for (size_t i = 0; i + 4 <= length; ++i)
      if (IsDllSuffixAt(path + i)) {
        dll = i;
        break;
      }
    if (dll < length) {
      size_t slash = dll;
      while (slash > 0 && path[slash] != u'\\') --slash;
      // The backward search also stops at index 0, where there may be no backslash; such a path
      // gives null.
      if (path[slash] == u'\\') {
        result = static_cast<LPWSTR>(GlobalAlloc(GPTR, (slash + 2) * sizeof(WCHAR)));
        if (result) std::memcpy(result, path, (slash + 1) * sizeof(WCHAR));
      }
    }
  }
  GlobalFree(info);
  return result;
}

LPWSTR GetDriverFilePath(HANDLE printer, WORD kind) {
  LPWSTR directory = DriverDirectoryOfPrinter(printer);
  if (!directory) return nullptr;
  ModelHandle* model = ModelOpen(printer);
  if (!model) {
    GlobalFree(directory);
    return nullptr;
  }
  LPWSTR name = nullptr;
  LPWSTR result = nullptr;
  if (DddReadFileName(model->model, kind, &name) == DDD_OK && name) {
    const size_t a = lstrlenW(directory), b = lstrlenW(name);
    // The directory already ends in a backslash, so the name follows directly, and the extra
    // zeroed character ends the text.
    result = static_cast<LPWSTR>(GlobalAlloc(GPTR, (a + b + 1) * sizeof(WCHAR)));
    if (result) {
      std::memcpy(result, directory, a * sizeof(WCHAR));
      std::memcpy(result + a, name, b * sizeof(WCHAR));
    }
  }
  DddFreeBuffer(name);
  ModelClose(model);
  GlobalFree(directory);
  return result;
}
