// The page store's bookkeeping in the output channel: the page entries and
// the page index of the pages recorded into the work file, and the recording
// mode. The work file itself and its record format are the work file code's
// (store/work-file.h).
#include <windows.h>

#include <cstring>

#include "output/output-channel.h"
#include "store/work-file.h"

namespace {

bool WorkFileReady(OutputChannel* channel) {
  return channel->workFile && channel->recordCursor && WorkFileIsOpen(channel->workFile) == 1;
}

template <typename T>
bool GrowArray(T*& array, WORD& capacity, WORD step) {
  if (step == 0) return false;
  DWORD wanted = static_cast<DWORD>(capacity) + step;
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
  if (!channel) return;
  if (!channel->workFile) channel->workFile = static_cast<WorkFile*>(GlobalAlloc(GPTR, sizeof(WorkFile)));
  if (!channel->recordCursor)
    channel->recordCursor = static_cast<RecordChainCursor*>(GlobalAlloc(GPTR, sizeof(RecordChainCursor)));
  if (channel->workFile) {
    // A work file still open from before is deleted, not forgotten.
    if (channel->workFile->handle != INVALID_HANDLE_VALUE && channel->workFile->handle != nullptr)
      WorkFileDelete(channel->workFile);
    WorkFileInit(channel->workFile, clean ? 1 : 0, channel->resourceModule);
  }
  if (channel->recordCursor) RecordChainInit(channel->recordCursor);
}

void PageStoreShutdown(OutputChannel* channel) {
  if (!channel) return;
  FreeArrays(channel);
  if (channel->workFile) {
    if (channel->workFile->handle != INVALID_HANDLE_VALUE && channel->workFile->handle != nullptr)
      WorkFileDelete(channel->workFile);
    GlobalFree(channel->workFile);
    channel->workFile = nullptr;
  }
  if (channel->recordCursor) {
    GlobalFree(channel->recordCursor);
    channel->recordCursor = nullptr;
  }
}

int OutputReset(OutputChannel* channel) {
  if (!channel) return -1;
  channel->firstPage = 0;
  channel->pageCount = 0;
  FreeArrays(channel);
  PageStoreSetUp(channel, FALSE);
  return 0;
}

int OutputRelease(OutputChannel* channel) {
  if (!channel) return -1;
  FreeArrays(channel);
  PageStoreSetUp(channel, FALSE);
  return 0;
}

int PageStoreOpen(OutputChannel* channel, WORD firstPage, WORD entrySize, WORD capacity) {
  if (!channel || entrySize != sizeof(PageEntry) || capacity == 0) return -1;
  FreeArrays(channel);
  channel->firstPage = firstPage;
  channel->pageCount = 0;
  channel->growthStep = capacity;
  if (!GrowArray(channel->entries, channel->entryCapacity, capacity) ||
      !GrowArray(channel->index, channel->indexCapacity, capacity) || !channel->workFile || !channel->recordCursor) {
    FreeArrays(channel);
    return -1;
  }
  RecordChainInit(channel->recordCursor);
  if (WorkFileCreate(channel->workFile) != 0) {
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
  if (!channel->workFile) return -1;
  return WorkFileDelete(channel->workFile) == 0 ? 0 : -1;
}

BOOL PageStoreIsOpen(OutputChannel* channel) { return channel && WorkFileReady(channel); }

int PageStoreBeginPage(OutputChannel* channel, WORD page) {
  if (!channel || page != channel->firstPage + channel->pageCount || !WorkFileReady(channel)) return -1;
  if (channel->buffered && OutputFlush(channel) != 0) return -1;
  WORD slot = channel->pageCount;
  if (slot >= channel->entryCapacity && !GrowArray(channel->entries, channel->entryCapacity, channel->growthStep))
    return -1;
  if (slot >= channel->indexCapacity && !GrowArray(channel->index, channel->indexCapacity, channel->growthStep))
    return -1;
  std::memset(&channel->entries[slot], 0, sizeof(PageEntry));
  LONG size = WorkFileSize(channel->workFile);
  if (size < 0) return -1;
  channel->index[slot] = {size, size, -1};
  RecordChainInit(channel->recordCursor);
  if (RecordChainBeginWrite(channel->recordCursor, channel->workFile) != 0) return -1;
  channel->mode = OUTPUT_RECORDING;
  return 0;
}

int PageStoreEndPage(OutputChannel* channel) {
  if (!channel) return -1;
  int result = channel->buffered ? OutputFlush(channel) : 0;
  if (channel->mode != OUTPUT_RECORDING || !WorkFileReady(channel)) return -1;
  LONG first = RecordChainEndWrite(channel->recordCursor, channel->workFile);
  PageIndexEntry& entry = channel->index[channel->pageCount];
  entry.end = WorkFileSize(channel->workFile);
  entry.firstRecord = first;
  channel->mode = OUTPUT_SPOOLER;
  ++channel->pageCount;
  return entry.end < 0 ? -1 : result;
}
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
  if (!channel || !WorkFileReady(channel) || (length && !bytes)) return -1;
  if (WorkFileSeekEnd(channel->workFile) < 0) return -1;
  return WorkFileWrite(channel->workFile, bytes, length) == static_cast<int>(length) ? 0 : -1;
}

int PageStoreSeekPage(OutputChannel* channel, WORD page) {
  if (!channel || page < channel->firstPage || page - channel->firstPage >= channel->pageCount ||
      !WorkFileReady(channel))
    return -1;
  RecordChainInit(channel->recordCursor);
  return RecordChainBeginRead(channel->recordCursor, channel->workFile, &channel->index[page - channel->firstPage]);
}

LONG PageStoreReadData(OutputChannel* channel, DWORD length, void* buffer) {
  if (!channel) return -1;
  if (length == 0) return 0;
  if (!buffer || !WorkFileReady(channel)) return -1;
  return RecordChainReadData(channel->recordCursor, channel->workFile, length, buffer);
}

int PageStoreReadRecordHeader(OutputChannel* channel, void* header) {
  if (!channel || !header || !WorkFileReady(channel)) return -1;
  int result = RecordChainReadHeader(channel->recordCursor, channel->workFile, static_cast<PageRecordHeader*>(header));
  if (result == PAGE_RECORD_PAGE_END && RecordChainEndRead(channel->recordCursor) != 0) return -1;
  return result;
}

int PageStoreReadRecordBody(OutputChannel* channel, WORD length, void* body) {
  if (!channel || (length && !body) || !WorkFileReady(channel)) return -1;
  return RecordChainReadBody(channel->recordCursor, channel->workFile, length, body);
}

int PageStoreWriteRecord(OutputChannel* channel, WORD type, WORD length, const void* body) {
  if (!channel || (length && !body) || !WorkFileReady(channel)) return -1;
  // The page's bytes so far go before the record.
  if (channel->buffered && OutputFlush(channel) != 0) return -1;
  return RecordChainAppend(channel->recordCursor, channel->workFile, type, length, body);
}
