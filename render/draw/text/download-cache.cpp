// The download-font cache (see download-cache.h).
#include "text/download-cache.h"

#include <cstring>
#include <new>

#include "pdev.h"
#include "pxl-encoder.h"

namespace {

// Tracks the soft fonts held by the printer in a singly linked list whose head and count live in
// the Pdev. A font has to be put in front with AddDownloadFont before MapGlyphToCode can give its
// glyphs codes, and IsDownloadFontFull tells beforehand whether a run still fits. Plain lookups
// leave the order alone. Eviction and RemoveAllDownloadFonts unlink an entry, send RemoveFont and
// then free it, whereas ResetDownloadFontCache frees without sending.
DownloadFontEntry*& Head(Pdev* pdev) { return reinterpret_cast<DownloadFontEntry*&>(pdev->downloadFontList); }

void FreeEntry(DownloadFontEntry* entry) {
  // For a fixed table `codes` points into the entry itself, so only a sized table is an allocation
  // of its own to delete.
  if (entry->sized) delete[] entry->codes;
  delete entry;
}

WORD NameLength(const DownloadFontEntry* entry) { return WORD(strnlen(entry->name, 104)); }

int SendRemoveFont(Pdev* pdev, const DownloadFontEntry* entry) {
  return PxlRemoveFont(pdev, NameLength(entry), reinterpret_cast<const BYTE*>(entry->name)) == 0 ? 0 : -1;
}

bool SameName(const DownloadFontEntry* entry, const char* name) { return std::strncmp(entry->name, name, 104) == 0; }

}  // namespace

WORD DownloadFontCount(Pdev* pdev) { return pdev->downloadFontCount; }
DownloadFontEntry* DownloadFontList(Pdev* pdev) { return Head(pdev); }

DownloadFontEntry* FindDownloadFont(Pdev* pdev, const char* name) {
  for (DownloadFontEntry* entry = Head(pdev); entry; entry = entry->next)
    if (SameName(entry, name)) return entry;
  return nullptr;
}

int AddDownloadFont(Pdev* pdev, BYTE kind, bool sized, WORD capacity, const char* name) {
  DownloadFontEntry** link = &Head(pdev);
  for (DownloadFontEntry* entry = *link; entry; link = &entry->next, entry = entry->next) {
    // `link` holds the address of the pointer that leads to this entry, so unlinking also works at
    // the head. An entry found keeps its old kind, table and codes.
    if (!SameName(entry, name)) continue;
    *link = entry->next;
    entry->next = Head(pdev);
    Head(pdev) = entry;
    return 0;
  }
  auto* entry = new (std::nothrow) DownloadFontEntry{};
  if (!entry) return -1;
  std::strncpy(entry->name, name, 104);
  entry->kind = kind;
  entry->sized = sized && capacity > 0;
  if (entry->sized) {
    entry->codes = new (std::nothrow) WORD[capacity]();
    if (!entry->codes) {
      delete entry;
      return -1;
    }
    entry->capacity = capacity;
  } else {
    entry->codes = entry->fixedCodes;
    entry->capacity = kFixedCodeTableSize;
  }
  entry->next = Head(pdev);
  Head(pdev) = entry;
  ++pdev->downloadFontCount;
  return 1;
}

bool IsDownloadFontFull(Pdev* pdev, const char* name, ULONG n) {
  const DownloadFontEntry* entry = FindDownloadFont(pdev, name);
  if (!entry) return false;
  // With 1,000 glyphs in a fixed table, 23 more make 1,023 and still fit; 24 do not.
  const ULONG limit = entry->sized ? entry->capacity : kFixedCodeTableLimit;
  return ULONG(entry->glyphCount) + n > limit;
}

int EvictDownloadFont(Pdev* pdev, const char* name) {
  for (DownloadFontEntry** link = &Head(pdev); *link; link = &(*link)->next) {
    DownloadFontEntry* entry = *link;
    if (!SameName(entry, name)) continue;
    *link = entry->next;
    --pdev->downloadFontCount;
    // The entry must outlive this call, which reads its name.
    const int result = SendRemoveFont(pdev, entry);
    FreeEntry(entry);
    return result;
  }
  return -1;
}

LONG MapGlyphToCode(Pdev* pdev, HGLYPH glyph, const char* name, bool* isNew) {
  *isNew = false;
  DownloadFontEntry* entry = FindDownloadFont(pdev, name);
  if (!entry) return -1;
  // Only the low 16 bits of the handle are compared and stored.
  const WORD handle = WORD(glyph);
  for (WORD code = 0; code < entry->glyphCount; ++code)
    if (entry->codes[code] == handle) return code;
  if (entry->glyphCount >= entry->capacity) return -1;
  const WORD code = entry->glyphCount++;
  entry->codes[code] = handle;
  *isNew = true;
  return code;
}

int RemoveAllDownloadFonts(Pdev* pdev) {
  while (Head(pdev)) {
    DownloadFontEntry** link = &Head(pdev);
    while ((*link)->next) link = &(*link)->next;
    DownloadFontEntry* tail = *link;
    *link = nullptr;
    --pdev->downloadFontCount;
    const int result = SendRemoveFont(pdev, tail);
    FreeEntry(tail);
    if (!Head(pdev)) PxlResetFontState(pdev);
    // The failed font is already unlinked and freed here, so a later call goes on with the one
    // before it.
    if (result != 0) return -1;
  }
  return 0;
}

int FlushDownloadFonts(Pdev* pdev) { return RemoveAllDownloadFonts(pdev); }

void ResetDownloadFontCache(Pdev* pdev) {
  // The printer holds none of them any more (a new job); the entries go.
  for (DownloadFontEntry* entry = Head(pdev); entry;) {
    DownloadFontEntry* next = entry->next;
    FreeEntry(entry);
    entry = next;
  }
  Head(pdev) = nullptr;
  pdev->downloadFontCount = 0;
}
