// The blocks the escapes keep for the PDEV: the annotation texts, the
// application data block, the job header table and the blocks kept for
// other callers.
#include "escapes.h"

#include <cstring>
#include <initializer_list>

namespace {

// The pointer comes in by reference so that the owner's field itself becomes null; a second
// release of the same field then does nothing.
void FreeBlock(BYTE*& block) {
  if (block) GlobalFree(block);
  block = nullptr;
}

}  // namespace

EscapeStore* PdevEscapeStore(Pdev* pdev, bool create) {
  if (!pdev) return nullptr;
  auto* store = static_cast<EscapeStore*>(pdev->escapeData);
  if (store || !create) return store;
  // GPTR zero-fills the block, so a new store starts with null items and hasPageMargins FALSE. If
  // the allocation fails, escapeData stays null and a later call with create set tries again.
  store = static_cast<EscapeStore*>(GlobalAlloc(GPTR, sizeof(EscapeStore)));
  pdev->escapeData = store;
  return store;
}

void ReleaseEscapeJobData(Pdev* pdev) {
  if (!pdev) return;
  if (pdev->jobHeaderTable) GlobalFree(pdev->jobHeaderTable);
  pdev->jobHeaderTable = nullptr;
  // Passing false keeps the job end from allocating a store only to empty it.
  if (EscapeStore* store = PdevEscapeStore(pdev, false)) {
    FreeBlock(store->appData);
    store->appDataLength = 0;
  }
}

void FreeEscapeStore(Pdev* pdev) {
  if (!pdev) return;
  // This must come before the store is freed, because it reaches appData through pdev->escapeData.
  ReleaseEscapeJobData(pdev);
  EscapeStore* store = PdevEscapeStore(pdev, false);
  if (!store) return;
  for (BYTE** block : {&store->userText, &store->userHostText, &store->documentName, &store->dateText,
                       &store->timeText, &store->block502C, &store->block502F})
    FreeBlock(*block);
  GlobalFree(store);
  pdev->escapeData = nullptr;
}

const MarginTail* EscapePageMargins(Pdev* pdev) {
  const EscapeStore* store = PdevEscapeStore(pdev, false);
  return store && store->hasPageMargins ? &store->pageMargins : nullptr;
}

const JobHeaderTable* EscapeJobHeaderTable(Pdev* pdev) {
  return pdev ? static_cast<const JobHeaderTable*>(pdev->jobHeaderTable) : nullptr;
}

BOOL GetJobHeaderEntry(Pdev* pdev, DWORD index, const BYTE** bytes, DWORD* length, DWORD* value) {
  const JobHeaderTable* table = EscapeJobHeaderTable(pdev);
  // With a count of 2, only the indexes 0 and 1 pass.
  if (!table || index >= table->count) return FALSE;
  // The entry lengths were checked against the entry size when the table
  // was taken.
  const BYTE* entry = table->entries + static_cast<size_t>(index) * table->entrySize;
  LONG entryLength = 0;
  std::memcpy(&entryLength, entry, sizeof entryLength);
  // The caller gets a pointer into the table, not a copy; it dangles once ReleaseEscapeJobData
  // frees the table.
  if (bytes) *bytes = entry + sizeof(LONG);
  if (length) *length = static_cast<DWORD>(entryLength);
  if (value) std::memcpy(value, table->values + static_cast<size_t>(index) * sizeof(DWORD), sizeof(DWORD));
  return TRUE;
}
