// The TrueType font list of a UI session, filled by font enumeration.
#include "kemaro/drvcore/truetype-font-list.h"

#include <cstring>
#include <string_view>

#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-session.h"

namespace {

TrueTypeFontList* ListOf(LPARAM list) { return reinterpret_cast<TrueTypeFontList*>(list); }

// The comparison is exact, so names that differ only in case count as different fonts.
bool Holds(const TrueTypeFontList* list, std::u16string_view name) {
  for (const TrueTypeFontNode* node = list->first; node; node = node->next)
    if (node->name && name == node->name) return true;
  return false;
}

}  // namespace

// Enumerates each TrueType family a second time by name, so AddTrueTypeFontProc sees its
// individual fonts. It returns 1 on every path, so the outer enumeration goes on even when the
// inner one stops early.
int CALLBACK EnumTrueTypeFamilyProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM list) {
  TrueTypeFontList* fonts = ListOf(list);
  if (!font || !fonts) return 1;
  if (fontType & TRUETYPE_FONTTYPE) {
    WCHAR family[LF_FACESIZE];
    std::memcpy(family, font->lfFaceName, sizeof(family));
    // Ends the name even when the face name fills the whole array.
    family[LF_FACESIZE - 1] = 0;
    EnumFontFamiliesW(fonts->dc, family, AddTrueTypeFontProc, list);
  }
  return 1;
}

int CALLBACK AddTrueTypeFontProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM list) {
  TrueTypeFontList* fonts = ListOf(list);
  if (!font || !fonts || !(fontType & TRUETYPE_FONTTYPE)) return 1;
  // The full name follows the LOGFONTW in the enumeration record.
  const auto* logical = reinterpret_cast<const ENUMLOGFONTW*>(font);
  // The bound keeps the scan inside elfFullName if no terminator is found.
  size_t length = 0;
  while (length < LF_FULLFACESIZE && logical->elfFullName[length]) ++length;
  const std::u16string_view name(logical->elfFullName, length);
  if (name.empty() || Holds(fonts, name)) return 1;

  // Counts the terminator, so "Arial" takes 12 bytes here and in totalBytes.
  const size_t bytes = (length + 1) * sizeof(WCHAR);
  // GPTR zeroes the node, so its `next` is already null when it becomes the tail.
  auto* node = static_cast<TrueTypeFontNode*>(GlobalAlloc(GPTR, sizeof(TrueTypeFontNode)));
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, bytes));
  if (!node || !copy) {
    FreeIfSet(node);
    FreeIfSet(copy);
    fonts->status = 0;
    // Zero ends the enumeration; the fonts added before stay in the list.
    return 0;
  }
  std::memcpy(copy, name.data(), length * sizeof(WCHAR));
  node->name = copy;
  // Appending at the tail keeps the enumeration order.
  TrueTypeFontNode** tail = &fonts->first;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  ++fonts->count;
  fonts->totalBytes = static_cast<WORD>(fonts->totalBytes + bytes);
  return 1;
}

void FreeFontList(UiSession* session) {
  if (!session || !session->fontList) return;
  TrueTypeFontList* fonts = session->fontList;
  for (TrueTypeFontNode* node = fonts->first; node;) {
    // The link has to be read before the node is freed.
    TrueTypeFontNode* next = node->next;
    FreeIfSet(node->name);
    GlobalFree(node);
    node = next;
  }
  FreeIfSet(fonts->substitutionTable);
  if (fonts->printerFontNames) GlobalFree(fonts->printerFontNames);
  GlobalFree(fonts);
  // Clearing the pointer lets a second call return at once.
  session->fontList = nullptr;
}
