// What the model database reader's sources share and nobody else needs.
#pragma once

#include <kemaro/drvcore/ddd-records.h>

#include <new>

// Returns the status of `expr` when it is not DDD_OK.
#define DDD_CHECK(expr)            \
  do {                             \
    WORD ddd_status_ = (expr);     \
    if (ddd_status_ != DDD_OK) {   \
      return ddd_status_;          \
    }                              \
  } while (0)

// Leaves a function out of a fuzz build's coverage and comparison tracing
// (its sanitizer checks stay): for the few innermost loops where tracing
// every step costs more than it shows the fuzzer.
#if defined(__clang__)
#define DDD_NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define DDD_NOT_TRACED
#endif

namespace ddd {

// A zero-filled block of the reader (GlobalAlloc); null without memory.
inline void* AllocBlock(SIZE_T bytes) {
  return GlobalAlloc(GPTR, bytes == 0 ? 1 : bytes);
}

// A new zero-filled record of type T with its kind set.
template <class T>
T* AllocRecord(WORD kind) {
  void* block = AllocBlock(sizeof(T));
  if (!block) {
    return nullptr;
  }
  T* record = new (block) T{};
  record->kind = kind;
  return record;
}

// True while the stream holds a file.
inline bool IsOpen(const DddStream* stream) {
  return stream && stream->openMarker && stream->image;
}

// Bytes left from the position to the end of the image.
inline DWORD Remaining(const DddStream* stream) {
  return stream->position <= stream->imageSize ? stream->imageSize - stream->position : 0;
}

// Moves the position forward by n bytes (status 1 past the end).
WORD Skip(DddStream* stream, DWORD n);

// Decodes n bytes of stored string; `references` 0 takes them as
// complemented text only (the names of table 35 themselves).
WORD ReadStringImpl(DddStream* stream, WORD n, LPWSTR* text, WORD* byteLength, bool references);
WORD ReadTableStringImpl(DddStream* stream, WORD table, WORD index, LPWSTR* text, WORD* byteLength,
                         bool references);

// Reads a uint16 length and that many bytes of stored string (ddd-strings).
WORD ReadNameField(DddStream* stream, WORD* length, LPWSTR* text);

// Item arrays (ddd-items.cpp). Each reads {uint32 length, uint16 count,
// items}, checks that the items fill exactly the stated length, and on
// failure leaves nothing allocated.
WORD ReadValueArray(DddStream* stream, DddItemArray<WORD>* array);
WORD ReadConditionArray(DddStream* stream, DddItemArray<DddCondition>* array);
WORD ReadChainedArray(DddStream* stream, DddItemArray<DddChainedCondition>* array);
WORD ReadTripleArray(DddStream* stream, DddItemArray<DddTriple>* array);
WORD ReadTextArray(DddStream* stream, DddItemArray<DddTextItem>* array);
WORD ReadValueItemArray(DddStream* stream, DddItemArray<DddValueItem>* array);
// Passes over an item array by its stated length.
WORD SkipArray(DddStream* stream);

// Passes over a record's head (uint32, key) and its name field (uint16
// length and the stored bytes) without decoding the name.
WORD SkipHeadAndName(DddStream* stream);
// Passes over an option record's head, name, link kind and key, paper-limit
// key and two constraint arrays (the layout ReadOption reads), without
// decoding the name: the position is then at the option's typed value.
WORD SkipToOptionValue(DddStream* stream);

WORD ReadCondition(DddStream* stream, DddCondition* condition);
WORD ReadValueItem(DddStream* stream, DddValueItem* item);
WORD ReadTriple(DddStream* stream, DddTriple* triple);

void ReleaseCondition(DddCondition* condition);
void ReleaseValueItem(DddValueItem* item);
void ReleaseTextItem(DddTextItem* item);
void ReleaseValueArray(DddItemArray<WORD>* array);
void ReleaseConditionArray(DddItemArray<DddCondition>* array);
void ReleaseChainedArray(DddItemArray<DddChainedCondition>* array);
void ReleaseTripleArray(DddItemArray<DddTriple>* array);
void ReleaseTextArray(DddItemArray<DddTextItem>* array);
void ReleaseValueItemArray(DddItemArray<DddValueItem>* array);

// Frees a text (or any block) and clears the pointer.
template <class T>
void FreeAndClear(T*& block) {
  if (block) {
    GlobalFree(const_cast<void*>(static_cast<const void*>(block)));
    block = nullptr;
  }
}

// A new copy of a UTF-16 text (null for null or without memory).
LPWSTR CopyText(LPCWSTR text, WORD* byteLength);

// Copies `length` bytes into a new block of at least `minimum` bytes.
void* CopyBlock(const void* data, DWORD length, DWORD minimum);

// A typed value's owned copy (a text, or the bytes in a block of at least 8
// bytes): what DddReadDefaultValue and DddOptionValueCopy hand out.
WORD CopyValue(const DddTypedValue* value, void** copy, WORD* length);

// Copies a typed value into a new owned typed value.
WORD DuplicateTypedValue(const DddTypedValue* source, DddTypedValue* copy);

// The body readers and release routines per kind (ddd-record-kinds.cpp).
struct KindEntry {
  WORD kind;
  DddRecord* (*alloc)();
  WORD (*read)(BOOL full, DddStream* stream, DddRecord* record);
  void (*release)(DddRecord* record);
};
const KindEntry* FindKind(WORD kind);

// The pairs of a kind 17 record found by key in the model database.
WORD ReadSizePair(DddStream* model, DddStream* partner, WORD key, DddPair* first, DddPair* second);

// The stream a selector names (null for a partner that is not open).
DddStream* SelectStream(DddStream* model, DddStream* partner, WORD selector);

// How many names this thread has looked up in a module (a name that refers
// to a string resource): what such a name reads depends on a file besides
// the model database and its partner.
DWORD ModuleStringLookups();

// How many times this process has run the option type check itself, not
// taken a verdict kept for the same files.
DWORD OptionTypeChecksRun();

}  // namespace ddd
