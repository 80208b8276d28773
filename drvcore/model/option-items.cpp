// The option item list record: its accessors and its release.
#include <string_view>

#include "kemaro/drvcore/option-items.h"

namespace {

// Reads an option item list by index or by text, and frees it with all that its items own. The
// indexed readers share one check, which refuses a null list, a list without items and an index
// outside 0 to count - 1, so they answer null instead of reading past the array. The item pointers
// handed out lie inside the list and end with its release.
bool HasItem(const OptionItemList* list, LONG i) { return list && list->items && i >= 0 && i < list->count; }

}  // namespace

WORD ItemListGetType(const OptionItemList* list) { return list ? list->listKind : 0; }

// The kind also steers the release: in a list of SETTING_TYPE_TEXT, ItemListFree frees the item
// values unless the kind is OPTION_LIST_TEXT.
BOOL ItemListSetType(OptionItemList* list, WORD kind) {
  if (!list) return FALSE;
  list->listKind = kind;
  return TRUE;
}

// -1 stands for a null list, so that it differs from an empty one.
LONG ItemListCount(const OptionItemList* list) { return list ? list->count : -1; }

OptionItem* ItemListGet(const OptionItemList* list, LONG i) { return HasItem(list, i) ? &list->items[i] : nullptr; }

OptionItem* ItemListGetItem(const OptionItemList* list, LONG i) { return ItemListGet(list, i); }

LPCWSTR ItemListGetText(const OptionItemList* list, LONG i) {
  return HasItem(list, i) ? list->items[i].text : nullptr;
}

HICON ItemListGetIcon(const OptionItemList* list, LONG i) { return HasItem(list, i) ? list->items[i].icon : nullptr; }

HPALETTE ItemListGetData(const OptionItemList* list, LONG i) {
  return HasItem(list, i) ? list->items[i].palette : nullptr;
}

// Compares only the first characters of an item, as many as `text` has: "A4" finds "A4 210 x 297",
// but "A4 210" does not find "A4". The first match in list order wins, and an empty `text` matches
// the first item that has a text.
OptionItem* ItemListFind(const OptionItemList* list, LPCWSTR text) {
  if (!list || !list->items || !text) return nullptr;
  const std::u16string_view wanted(text);
  for (LONG i = 0; i < list->count; ++i) {
    LPCWSTR itemText = list->items[i].text;
    if (itemText && std::u16string_view(itemText).substr(0, wanted.size()) == wanted) return &list->items[i];
  }
  return nullptr;
}

BOOL ItemListFree(OptionItemList* list) {
  if (!list) return FALSE;
  if (list->text) GlobalFree(list->text);
  if (list->items) {
    // What the items own goes first, as its handles can be reached only through the block freed
    // after the loop.
    for (LONG i = 0; i < list->count; ++i) {
      OptionItem& item = list->items[i];
      if (item.text) GlobalFree(item.text);
      if (item.icon) DestroyIcon(item.icon);
      if (item.palette) DeleteObject(item.palette);
      // A text list's items own their value texts; the two values of a text
      // length range (kind 6) are numbers.
      if (list->valueType == SETTING_TYPE_TEXT && list->listKind != OPTION_LIST_TEXT && item.value)
        GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<ULONG_PTR>(item.value)));
    }
    GlobalFree(list->items);
  }
  GlobalFree(list);
  return TRUE;
}
