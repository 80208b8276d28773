// Code-page helpers: resolving a code page, double-byte-aware counting and
// the counted conversions between UTF-16 and narrow text.
#include "kemaro/drvcore/codepage-helpers.h"

#include <string>

namespace {

// The UTF-16 units of one character starting at text[i]: 2 for a surrogate
// pair, else 1.
size_t UnitsAt(const std::u16string& text, size_t i) {
  const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
  const bool pair = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
  return pair ? 2 : 1;
}

int NarrowBytes(UINT codePage, LPCWSTR text, int units) {
  if (units <= 0) return 0;
  return WideCharToMultiByte(codePage, 0, text, units, nullptr, 0, nullptr, nullptr);
}

// Writes `text` into `output` of `size` bytes (size > 0): whole, or as many
// whole characters as fit before the terminator. The bytes written with the
// terminator.
int WriteNarrow(UINT codePage, LPCWSTR text, LPSTR output, int size) {
  const int units = lstrlenW(text);
  const int needed = NarrowBytes(codePage, text, units);
  int written = 0;
  if (needed > 0 && needed < size) {
    written = WideCharToMultiByte(codePage, 0, text, units, output, size - 1, nullptr, nullptr);
  } else if (needed > 0) {
    // Character by character while the bytes still fit.
    const std::u16string wide(text, static_cast<size_t>(units));
    for (size_t i = 0; i < wide.size();) {
      const size_t step = UnitsAt(wide, i);
      const int bytes = NarrowBytes(codePage, wide.data() + i, static_cast<int>(step));
      if (bytes <= 0 || written + bytes > size - 1) break;
      WideCharToMultiByte(codePage, 0, wide.data() + i, static_cast<int>(step), output + written, bytes, nullptr,
                          nullptr);
      written += bytes;
      i += step;
    }
  }
  output[written] = 0;
  return written + 1;
}

int CountedNarrow(UINT codePage, LPCWSTR text, LPSTR output, int size) {
  if (!text) return 0;
  if (size == 0) return NarrowBytes(codePage, text, lstrlenW(text)) + 1;
  if (size < 0 || !output) return 0;
  return WriteNarrow(codePage, text, output, size);
}

// The lead bytes of the code page last counted in, on this thread: the
// model database decodes every stored string through the count below, and a
// call per byte found the code page each time.
struct LeadBytes {
  UINT codePage = 0;
  bool filled = false;
  bool known = false;  // an unknown code page keeps the calls (they set the last error)
  bool lead[256] = {};
};

const LeadBytes& LeadBytesOf(UINT codePage) {
  thread_local LeadBytes cache;
  if (!cache.filled || cache.codePage != codePage) {
    cache.codePage = codePage;
    cache.filled = true;
    cache.known = IsValidCodePage(codePage) != FALSE;
    for (unsigned b = 0; b < 256; ++b)
      cache.lead[b] = cache.known && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b));
  }
  return cache;
}

template <typename T>
T* AllocZeroed(size_t count) {
  return static_cast<T*>(GlobalAlloc(GPTR, count * sizeof(T)));
}

}  // namespace

UINT ResolveCodePage(UINT codePage) {
  if (codePage == CP_UTF8) return codePage;
  CPINFO info{};
  if (codePage != 0 && GetCPInfo(codePage, &info)) return codePage;
  return GetACP();
}

int CodePageToWideCount(UINT codePage, LPWSTR output, LPCSTR text, int size) {
  if (!text) return 0;
  if (codePage == CP_ACP) codePage = GetACP();

  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t length = 0;
  int chars = 0;
  if (bytes[0] != 0) {
    const LeadBytes& leads = LeadBytesOf(codePage);
    while (bytes[length] != 0) {
      const bool lead = leads.known ? leads.lead[bytes[length]] : IsDBCSLeadByteEx(codePage, bytes[length]) != FALSE;
      length += (lead && bytes[length + 1] != 0) ? 2 : 1;
      ++chars;
    }
  }

  if (output && size > 0) {
    std::u16string wide;
    if (length > 0) {
      // No byte gives more than one UTF-16 unit, so one call into room for
      // as many units as bytes converts it; asking the size first would
      // convert it twice.
      wide.resize(length);
      const int units =
          MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), wide.data(), static_cast<int>(length));
      wide.resize(units > 0 ? static_cast<size_t>(units) : 0);
    }
    size_t kept = 0;
    while (kept < wide.size()) {
      const size_t step = UnitsAt(wide, kept);
      if (kept + step > static_cast<size_t>(size - 1)) break;
      kept += step;
    }
    wide.copy(output, kept);
    output[kept] = 0;
  }
  return chars;
}

