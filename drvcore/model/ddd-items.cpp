// Item arrays inside records: {uint32 byte length, uint16 count, items}.
//
// The byte length must be exactly what the items take: a count that does
// not fit the stated length, or items that end elsewhere, make the record
// unreadable. That keeps a full read and a short read (which passes over
// an array by its length) of one record in agreement.
#include "ddd-internal.h"

#include <cstring>

namespace {

// Turns stored arrays into owned blocks of items and frees them again. The array readers differ
// only in the smallest stored size of an item and in the pair of functions they pass to this
// template, which reads one item and releases one; ReleaseArray is the matching teardown. A
// caller's array is filled in only after the whole read succeeds, so a failed read leaves it
// empty, though the stream position stays where reading stopped. An item reader that fails must
// free what it already holds, because the cleanup here covers only the items before it.
template <class T, class ReadItem, class ReleaseItem>
WORD ReadArray(DddStream* stream, DddItemArray<T>* array, DWORD minimumItemBytes, ReadItem readItem,
               ReleaseItem releaseItem) {
  *array = DddItemArray<T>{};
  DWORD length = 0;
  DDD_CHECK(DddReadDword(stream, &length));
  // The length includes the two bytes of the count, so even an empty array states 2; this also
  // keeps length - 2 below from wrapping.
  if (length < 2 || length > ddd::Remaining(stream)) {
    return DDD_ERROR;
  }
  DWORD end = stream->position + length;
  WORD count = 0;
  DDD_CHECK(DddReadWord(stream, &count));
  // Bounds the allocation by the bytes really present. With length 8, three words need 6 bytes and
  // pass, while a count of 4 needs 8 and is refused.
  if (static_cast<DWORD>(count) * minimumItemBytes > length - 2) {
    return DDD_ERROR;
  }
  T* items = nullptr;
  if (count > 0) {
    items = static_cast<T*>(ddd::AllocBlock(sizeof(T) * count));
    if (!items) {
      return DDD_NO_MEMORY;
    }
  }
  WORD status = DDD_OK;
  WORD done = 0;
  for (; done < count; ++done) {
    new (&items[done]) T{};
    status = readItem(stream, &items[done]);
    if (status != DDD_OK) {
      break;
    }
  }
  // Item readers don't know where the array ends, so an overrun or leftover bytes show up only
  // here; by then done equals count and every item is released.
  if (status == DDD_OK && stream->position != end) {
    status = DDD_ERROR;
  }
  if (status != DDD_OK) {
    for (WORD i = 0; i < done; ++i) {
      releaseItem(&items[i]);
    }
    ddd::FreeAndClear(items);
    return status;
  }
  array->count = count;
  array->items = items;
  return DDD_OK;
}

WORD ReadWordItem(DddStream* stream, WORD* item) {
  return DddReadWord(stream, item);
}

WORD ReadChained(DddStream* stream, DddChainedCondition* item) {
  DDD_CHECK(ddd::ReadCondition(stream, &item->condition));
  WORD status = DddReadByte(stream, &item->connective);
  // The condition may already own a value, and ReadArray does not release the item that failed.
  if (status != DDD_OK) {
    ddd::ReleaseCondition(&item->condition);
  }
  return status;
}

WORD ReadTextItem(DddStream* stream, DddTextItem* item) {
  return ddd::ReadNameField(stream, &item->length, &item->text);
}

// Takes void* so that it fits both WORD and DddTriple items, which own no memory.
void ReleaseNothing(void*) {}

void ReleaseChained(DddChainedCondition* item) {
  ddd::ReleaseCondition(&item->condition);
}

template <class T, class ReleaseItem>
void ReleaseArray(DddItemArray<T>* array, ReleaseItem releaseItem) {
  if (!array) {
    return;
  }
  for (WORD i = 0; array->items && i < array->count; ++i) {
    releaseItem(&array->items[i]);
  }
  // Clearing the pointer and the count makes a second release harmless.
  ddd::FreeAndClear(array->items);
  array->count = 0;
}

}  // namespace

