// The accessors other parts call on records. Each checks the record's kind
// (status 1 or null for another kind); those marked by a file version test
// the version of the model database the record was read from.
#include "ddd-internal.h"

#include <cstring>

namespace {

// Gives read access to single fields of model database records. Each record carries its kind, and
// the accessors test it before casting to that kind's structure, because a wrong cast would read
// unrelated memory; a null record counts as a wrong kind. Numbered items go through ItemAt, which
// checks the 1-based index. Pointers handed out lead into the record or to data it refers to, so
// they must not be used after the record is released. Accessors that return a status leave their
// outputs untouched when they fail.
bool IsKind(const DddRecord* record, WORD kind) {
  return record && record->kind == kind;
}

// Both kinds share the DddListRecord structure, so one cast serves either.
bool IsList(const DddRecord* record) {
  return IsKind(record, DDD_KIND_LIST_SOURCE) || IsKind(record, DDD_KIND_LIST);
}

// Reads the record without a null test, so callers check the kind or the pointer first; the order
// of their || conditions matters.
bool ModelVersionBelow(const DddRecord* record, DWORD version) {
  return record->modelVersion < version;
}

// Item n (1-based) of an array: status 2 past the end, 1 for n = 0.
template <class T>
WORD ItemAt(const DddItemArray<T>& array, WORD n, const T** item) {
  if (n == 0) {
    return DDD_ERROR;
  }
  // With a count of 3, items 1 to 3 are found and 4 gives DDD_NOT_FOUND, so a caller can count up
  // until that status. An array without storage counts as empty whatever its count says.
  if (n > array.count || !array.items) {
    return DDD_NOT_FOUND;
  }
  *item = &array.items[n - 1];
  return DDD_OK;
}

// The value a typed-value item gives: the text itself for type 6, else its
// slot.
const void* ItemValue(const DddValueItem& item) {
  if (item.type == DDD_TYPE_TEXT) {
    const void* text = nullptr;
    static_assert(sizeof text <= sizeof item.slot);
    // For a text the slot's bytes hold a pointer, which is copied out rather than read through a
    // cast, so the slot needs no particular alignment. The assertion above guarantees that a
    // pointer fits.
    std::memcpy(&text, item.slot, sizeof text);
    return text;
  }
  // An address inside the item itself, valid only as long as the record.
  return item.slot;
}

// The two kinds that carry typed values keep them in arrays of the same type, so DddCommandCount
// and DddCommandItem need no case of their own for each. Null stands for any other kind and for a
// null record.
const DddItemArray<DddValueItem>* CommandItems(const DddRecord* record) {
  if (IsKind(record, DDD_KIND_FONT)) {
    return &static_cast<const DddFontRecord*>(record)->attributes;
  }
  if (IsKind(record, DDD_KIND_STRING_VALUES)) {
    return &static_cast<const DddStringValuesRecord*>(record)->values;
  }
  return nullptr;
}

}  // namespace

// Kinds that share a structure share a case. A kind without a case, such as DDD_KIND_TEMPLATE,
// gives null just as a null record does.
LPCWSTR DddRecordName(const DddRecord* record) {
  if (!record) {
    return nullptr;
  }
  switch (record->kind) {
    case DDD_KIND_FEATURE_OPTION:
    case DDD_KIND_FEATURE:
      return static_cast<const DddFeatureRecord*>(record)->name;
    case DDD_KIND_LIST_SOURCE:
    case DDD_KIND_LIST:
      return static_cast<const DddListRecord*>(record)->name;
    case DDD_KIND_PAPER:
      return static_cast<const DddPaperRecord*>(record)->name;
    case DDD_KIND_FONT:
      return static_cast<const DddFontRecord*>(record)->name;
    case DDD_KIND_OPTION_OPTION:
    case DDD_KIND_OPTION:
      return static_cast<const DddOptionRecord*>(record)->name;
    default:
      return nullptr;
  }
}

// The address of a member, so for either list kind it is not null, even if the pair holds zeros.
const DddPair* DddListFirstPair(const DddRecord* record) {
  return IsList(record) ? &static_cast<const DddListRecord*>(record)->first : nullptr;
}

const DddPair* DddListSecondPair(const DddRecord* record) {
  return IsList(record) ? &static_cast<const DddListRecord*>(record)->second : nullptr;
}

WORD DddListItem(const DddRecord* record, WORD n, WORD* item) {
  if (!IsList(record) || !item) {
    return DDD_ERROR;
  }
  const WORD* found = nullptr;
  // The pointer stays null unless ItemAt succeeds, so the read below relies on DDD_CHECK leaving
  // the function on any other status.
  DDD_CHECK(ItemAt(static_cast<const DddListRecord*>(record)->items, n, &found));
  *item = *found;
  return DDD_OK;
}

