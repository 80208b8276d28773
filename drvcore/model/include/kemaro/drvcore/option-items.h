// Option item lists: the choices of one setting for the user interface,
// each with its value, its text and an icon (and palette) made from the
// option's picture; the texts of custom paper sizes and values; and the
// per-source paper setting ids.
#pragma once

#include <windows.h>

#include <kemaro/drvcore/setting-values.h>

struct ModelHandle;

struct OptionItem {
  SETTING_VALUE value;  // a number, or for value type 6 a pointer to an allocated text
  LPWSTR text;          // the option's name (allocated)
  HICON icon;           // or null
  HPALETTE palette;     // or null; only for 8-bit pictures
};
static_assert(sizeof(OptionItem) == 32, "the settings model allocates items of 32 bytes");

// Allocated zero-filled by the settings model, freed with ItemListFree.
struct OptionItemList {
  WORD settingId;
  LPWSTR text;      // the feature's name (allocated)
  WORD listKind;    // the feature's list kind byte, or a fixed-choice kind
  WORD valueType;   // the setting value type of the items
  LONG count;       // -1: no items array
  OptionItem* items;
};

// List kinds of fixed-choice descriptors.
#define OPTION_LIST_ON_OFF 1     // 2 items: 1 and 0
#define OPTION_LIST_STRINGS 2    // the descriptor's own count, texts by string id
#define OPTION_LIST_SINGLE 3     // 1 item
#define OPTION_LIST_RANGE 4      // 3 items: the second, first and third value
#define OPTION_LIST_TEXT 6       // 3 items: the second and first value, a third without value

// What a setting's descriptor brings for its list when the choices are its
// own: a fixed table or a function. The default settings fill it from the
// setting's default source.
struct FixedChoiceList {
  WORD listKind;          // OPTION_LIST_*
  WORD valueType;
  WORD count;             // for OPTION_LIST_STRINGS
  const LONG* values;     // kinds 4 and 6: first, second, third value; kind 2: one per item
  const WORD* stringIds;  // kind 2 (and 1: on, off): string ids, added to the text context's base id
};

// The request a list function gets: in mode 4 it fills the list head, in
// mode 8 item `index`.
#define OPTION_FUNCTION_HEAD 4
#define OPTION_FUNCTION_ITEM 8
struct OptionListRequest {
  OptionItemList* list;
  LPVOID settings;  // the settings context of the caller
  LPVOID value;
  LPVOID context;
  LONG index;       // mode 8
};
typedef int (*OptionListFunction)(ModelHandle* handle, WORD mode, WORD settingId, LPVOID argument);

struct OptionListSource {
  const FixedChoiceList* fixed;  // or null
  OptionListFunction function;   // or null
};

// ---- Accessors ----------------------------------------------------------------

WORD ItemListGetType(const OptionItemList* list);  // 0 for null
BOOL ItemListSetType(OptionItemList* list, WORD kind);
LONG ItemListCount(const OptionItemList* list);     // -1 for null
// Item i when the list has items and 0 <= i < count, else null.
OptionItem* ItemListGet(const OptionItemList* list, LONG i);
OptionItem* ItemListGetItem(const OptionItemList* list, LONG i);
LPCWSTR ItemListGetText(const OptionItemList* list, LONG i);
HICON ItemListGetIcon(const OptionItemList* list, LONG i);
HPALETTE ItemListGetData(const OptionItemList* list, LONG i);
// The first item whose text begins with `text` (case-sensitive).
OptionItem* ItemListFind(const OptionItemList* list, LPCWSTR text);
// Frees the list text, each item's text, icon, palette and (type 6, kind
// not 6) value text, the items and the list: 1 (0 for null).
BOOL ItemListFree(OptionItemList* list);

// ---- Building -------------------------------------------------------------------

// Fills setting id, list text, list kind and item count of an allocated
// list: from the source's fixed table, from its function (mode 4; a result
// other than 1 is returned as it is), or from the model's feature. 1 ok.
int ItemListFillHead(ModelHandle* handle, WORD settingId, LPVOID settings, OptionItemList* list,
                     const OptionListSource* source, LPVOID value, LPVOID context);