LPWSTR CodePageToWideAlloc(UINT codePage, LPCSTR text, int* count) {
  if (!text) return nullptr;
  codePage = ResolveCodePage(codePage);
  const int chars = CodePageToWideCount(codePage, nullptr, text, 0);
  LPWSTR buffer = AllocZeroed<WCHAR>(static_cast<size_t>(chars) + 1);
  if (!buffer) return nullptr;
  CodePageToWideCount(codePage, buffer, text, chars + 1);
  if (count) *count = chars;
  return buffer;
}

int WideToMultiByteCp(UINT codePage, LPCWSTR text, LPSTR output, int size) {
  return CountedNarrow(ResolveCodePage(codePage), text, output, size);
}

LPSTR WideToCodePageAlloc(UINT codePage, LPCWSTR text) {
  if (!text) return nullptr;
  codePage = ResolveCodePage(codePage);
  const int needed = CountedNarrow(codePage, text, nullptr, 0);
  LPSTR buffer = AllocZeroed<CHAR>(static_cast<size_t>(needed) + 1);
  if (!buffer) return nullptr;
  CountedNarrow(codePage, text, buffer, needed + 1);
  return buffer;
}

int WideToUtf8(LPCWSTR text, LPSTR output, int size) { return CountedNarrow(CP_UTF8, text, output, size); }

LPSTR WideToUtf8Alloc(LPCWSTR text, int* size) {
  if (!text) return nullptr;
  const int needed = WideToUtf8(text, nullptr, 0);
  LPSTR buffer = AllocZeroed<CHAR>(static_cast<size_t>(needed));
  if (!buffer) return nullptr;
  WideToUtf8(text, buffer, needed);
  if (size) *size = needed;
  return buffer;
}

LPSTR AnsiToUtf8Alloc(LPCSTR text, int* size) {
  LPWSTR wide = CodePageToWideAlloc(GetACP(), text, nullptr);
  if (!wide) return nullptr;
  LPSTR utf8 = WideToUtf8Alloc(wide, size);
  GlobalFree(wide);
  return utf8;
}

BOOL WideToMultiByteAlloc(LPCWSTR text, LPSTR* output, int* length, UINT codePage) {
  if (!text || !output || !length) return FALSE;
  codePage = ResolveCodePage(codePage);
  const int bytes = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return FALSE;
  LPSTR buffer = AllocZeroed<CHAR>(static_cast<size_t>(bytes));
  if (!buffer) return FALSE;
  if (WideCharToMultiByte(codePage, 0, text, -1, buffer, bytes, nullptr, nullptr) != bytes) {
    GlobalFree(buffer);
    return FALSE;
  }
  *output = buffer;
  *length = bytes - 1;
  return TRUE;
}

BOOL MultiByteToWideAlloc(LPCSTR text, LPWSTR* output, int* length, UINT codePage) {
  if (!text || !output || !length) return FALSE;
  codePage = ResolveCodePage(codePage);
  const int chars = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (chars <= 0) return FALSE;
  LPWSTR buffer = AllocZeroed<WCHAR>(static_cast<size_t>(chars));
  if (!buffer) return FALSE;
  if (MultiByteToWideChar(codePage, 0, text, -1, buffer, chars) != chars) {
    GlobalFree(buffer);
    return FALSE;
  }
  *output = buffer;
  *length = chars;
  return TRUE;
}