// Reads a second array with its own count, so an n that is valid for DddListItem may be past the
// end here.
WORD DddListValue(const DddRecord* record, WORD n, WORD* value) {
  if (!IsList(record) || !value) {
    return DDD_ERROR;
  }
  const WORD* found = nullptr;
  DDD_CHECK(ItemAt(static_cast<const DddListRecord*>(record)->values, n, &found));
  *value = *found;
  return DDD_OK;
}

// Stricter than the other list accessors: DDD_KIND_LIST is refused although it uses the same
// structure.
WORD DddListDeviceCode(const DddRecord* record, WORD* code) {
  if (!IsKind(record, DDD_KIND_LIST_SOURCE) || !code) {
    return DDD_ERROR;
  }
  *code = static_cast<const DddListRecord*>(record)->deviceCode;
  return DDD_OK;
}

// A record from a database older than DDD_VERSION_SUPPORT_BYTE gives DDD_ERROR, the same status as
// a wrong kind, so the caller cannot tell the two apart.
WORD DddListFlag(const DddRecord* record, BYTE* flag) {
  if (!IsList(record) || !flag || ModelVersionBelow(record, DDD_VERSION_SUPPORT_BYTE)) {
    return DDD_ERROR;
  }
  *flag = static_cast<const DddListRecord*>(record)->support;
  return DDD_OK;
}

// ModelPaperEntry takes a paper's width and length from this pair, and copies them before it
// releases the record.
const DddPair* DddPaperSize(const DddRecord* record) {
  return IsKind(record, DDD_KIND_PAPER) ? &static_cast<const DddPaperRecord*>(record)->a1 : nullptr;
}

const DddPair* DddPaperArea(const DddRecord* record) {
  return IsKind(record, DDD_KIND_PAPER) ? &static_cast<const DddPaperRecord*>(record)->a2 : nullptr;
}

const DddPair* DddPaperPrintableArea(const DddRecord* record) {
  return IsKind(record, DDD_KIND_PAPER) ? &static_cast<const DddPaperRecord*>(record)->b1 : nullptr;
}

const DddPair* DddPaperPrintableLimit(const DddRecord* record) {
  return IsKind(record, DDD_KIND_PAPER) ? &static_cast<const DddPaperRecord*>(record)->b2 : nullptr;
}

// Either output may be null if the caller wants only the other pair.
WORD DddPaperMargins(const DddRecord* record, DddPair* leftTop, DddPair* rightBottom) {
  if (!IsKind(record, DDD_KIND_PAPER)) {
    return DDD_ERROR;
  }
  auto* paper = static_cast<const DddPaperRecord*>(record);
  if (leftTop) {
    *leftTop = paper->c1;
  }
  if (rightBottom) {
    *rightBottom = paper->c2;
  }
  return DDD_OK;
}

// There is no status: 0 can mean another kind of record as well as a stored 0.
WORD DddPaperValue(const DddRecord* record) {
  return IsKind(record, DDD_KIND_PAPER) ? static_cast<const DddPaperRecord*>(record)->mediaSizeCode : 0;
}

// All outputs are optional, so a call with three nulls merely tells whether the record has a range
// to read.
WORD DddPaperRange(const DddRecord* record, BYTE* mode, DddPair* lower, DddPair* upper) {
  if (!IsKind(record, DDD_KIND_PAPER) || ModelVersionBelow(record, DDD_VERSION_SUPPORT_BYTE)) {
    return DDD_ERROR;
  }
  auto* paper = static_cast<const DddPaperRecord*>(record);
  if (mode) {
    *mode = paper->rangeMode;
  }
  if (lower) {
    *lower = paper->d1;
  }
  if (upper) {
    *upper = paper->d2;
  }
  return DDD_OK;
}

// One entry point for a value that four kinds keep in different fields, each added at its own
// database version. The version is tested per kind, so a database may be recent enough for one
// kind and too old for another.
WORD DddRecordVersionedValue(const DddRecord* record, WORD* value) {
  if (!record || !value) {
    return DDD_ERROR;
  }
  switch (record->kind) {
    case DDD_KIND_PAPER:
      if (ModelVersionBelow(record, DDD_VERSION_TRAILING_VALUE)) {
        return DDD_ERROR;
      }
      *value = static_cast<const DddPaperRecord*>(record)->valueG;
      return DDD_OK;
    case DDD_KIND_FONT:
      if (ModelVersionBelow(record, DDD_VERSION_FONT_VALUE)) {
        return DDD_ERROR;
      }
      *value = static_cast<const DddFontRecord*>(record)->valueH;
      return DDD_OK;
    case DDD_KIND_TEMPLATE:
      if (ModelVersionBelow(record, DDD_VERSION_TRAILING_VALUE)) {
        return DDD_ERROR;
      }
      *value = static_cast<const DddTemplateRecord*>(record)->flags;
      return DDD_OK;
    case DDD_KIND_STRING_VALUES:
      if (ModelVersionBelow(record, DDD_VERSION_KIND22_VALUE)) {
        return DDD_ERROR;
      }
      *value = static_cast<const DddStringValuesRecord*>(record)->versioned;
      return DDD_OK;
    default:
      return DDD_ERROR;
  }
}