// Allocates the items of a list whose head is filled and fills them from
// the model: item i is option i + 1 (name, value, icon and palette from its
// picture). 1 ok; 0 leaves the list without items.
BOOL ItemListFillModelItems(ModelHandle* handle, OptionItemList* list, HINSTANCE instance);

// Allocates and fills the items of a list whose head came from a fixed
// table: values by the list kind, texts by string id from `module` (ids
// added to `baseId`). 1 ok.
BOOL ItemListFillFixedItems(OptionItemList* list, const FixedChoiceList* fixed, HMODULE module, UINT baseId);

// ---- Texts ------------------------------------------------------------------------

// The paper record FormatPaperSizeText formats.
struct PaperSizeText {
  WORD width;   // tenths of a millimetre
  WORD length;
  LPCWSTR name;
};

// Unit selector: inches (else millimetres), and one decimal (else two).
struct UnitSelector {
  BOOL inch;
  BOOL oneDecimal;
};

#define IDS_PAPER_SIZE_MM 703     // two placeholders: width and length in mm
#define IDS_PAPER_SIZE_INCH 9247  // two placeholders: width and length in inches
#define PAPER_CODE_CUSTOM 275

// "%s %s" of the paper's name and its size text, in a new block; null when
// an argument is null or the format string cannot be loaded.
LPWSTR FormatPaperSizeText(HMODULE module, LPVOID settings, LPVOID printerData, const PaperSizeText* paper,
                           const UnitSelector* units);

// In a list of a source paper size setting (6145..6149), the first item of
// paper code 275 gets " " and the source's custom size. 1; 0 when a setting
// could not be read or the text not made (the old text stays).
BOOL ItemListCustomSizeText(HMODULE module, WORD settingId, OptionItemList* list, PDEVMODEW settings,
                            LPVOID printerData, const UnitSelector* units);

// The value as text into `buffer` of `capacity` characters (a number takes
// at most 12 with its terminator; a text value is copied whole): the buffer,
// or null for a null buffer or value, types 7, 9 and unknown types, and for
// a text that does not fit whole (the buffer is then empty).
LPWSTR FormatSettingValue(WORD type, const void* value, LPWSTR buffer, size_t capacity);

#define ITEM_TEXT_CHARS 256

// The text context of fixed-choice items. It carries its own value cell and
// text buffer, so contexts of several sheets and threads never share one.
struct ItemTextContext {
  HMODULE module;
  UINT baseId;
  const void* value;  // set to `valueCell`
  WORD valueType;
  LPCWSTR text;       // set to `textBuffer` (or the given text)
  SETTING_VALUE valueCell;
  WCHAR textBuffer[ITEM_TEXT_CHARS];
};

// Sets the context's value to its own 8-byte cell holding the value of the
// value slot `valueSource` (for type 6 the slot holds the text pointer) and
// its type; with a non-zero id loads string id + baseId into the context's
// 256-character buffer as its text; with id 0 and a value pointer the text
// is that pointer. 1, 0 when the string could not be loaded. The next call
// on the same context overwrites both; other contexts are left alone.
BOOL LoadItemText(UINT stringIdOffset, LPCWSTR valuePointer, const void* valueSource, WORD valueType,
                  ItemTextContext* context);

// ---- Icons ------------------------------------------------------------------------

// An icon from a packed DIB holding the colour image over its AND mask (its
// height is twice the icon's), with a palette for 256-colour pictures. 1
// when the icon was made; the caller destroys icon and palette. `size` is
// the DIB block's length: pictures that do not fit it, have another header
// than BITMAPINFOHEADER, or are larger than 32 x 32 are refused.
BOOL IconFromDib(HINSTANCE instance, const BYTE* dib, DWORD size, HICON* icon, HPALETTE* palette);

// A logical palette (version 0x300) of the DIB's colour table.
HPALETTE PaletteFromDib(const BITMAPINFOHEADER* header);

// ---- Paper sources -------------------------------------------------------------------

#define PAPER_SOURCE_SETTINGS 5
// The five settings of a paper source code (size, B, C, custom width,
// custom length): 1 when the code is in the table.
BOOL GetPaperSourceSettingIds(WORD sourceCode, WORD ids[PAPER_SOURCE_SETTINGS]);
// The custom size settings of a source's paper size setting.
BOOL GetPaperSourceCustomSizeIds(WORD settingA, PWORD widthId, PWORD lengthId);