namespace ddd {

WORD ReadCondition(DddStream* stream, DddCondition* condition) {
  *condition = DddCondition{};
  DDD_CHECK(DddReadWord(stream, &condition->field));
  DDD_CHECK(DddReadByte(stream, &condition->compare));
  DDD_CHECK(DddReadWord(stream, &condition->settingId));
  DDD_CHECK(DddReadTypedValue(stream, &condition->value));
  condition->hasValue = condition->value.value != nullptr;
  return DDD_OK;
}

WORD ReadValueItem(DddStream* stream, DddValueItem* item) {
  *item = DddValueItem{};
  DddTypedValue value{};
  DDD_CHECK(DddReadTypedValue(stream, &value));
  item->type = value.type;
  item->length = value.length;
  if (!value.value) {
    return DDD_OK;
  }
  if (value.type == DDD_TYPE_TEXT) {
    // The slot receives the text's pointer, not its characters. Ownership moves to the item, so
    // the typed value must not be released here.
    std::memcpy(item->slot, &value.value, sizeof value.value);
    item->owned = TRUE;
    return DDD_OK;
  }
  // Any other value lives in the 8-byte slot itself; longer ones are not
  // part of the format and are refused rather than cut.
  if (value.length > sizeof item->slot) {
    DddReleaseTypedValue(&value);
    return DDD_ERROR;
  }
  std::memcpy(item->slot, value.value, value.length);
  DddReleaseTypedValue(&value);
  return DDD_OK;
}

WORD ReadTriple(DddStream* stream, DddTriple* triple) {
  DDD_CHECK(DddReadWord(stream, &triple->a));
  DDD_CHECK(DddReadWord(stream, &triple->b));
  return DddReadWord(stream, &triple->c);
}

WORD ReadValueArray(DddStream* stream, DddItemArray<WORD>* array) {
  return ReadArray(stream, array, 2, ReadWordItem, ReleaseNothing);
}

WORD ReadConditionArray(DddStream* stream, DddItemArray<DddCondition>* array) {
  // 8 is two words and a byte (5 bytes) plus at least 3 for the typed value; a chained condition
  // adds its connective byte, making 9.
  return ReadArray(stream, array, 8, ReadCondition, ReleaseCondition);
}

WORD ReadChainedArray(DddStream* stream, DddItemArray<DddChainedCondition>* array) {
  return ReadArray(stream, array, 9, ReadChained, ReleaseChained);
}

WORD ReadTripleArray(DddStream* stream, DddItemArray<DddTriple>* array) {
  return ReadArray(stream, array, 6, ReadTriple, ReleaseNothing);
}

WORD ReadTextArray(DddStream* stream, DddItemArray<DddTextItem>* array) {
  return ReadArray(stream, array, 2, ReadTextItem, ReleaseTextItem);
}

WORD ReadValueItemArray(DddStream* stream, DddItemArray<DddValueItem>* array) {
  return ReadArray(stream, array, 3, ReadValueItem, ReleaseValueItem);
}

// Does not look at the count or the items, so an array that ReadArray would refuse can still be
// passed over.
WORD SkipArray(DddStream* stream) {
  DWORD length = 0;
  DDD_CHECK(DddReadDword(stream, &length));
  return Skip(stream, length);
}

void ReleaseCondition(DddCondition* condition) {
  DddReleaseTypedValue(&condition->value);
  condition->hasValue = FALSE;
}

void ReleaseValueItem(DddValueItem* item) {
  // Only this flag tells a stored pointer from plain value bytes in the slot; the reset below
  // clears it, so the text is not freed twice.
  if (item->owned) {
    void* text = nullptr;
    std::memcpy(&text, item->slot, sizeof text);
    if (text) {
      GlobalFree(text);
    }
  }
  *item = DddValueItem{};
}

void ReleaseTextItem(DddTextItem* item) {
  FreeAndClear(item->text);
  item->length = 0;
}

void ReleaseValueArray(DddItemArray<WORD>* array) {
  ReleaseArray(array, ReleaseNothing);
}

void ReleaseConditionArray(DddItemArray<DddCondition>* array) {
  ReleaseArray(array, ReleaseCondition);
}

void ReleaseChainedArray(DddItemArray<DddChainedCondition>* array) {
  ReleaseArray(array, ReleaseChained);
}

void ReleaseTripleArray(DddItemArray<DddTriple>* array) {
  ReleaseArray(array, ReleaseNothing);
}

void ReleaseTextArray(DddItemArray<DddTextItem>* array) {
  ReleaseArray(array, ReleaseTextItem);
}

void ReleaseValueItemArray(DddItemArray<DddValueItem>* array) {
  ReleaseArray(array, ReleaseValueItem);
}

}  // namespace ddd
