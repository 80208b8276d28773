// Typed values of a model database: reading them, copying and releasing
// them, and expanding references to value tables (kind 20).
#include "ddd-internal.h"

#include <cstring>
#include <string>

namespace {

WORD AllocDword(DddTypedValue* value, DWORD number) {
  DWORD* block = static_cast<DWORD*>(ddd::AllocBlock(sizeof(DWORD)));
  if (!block) {
    return DDD_NO_MEMORY;
  }
  *block = number;
  value->value = block;
  value->length = sizeof(DWORD);
  value->owned = TRUE;
  value->count = 1;
  return DDD_OK;
}

}  // namespace

WORD DddReadTypedValue(DddStream* stream, DddTypedValue* value) {
  if (!value) {
    return DDD_ERROR;
  }
  *value = DddTypedValue{};
  BYTE type = 0;
  WORD length = 0;
  DDD_CHECK(DddReadByte(stream, &type));
  DDD_CHECK(DddReadWord(stream, &length));
  value->type = type;
  if (length == 0) {
    return DDD_OK;  // no value
  }
  switch (type) {
    case DDD_TYPE_BOOL: {
      BYTE b = 0;
      DDD_CHECK(DddReadByte(stream, &b));
      return AllocDword(value, b != 0 ? 1 : 0);
    }
    case DDD_TYPE_DWORD: {
      DWORD number = 0;
      DDD_CHECK(DddReadDword(stream, &number));
      return AllocDword(value, number);
    }
    case DDD_TYPE_TEXT: {
      LPWSTR text = nullptr;
      WORD bytes = 0;
      DDD_CHECK(DddReadString(stream, length, &text, &bytes));
      value->value = text;
      value->length = bytes;
      value->owned = TRUE;
      value->count = 1;
      return DDD_OK;
    }
    default:
      // Raw bytes: the value points into the image.
      if (length > ddd::Remaining(stream)) {
        return DDD_ERROR;
      }
      value->value = stream->image + stream->position;
      value->length = length;
      value->count = 1;
      return ddd::Skip(stream, length);
  }
}

void DddReleaseTypedValue(DddTypedValue* value) {
  if (!value) {
    return;
  }
  if (value->owned && value->value) {
    GlobalFree(value->value);
  }
  *value = DddTypedValue{};
}

namespace {

// Whether the elements of a value table can be read as their type: numbers
// of types 2, 3, 4, 5, 7 and 8 need elements at least as wide as the type
// (BOOL and DWORD elements are widened as they are expanded, but an element
// needs a byte); a text element is UTF-16 units ending in a terminator
// within the element. Status 1 when they cannot.
WORD TableElementsFit(const DddValueTableRecord* table) {
  WORD width = 0;
  switch (table->elementType) {
    case DDD_TYPE_SHORT:
    case DDD_TYPE_USHORT:
      width = 2;
      break;
    case DDD_TYPE_LONG:
    case DDD_TYPE_ULONG:
    case DDD_TYPE_FLOAT:
      width = 4;
      break;
    case DDD_TYPE_BYTE:
    case DDD_TYPE_BOOL:
    case DDD_TYPE_DWORD:
      width = 1;
      break;
    case DDD_TYPE_TEXT: {
      if (table->elementSize < 2 || table->elementSize % 2 != 0) {
        return table->count == 0 ? DDD_OK : DDD_ERROR;
      }
      for (WORD i = 0; i < table->count; ++i) {
        const BYTE* element = table->elements + static_cast<size_t>(i) * table->elementSize;
        bool terminated = false;
        for (WORD b = 0; b + 1 < table->elementSize && !terminated; b += 2) {
          terminated = element[b] == 0 && element[b + 1] == 0;
        }
        if (!terminated) {
          return DDD_ERROR;
        }
      }
      return DDD_OK;
    }
    default:
      return DDD_OK;  // types the rules do not compare
  }
  return table->count == 0 || table->elementSize >= width ? DDD_OK : DDD_ERROR;
}

}  // namespace

