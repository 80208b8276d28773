// The page store's bookkeeping in the output channel: the page entries and
// the page index of the pages recorded into the work file, and the recording
// mode. The work file itself and its record format are the work file code's;
// until a job records pages no work file exists.
#include <windows.h>

#include <cstring>

#include "output/output-channel.h"

namespace {

// The work file of the channel. Recording needs it; while the work file code
// is not linked in, recording is refused and every page store call fails.
bool WorkFileReady(OutputChannel* channel) { return channel->workFile != nullptr; }

// Allocates a zeroed block of capacity + step elements, copies the old elements into it and only
// then frees the old block. A failure leaves array and capacity as they were. After success,
// pointers into the old block are dead.
template <typename T>
bool GrowArray(T*& array, WORD& capacity, WORD step) {
  if (step == 0) return false;
  DWORD wanted = static_cast<DWORD>(capacity) + step;
  // The sum is formed in a DWORD because the capacity is a WORD: 65000 + 1000 would wrap to 464,
  // so it is refused.
  if (wanted > 0xFFFF) return false;
  auto* grown = static_cast<T*>(GlobalAlloc(GPTR, wanted * sizeof(T)));
  if (!grown) return false;
  if (array) {
    std::memcpy(grown, array, capacity * sizeof(T));
    GlobalFree(array);
  }
  array = grown;
  capacity = static_cast<WORD>(wanted);
  return true;
}

// Leaves null and 0 behind, so a second call does nothing and GrowArray can start again from an
// empty array.
template <typename T>
void FreeArray(T*& array, WORD& capacity) {
  if (array) GlobalFree(array);
  array = nullptr;
  capacity = 0;
}

void FreeArrays(OutputChannel* channel) {
  FreeArray(channel->entries, channel->entryCapacity);
  FreeArray(channel->index, channel->indexCapacity);
}

}  // namespace

void PageStoreSetUp(OutputChannel* channel, BOOL clean) {
  (void)channel;
  (void)clean;
}

void PageStoreShutdown(OutputChannel* channel) {
  if (!channel) return;
  FreeArrays(channel);
}

int OutputReset(OutputChannel* channel) {
  if (!channel) return -1;
  channel->firstPage = 0;
  channel->pageCount = 0;
  FreeArrays(channel);
  PageStoreSetUp(channel, FALSE);
  return 0;
}

// Unlike OutputReset, this leaves firstPage and pageCount as they are.
int OutputRelease(OutputChannel* channel) {
  if (!channel) return -1;
  FreeArrays(channel);
  PageStoreSetUp(channel, FALSE);
  return 0;
}

// Drops the arrays of an earlier opening first, so both capacities start at 0 and one growth step
// gives exactly the requested capacity. That capacity also becomes the step for later growth.
int PageStoreOpen(OutputChannel* channel, WORD firstPage, WORD entrySize, WORD capacity) {
  if (!channel || entrySize != sizeof(PageEntry) || capacity == 0) return -1;
  FreeArrays(channel);
  channel->firstPage = firstPage;
  channel->pageCount = 0;
  channel->growthStep = capacity;
  // The chain stops at the first failure. FreeArrays copes with either array still being null, so
  // one cleanup serves all three cases.
  if (!GrowArray(channel->entries, channel->entryCapacity, capacity) ||
      !GrowArray(channel->index, channel->indexCapacity, capacity) || !WorkFileReady(channel)) {
    FreeArrays(channel);
    return -1;
  }
  return 0;
}

int PageStoreClose(OutputChannel* channel) {
  if (!channel) return -1;
  channel->pageCount = 0;
  channel->firstPage = 0;
  FreeArrays(channel);
  return WorkFileReady(channel) ? 0 : -1;
}

BOOL PageStoreIsOpen(OutputChannel* channel) { return channel && WorkFileReady(channel); }

