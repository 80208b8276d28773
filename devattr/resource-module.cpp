/*
 * Looks up dialog templates and string-table entries in one module, in the instance's current
 * language, and turns them into running dialogs, heap copies or message boxes. Dialogs and strings
 * share one lookup with language fallback, so a resource lacking a translation can still be found.
 * The message boxes load their caption and text as ANSI through the string reader, which leaves an
 * empty text on failure, so a box still appears when a string is missing.
 */
#include "resource-module.h"

#include <cstdio>
#include <cstring>

#include "devattr-module.h"
#include "dialog-host.h"

namespace devattr {
namespace {

constexpr int kTextLimit = 511;  // characters of one string-table text

// The primary language: the language id without its sub-language bits.
constexpr LANGID PrimaryLanguage(LANGID language) { return static_cast<LANGID>(language & 0x3FF); }

}  // namespace

// A language id of 0x0407 is tried as is, then as 0x0007, which is the same language with a
// neutral sub-language. FindResourceExW takes the type before the name, FindResourceW the name
// before the type.
HRSRC CResourceModule::Find(LPCWSTR type, WORD name) const {
  if (HRSRC found = FindResourceExW(m_hModule, type, MAKEINTRESOURCEW(name), m_wLanguage)) return found;
  if (HRSRC found = FindResourceExW(m_hModule, type, MAKEINTRESOURCEW(name), PrimaryLanguage(m_wLanguage)))
    return found;
  return FindResourceW(m_hModule, MAKEINTRESOURCEW(name), type);
}

INT_PTR CResourceModule::RunDialog(WORD id, HWND parent, DLGPROC procedure, LPARAM object) const {
  HRSRC found = Find(RT_DIALOG, id);
  if (!found) return -1;
  HGLOBAL loaded = LoadResource(m_hModule, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  DWORD size = SizeofResource(m_hModule, found);
  if (!bytes || size == 0) return -1;
  return RunDialogFromTemplate(m_hModule, bytes, size, parent, procedure, object);
}

void* CResourceModule::CopyTemplate(WORD id, DWORD* size) const {
  // Cleared first, so every failure below leaves a size of 0 beside the null result.
  if (size) *size = 0;
  HRSRC found = Find(RT_DIALOG, id);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(m_hModule, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD bytes_size = SizeofResource(m_hModule, found);
  HANDLE heap = PrivateHeap();
  if (!bytes || bytes_size < sizeof(DLGTEMPLATE) || !heap) return nullptr;
  void* copy = HeapAlloc(heap, 0, bytes_size);
  if (!copy) return nullptr;
  std::memcpy(copy, bytes, bytes_size);
  if (size) *size = bytes_size;
  return copy;
}

// The copy must go back to the same private heap that CopyTemplate allocated it from.
void CResourceModule::FreeTemplate(void* copy) {
  if (copy && PrivateHeap()) HeapFree(PrivateHeap(), 0, copy);
}

void CResourceModule::LoadText(UINT id, char* buffer, size_t size) const {
  if (!buffer || size == 0) return;
  buffer[0] = '\0';
  // String 4004 lies in block 4004 / 16 + 1 = 251, at entry 4004 % 16 = 4.
  HRSRC found = Find(RT_STRING, static_cast<WORD>(id / 16 + 1));
  if (!found) return;
  HGLOBAL loaded = LoadResource(m_hModule, found);
  const auto* block = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
  const DWORD block_size = SizeofResource(m_hModule, found);
  if (!block) return;
  // Sixteen counted UTF-16 strings; walk to entry id mod 16 within the block.
  size_t offset = 0;
  WORD count = 0;
  for (UINT entry = 0;; ++entry) {
    if (offset + sizeof(WORD) > block_size) return;
    std::memcpy(&count, block + offset, sizeof count);
    offset += sizeof(WORD);
    // The check above keeps offset within block_size, so this subtraction cannot wrap.
    if (static_cast<size_t>(count) * sizeof(WCHAR) > block_size - offset) return;
    if (entry == id % 16) break;
    offset += static_cast<size_t>(count) * sizeof(WCHAR);
  }
  WCHAR text[kTextLimit + 1];
  const int units = count > kTextLimit ? kTextLimit : count;
  std::memcpy(text, block + offset, static_cast<size_t>(units) * sizeof(WCHAR));
  text[units] = 0;
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, static_cast<int>(size), nullptr, nullptr);
  // The conversion answers 0 when the text does not fit the buffer, and the caller then gets an
  // empty text rather than a partial one.
  if (bytes <= 0) buffer[0] = '\0';
  buffer[size - 1] = '\0';
}

int CResourceModule::MessageBox(HWND parent, UINT text_id, UINT caption_id, UINT style) const {
  char text[2 * (kTextLimit + 1)], caption[2 * (kTextLimit + 1)];
  LoadText(text_id, text, sizeof text);
  LoadText(caption_id, caption, sizeof caption);
  return MessageBoxA(parent, text, caption, style);
}

int CResourceModule::MessageBoxFormat(HWND parent, UINT text_id, UINT caption_id, UINT style,
                                      const char* argument) const {
  if (!argument) return 0;
  char format[2 * (kTextLimit + 1)], caption[2 * (kTextLimit + 1)];
  LoadText(text_id, format, sizeof format);
  LoadText(caption_id, caption, sizeof caption);
  // The format is the library's own text with one %s; nothing else in it is
  // read as a conversion.
  char text[4 * (kTextLimit + 1)];
  const char* mark = std::strstr(format, "%s");
  if (mark) {
    // The argument goes in as data, so percent signs in it stay literal, and snprintf cuts a
    // result too long for the buffer.
    std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(mark - format), format, argument, mark + 2);
  } else {
    std::snprintf(text, sizeof text, "%s", format);
  }
  return MessageBoxA(parent, text, caption, style);
}

}  // namespace devattr