WORD DddFontListString(const DddRecord* record, WORD n, LPCWSTR* text) {
  if (!IsKind(record, DDD_KIND_FONT) || !text) {
    return DDD_ERROR;
  }
  const DddTextItem* item = nullptr;
  DDD_CHECK(ItemAt(static_cast<const DddFontRecord*>(record)->strings, n, &item));
  *text = item->text;
  return DDD_OK;
}

// The bytes carry no end mark; their number comes from DddFontRecordSize on the same record, which
// gives 0 where this gives null.
const BYTE* DddRecordLink(const DddRecord* record) {
  return IsKind(record, DDD_KIND_FONT) ? static_cast<const DddFontRecord*>(record)->data : nullptr;
}

DWORD DddFontRecordSize(const DddRecord* record) {
  return IsKind(record, DDD_KIND_FONT) ? static_cast<const DddFontRecord*>(record)->dataLength : 0;
}

// The upper limit for n in DddCommandItem, since both take their array from CommandItems.
WORD DddCommandCount(const DddRecord* record, WORD* count) {
  const DddItemArray<DddValueItem>* items = CommandItems(record);
  if (!items || !count) {
    return DDD_ERROR;
  }
  *count = items->count;
  return DDD_OK;
}

// Each output may be null, so a caller can ask for the type or length alone.
WORD DddCommandItem(const DddRecord* record, WORD n, WORD* length, WORD* type, const void** value) {
  const DddItemArray<DddValueItem>* items = CommandItems(record);
  if (!items) {
    return DDD_ERROR;
  }
  const DddValueItem* item = nullptr;
  DDD_CHECK(ItemAt(*items, n, &item));
  if (length) {
    *length = item->length;
  }
  if (type) {
    *type = item->type;
  }
  // Read this together with the type: for DDD_TYPE_TEXT it is the text's own address, which may be
  // null, and for other types the address of the slot that holds the value.
  if (value) {
    *value = ItemValue(*item);
  }
  return DDD_OK;
}

LPCWSTR DddTemplateText(const DddRecord* record) {
  return IsKind(record, DDD_KIND_TEMPLATE) ? static_cast<const DddTemplateRecord*>(record)->text : nullptr;
}

LPCWSTR DddTemplateText2(const DddRecord* record) {
  return IsKind(record, DDD_KIND_TEMPLATE) ? static_cast<const DddTemplateRecord*>(record)->text2 : nullptr;
}

// The version condition comes last because it reads the record, which the kind test has by then
// shown to be non-null.
WORD DddReadByteField(const DddRecord* record, BYTE* value) {
  if (!IsKind(record, DDD_KIND_NAMED_BYTE) || !value || ModelVersionBelow(record, DDD_VERSION_SUPPORT_BYTE)) {
    return DDD_ERROR;
  }
  *value = static_cast<const DddNamedByteRecord*>(record)->value;
  return DDD_OK;
}

WORD DddKind21Count(const DddRecord* record, WORD* count) {
  if (!IsKind(record, DDD_KIND_VALUE_LIST) || !count || ModelVersionBelow(record, DDD_VERSION_KIND21)) {
    return DDD_ERROR;
  }
  *count = static_cast<const DddValueListRecord*>(record)->items.count;
  return DDD_OK;
}

// Works like DddCommandItem, but each item also has an id, and the typed value sits one level
// deeper in the item. The version is tested again here, so the result does not depend on calling
// DddKind21Count first.
WORD DddKind21Item(const DddRecord* record, WORD n, WORD* id, WORD* length, WORD* type, const void** value) {
  if (!IsKind(record, DDD_KIND_VALUE_LIST) || ModelVersionBelow(record, DDD_VERSION_KIND21)) {
    return DDD_ERROR;
  }
  const DddIdValueItem* item = nullptr;
  DDD_CHECK(ItemAt(static_cast<const DddValueListRecord*>(record)->items, n, &item));
  if (id) {
    *id = item->id;
  }
  if (length) {
    *length = item->value.length;
  }
  if (type) {
    *type = item->value.type;
  }
  if (value) {
    *value = ItemValue(item->value);
  }
  return DDD_OK;
}

// Reads the record's texts, an array apart from the typed values that DddCommandItem reads from
// the same kind; DddCommandCount therefore gives no limit for n here.
WORD DddItemString(const DddRecord* record, WORD n, LPCWSTR* text) {
  if (!IsKind(record, DDD_KIND_STRING_VALUES) || !text) {
    return DDD_ERROR;
  }
  const DddTextItem* item = nullptr;
  DDD_CHECK(ItemAt(static_cast<const DddStringValuesRecord*>(record)->texts, n, &item));
  *text = item->text;
  return DDD_OK;
}