int PageStoreBeginPage(OutputChannel* channel, WORD page) {
  // Pages come in strict sequence: with firstPage 5 and pageCount 2, only page 7 is accepted.
  if (!channel || page != channel->firstPage + channel->pageCount) return -1;
  // A failed flush is tolerated only while the channel's mode is OUTPUT_CLOSED.
  if (OutputFlush(channel) != 0 && channel->mode != OUTPUT_CLOSED) return -1;
  if (!WorkFileReady(channel)) return -1;
  WORD slot = channel->pageCount;
  // A slot equal to the capacity is the first one past the end, so the array grows by one step.
  // The two arrays keep separate capacities and are tested separately.
  if (slot >= channel->entryCapacity && !GrowArray(channel->entries, channel->entryCapacity, channel->growthStep))
    return -1;
  if (slot >= channel->indexCapacity && !GrowArray(channel->index, channel->indexCapacity, channel->growthStep))
    return -1;
  // PageStoreSetPageInfo accepts slots beyond pageCount, so the slot can already hold an entry,
  // which is cleared here.
  std::memset(&channel->entries[slot], 0, sizeof(PageEntry));
  channel->mode = OUTPUT_RECORDING;
  return -1;
}

int PageStoreEndPage(OutputChannel* channel) {
  if (!channel) return -1;
  // The flush comes before the mode test and the switch back to OUTPUT_SPOOLER, so pending output
  // is flushed under the old mode.
  OutputFlush(channel);
  if (channel->mode != OUTPUT_RECORDING || !WorkFileReady(channel)) return -1;
  channel->mode = OUTPUT_SPOOLER;
  // This count makes the page reachable for PageStoreSeekPage and moves the number
  // PageStoreBeginPage expects on by one.
  ++channel->pageCount;
  return 0;
}

// The limit is the allocated capacity, not pageCount, so an entry can be set before its page is
// finished. Without arrays the capacity is 0 and each page is refused.
int PageStoreSetPageInfo(OutputChannel* channel, WORD page, WORD entrySize, const void* entry) {
  if (!channel || !entry || entrySize != sizeof(PageEntry) || page < channel->firstPage ||
      page - channel->firstPage >= channel->entryCapacity)
    return -1;
  std::memcpy(&channel->entries[page - channel->firstPage], entry, sizeof(PageEntry));
  return 0;
}

int PageStoreGetPageInfo(OutputChannel* channel, WORD page, WORD entrySize, void* entry) {
  if (!channel || !entry || entrySize != sizeof(PageEntry) || page < channel->firstPage ||
      page - channel->firstPage >= channel->entryCapacity)
    return -1;
  std::memcpy(entry, &channel->entries[page - channel->firstPage], sizeof(PageEntry));
  return 0;
}

int PageStoreAppendData(OutputChannel* channel, DWORD length, const void* bytes) {
  (void)length;
  (void)bytes;
  if (!channel || !WorkFileReady(channel)) return -1;
  return -1;
}

// Here the limit is pageCount: only finished pages can be sought.
int PageStoreSeekPage(OutputChannel* channel, WORD page) {
  if (!channel || page < channel->firstPage || page - channel->firstPage >= channel->pageCount) return -1;
  return WorkFileReady(channel) ? 0 : -1;
}

LONG PageStoreReadData(OutputChannel* channel, DWORD length, void* buffer) {
  if (!channel) return -1;
  // A zero length succeeds before the buffer and the work file are looked at.
  if (length == 0) return 0;
  if (!buffer || !WorkFileReady(channel)) return -1;
  return -1;
}

int PageStoreReadRecordHeader(OutputChannel* channel, void* header) {
  if (!channel || !header || !WorkFileReady(channel)) return -1;
  return -1;
}

int PageStoreReadRecordBody(OutputChannel* channel, WORD length, void* body) {
  if (!channel || (length && !body) || !WorkFileReady(channel)) return -1;
  return -1;
}

// A null body is accepted only together with length 0.
int PageStoreWriteRecord(OutputChannel* channel, WORD type, WORD length, const void* body) {
  (void)type;
  if (!channel || (length && !body) || !WorkFileReady(channel)) return -1;
  return -1;
}