WORD DddExpandTableValue(DddStream* model, DddTypedValue* value) {
  if (!value) {
    return DDD_ERROR;
  }
  if (value->type != DDD_TYPE_TABLE || !value->value || value->length < 2) {
    return DDD_OK;
  }
  const BYTE* reference = static_cast<const BYTE*>(value->value);
  WORD number = static_cast<WORD>(reference[0] | reference[1] << 8);
  DddRecord* record = nullptr;
  DDD_CHECK(DddReadRecord(TRUE, model, nullptr, DDD_KIND_VALUE_TABLE, number, &record));
  auto* table = static_cast<DddValueTableRecord*>(record);
  DddTypedValue expanded{};
  expanded.type = table->elementType;
  expanded.length = table->elementSize;
  expanded.count = table->count;
  WORD status = TableElementsFit(table);
  if (status != DDD_OK) {
    // Refused: elements narrower than their type would be read past the
    // table, and an open text past the file image.
  } else if (table->elementType == DDD_TYPE_BOOL || table->elementType == DDD_TYPE_DWORD) {
    if (table->count > 0) {
      DWORD* numbers = static_cast<DWORD*>(ddd::AllocBlock(sizeof(DWORD) * table->count));
      if (!numbers) {
        status = DDD_NO_MEMORY;
      } else {
        for (WORD i = 0; i < table->count; ++i) {
          const BYTE* element = table->elements + static_cast<size_t>(i) * table->elementSize;
          if (table->elementType == DDD_TYPE_DWORD) {
            // Narrower elements are widened (zero-extended).
            DWORD number = 0;
            for (WORD b = 0; b < table->elementSize && b < 4; ++b) {
              number |= static_cast<DWORD>(element[b]) << (8 * b);
            }
            numbers[i] = number;
          } else {
            bool nonZero = false;
            for (WORD b = 0; b < table->elementSize; ++b) {
              nonZero = nonZero || element[b] != 0;
            }
            numbers[i] = nonZero ? 1 : 0;
          }
        }
        expanded.value = numbers;
        expanded.owned = TRUE;
      }
    }
    expanded.length = sizeof(DWORD);
  } else {
    expanded.value = const_cast<BYTE*>(table->elements);
  }
  DddFreeRecord(record, DDD_KIND_VALUE_TABLE);
  if (status != DDD_OK) {
    return status;
  }
  DddReleaseTypedValue(value);
  *value = expanded;
  return DDD_OK;
}

namespace ddd {

LPWSTR CopyText(LPCWSTR text, WORD* byteLength) {
  if (byteLength) {
    *byteLength = 0;
  }
  if (!text) {
    return nullptr;
  }
  size_t units = std::char_traits<char16_t>::length(text);
  LPWSTR copy = static_cast<LPWSTR>(AllocBlock((units + 1) * sizeof(WCHAR)));
  if (copy) {
    std::memcpy(copy, text, units * sizeof(WCHAR));
    if (byteLength) {
      size_t bytes = (units + 1) * sizeof(WCHAR);
      *byteLength = bytes <= 0xFFFF ? static_cast<WORD>(bytes) : 0xFFFF;
    }
  }
  return copy;
}

void* CopyBlock(const void* data, DWORD length, DWORD minimum) {
  void* block = AllocBlock(length > minimum ? length : minimum);
  if (block && data && length > 0) {
    std::memcpy(block, data, length);
  }
  return block;
}

WORD CopyValue(const DddTypedValue* value, void** copy, WORD* length) {
  *copy = nullptr;
  if (length) {
    *length = 0;
  }
  if (!value->value) {
    return DDD_OK;
  }
  if (value->type == DDD_TYPE_TEXT) {
    WORD bytes = 0;
    *copy = CopyText(static_cast<LPCWSTR>(value->value), &bytes);
    if (length) {
      *length = bytes;
    }
    return *copy ? DDD_OK : DDD_NO_MEMORY;
  }
  // At least 8 zero-filled bytes, so that a caller may read any number type
  // from the block whatever the stored length.
  *copy = CopyBlock(value->value, value->length, 8);
  if (!*copy) {
    return DDD_NO_MEMORY;
  }
  if (length) {
    *length = value->length;
  }
  return DDD_OK;
}

WORD DuplicateTypedValue(const DddTypedValue* source, DddTypedValue* copy) {
  *copy = DddTypedValue{};
  copy->type = source->type;
  copy->count = source->count;
  if (!source->value) {
    return DDD_OK;
  }
  if (source->type == DDD_TYPE_TEXT) {
    WORD bytes = 0;
    copy->value = CopyText(static_cast<LPCWSTR>(source->value), &bytes);
    copy->length = bytes;
  } else {
    DWORD bytes = static_cast<DWORD>(source->length) * (source->count > 1 ? source->count : 1);
    copy->value = CopyBlock(source->value, bytes, 8);
    copy->length = source->length;
  }
  if (!copy->value) {
    *copy = DddTypedValue{};
    return DDD_NO_MEMORY;
  }
  copy->owned = TRUE;
  return DDD_OK;
}

}  // namespace ddd
