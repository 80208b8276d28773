// Helpers the wizard's pages share.
#pragma once

#include <cstddef>
#include <string>

#include "windows.h"

namespace romflash {

// Private message of the choice page: remove the pages of an earlier choice.
constexpr UINT kRemoveMethodPages = WM_APP + 20;

// Zero-filled blocks of the process heap.
template <typename T>
T* NewBlock() {
  return static_cast<T*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(T)));
}
inline void FreeBlock(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

// Appends to the carried list at `head` a copy of every record of `records`
// that ended with `status`, marked carried; `prepare` adjusts each copy.
// Stops at the first block that cannot be had. Answers the copies made.
template <typename Record, typename Prepare>
int CarryRecords(const Record* records, int32_t status, Record** head, Prepare prepare) {
  Record** tail = head;
  while (*tail) tail = &(*tail)->next;
  int copies = 0;
  for (const Record* r = records; r; r = r->next) {
    if (r->status != status) continue;
    auto* copy = NewBlock<Record>();
    if (!copy) break;
    *copy = *r;
    copy->carried = 1;
    copy->next = nullptr;
    prepare(copy);
    *tail = copy;
    tail = &copy->next;
    ++copies;
  }
  return copies;
}

// Copies `text` into a field of `size` bytes, cut and terminated.
void CopyCut(char* field, size_t size, const char* text);
std::string Narrow(const char16_t* text);
// A list view cell's text.
std::string ListText(HWND list, int row, int column);

// The process-wide lists of printers carried to the next module.
void EmptyNetworkCarried();
void EmptyUsbCarried();

}  // namespace romflash
