// LoadStringW and LoadStringA over RT_STRING blocks: string id n lives in
// block n / 16 + 1 as entry n % 16; a block is 16 strings, each a WORD count
// and that many UTF-16 units, no terminator.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "resources/resource-text.h"
#include "win/errors.h"
#include "win/resources.h"

namespace {

// The text of string `id` inside the module's block, pointing into the
// resource; nullopt when the block or the string is missing or the block is
// damaged.
std::optional<std::u16string_view> find_string(HINSTANCE instance, UINT id) {
  if (id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
  }
  HRSRC info = FindResourceW(instance, MAKEINTRESOURCEW(id / 16 + 1), RT_STRING);
  if (!info) return std::nullopt;
  auto* block = static_cast<const BYTE*>(LockResource(LoadResource(instance, info)));
  DWORD size = SizeofResource(instance, info);
  if (!block) return std::nullopt;
  DWORD at = 0;
  for (UINT index = 0;; ++index) {
    if (at > size || size - at < 2) break;
    WORD count;
    std::memcpy(&count, block + at, 2);
    at += 2;
    if ((size - at) / 2 < count) break;
    if (index == id % 16) {
      if (count == 0) break;
      return std::u16string_view(reinterpret_cast<const char16_t*>(block + at), count);
    }
    at += 2u * count;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return std::nullopt;
}

}  // namespace

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto text = find_string(hInstance, uID);
  if (cchBufferMax == 0) {
    // The caller gets a read-only pointer to the text inside the resource.
    *reinterpret_cast<const WCHAR**>(lpBuffer) = text ? text->data() : nullptr;
    return text ? static_cast<int>(text->size()) : 0;
  }
  if (!text) {
    lpBuffer[0] = u'\0';
    return 0;
  }
  size_t copied = std::min(text->size(), static_cast<size_t>(cchBufferMax - 1));
  std::copy_n(text->data(), copied, lpBuffer);
  lpBuffer[copied] = u'\0';
  return static_cast<int>(copied);
}

// The A form counts bytes of the ANSI code page; a double-byte character
// that does not fit whole is left out rather than cut in half.
int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  // Windows' LoadStringA writes through a zero-sized buffer; refuse instead.
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto text = find_string(hInstance, uID);
  if (!text) {
    lpBuffer[0] = '\0';
    return 0;
  }
  std::string ansi = kemaro::platform::wide_to_ansi_prefix(*text, static_cast<size_t>(cchBufferMax - 1));
  std::memcpy(lpBuffer, ansi.data(), ansi.size());
  lpBuffer[ansi.size()] = '\0';
  return static_cast<int>(ansi.size());
}
