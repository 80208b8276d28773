// The image queue and the rotation buffer.
#include "bitmap/image-queue.h"

#include <cstdlib>
#include <cstring>

// The queue owns its items through a doubly linked list: QueueAppend adds a zeroed item at the
// tail, the ItemSet calls fill it, and QueueRemove unlinks it at either end and frees what the
// caller asks for. The rows of an item live in a movable block that is locked at most once, with
// lockedRows telling whether it is. The rotation buffer below is independent of the queue and
// keeps its memory from one rotation to the next.
int QueueCreate(ImageQueue** head) {
  if (!head) return -2;
  *head = static_cast<ImageQueue*>(std::calloc(1, sizeof(ImageQueue)));
  return *head ? 0 : -2;
}

// The item is linked before it holds anything. Its zeroed fields matter: ItemSetRows accepts a
// block only while rows is null, and FreeItemParts skips null parts.
ImageQueueItem* QueueAppend(ImageQueue* head) {
  if (!head) return nullptr;
  auto* item = static_cast<ImageQueueItem*>(std::calloc(1, sizeof(ImageQueueItem)));
  if (!item) return nullptr;
  item->previous = head->last;
  if (head->last)
    head->last->next = item;
  else
    head->first = item;
  head->last = item;
  ++head->count;
  return item;
}

namespace {

// With a flag of 0 the part is left alone, so a caller that took over the rows handle or the path
// block must free it itself.
void FreeItemParts(ImageQueueItem* item, int freeRows, int freeClipPath) {
  if (freeRows && item->rows) {
    if (item->lockedRows) GlobalUnlock(item->rows);
    GlobalFree(item->rows);
    item->rows = nullptr;
    item->lockedRows = nullptr;
  }
  if (freeClipPath && item->clip.pathBlock) {
    FreePathBlock(item->clip.pathBlock);
    item->clip.pathBlock = nullptr;
  }
}

}  // namespace

int QueueRemove(ImageQueue* head, ImageQueueItem* item, int freeRows, int freeClipPath) {
  if (!head || !item) return -1;
  // An empty queue counts as success, and the item passed in is not freed.
  if (head->count == 0 || !head->first) return 0;
  if (item == head->first) {
    head->first = item->next;
    if (head->first)
      head->first->previous = nullptr;
    else
      head->last = nullptr;
  } else if (item == head->last) {
    // The item is last but not first, so it has a predecessor.
    head->last = item->previous;
    head->last->next = nullptr;
  } else {
    // An item from the middle stays linked and is not freed.
    return -1;
  }
  --head->count;
  FreeItemParts(item, freeRows, freeClipPath);
  std::free(item);
  return 0;
}

// Gives 1 and a null item for an empty queue, which is distinct from the -1 for a bad argument.
int QueuePeek(ImageQueue* head, int first, ImageQueueItem** item) {
  if (!head || !item) return -1;
  *item = first ? head->first : head->last;
  return *item ? 0 : 1;
}

int QueueNext(ImageQueue* head, ImageQueueItem* item, ImageQueueItem** next) {
  if (!head || !item || !next) return -1;
  *next = item->next;
  return *next ? 0 : 1;
}

// The copy shares the path block with the item, which still frees it on removal.
int ItemGetClip(const ImageQueueItem* item, StoredClip* clip) {
  if (!item || !clip) return -1;
  *clip = item->clip;
  return 0;
}

int ItemSetClip(ImageQueueItem* item, const StoredClip* clip) {
  if (!item || !clip) return -1;
  item->clip = *clip;
  return 0;
}

int ItemGetHeader(const ImageQueueItem* item, ImageHeader* header) {
  if (!item || !header) return -1;
  *header = item->header;
  return 0;
}

int ItemSetHeader(ImageQueueItem* item, const ImageHeader* header) {
  if (!item || !header) return -1;
  item->header = *header;
  return 0;
}

// A second call returns the pointer already held without locking again, so one GlobalUnlock is
// enough to release the rows.
int ItemLockRows(ImageQueueItem* item, BYTE** rows, HGLOBAL* handle) {
  if (!item || !rows || !item->rows) return -1;
  if (!item->lockedRows) {
    item->lockedRows = static_cast<BYTE*>(GlobalLock(item->rows));
    if (!item->lockedRows) return -1;
  }
  *rows = item->lockedRows;
  if (handle) *handle = item->rows;
  return 0;
}

int ItemSetRows(ImageQueueItem* item, BYTE* lockedRows, HGLOBAL handle) {
  if (!item || !handle || item->rows) return -1;
  // The queue keeps the block by its handle, unlocked, until it is written.
  if (lockedRows) GlobalUnlock(handle);
  item->rows = handle;
  item->lockedRows = nullptr;
  return 0;
}

// Returns 1 even for a null queue, unlike the calls above that report success with 0.
int QueueClear(ImageQueue* head) {
  if (!head) return 1;
  while (head->first) QueueRemove(head, head->first, 1, 1);
  head->count = 0;
  return 1;
}

void QueueDestroy(ImageQueue** head) {
  if (!head || !*head) return;
  if ((*head)->first) QueueClear(*head);
  std::free(*head);
  *head = nullptr;
}

int LoadQueueSignature(const ImageQueue* head, BYTE signature[20]) {
  if (!head || !signature) return -1;
  std::memcpy(signature, head->signature, sizeof head->signature);
  return 0;
}

int StoreQueueSignature(ImageQueue* head, const BYTE signature[20]) {
  if (!head || !signature) return -1;
  std::memcpy(head->signature, signature, sizeof head->signature);
  return 0;
}

// ---- Rotation ----------------------------------------------------------------------------

RotationBuffer* CreateRotationBuffer() {
  return static_cast<RotationBuffer*>(std::calloc(1, sizeof(RotationBuffer)));
}

void DestroyRotationBuffer(RotationBuffer* buffer) {
  if (!buffer) return;
  std::free(buffer->data);
  std::free(buffer);
}

int RotateImageBlock(RotationBuffer* buffer, LONG width, LONG height, LONG rowBytes, int bitsPerPixel,
                     const BYTE* rows, int pad, BYTE** rotated) {
  if (!buffer || !rows || !rotated || width <= 0 || height <= 0) return 1;
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return 2;
  const size_t depth = static_cast<size_t>(bitsPerPixel / 8);
  if (static_cast<size_t>(rowBytes) < depth * static_cast<size_t>(width)) return 1;
  size_t rotatedRow = depth * static_cast<size_t>(height);
  // Rounds the new row up to a multiple of pad: 10 source rows of 24-bit pixels give 30 bytes,
  // which become 32 with a pad of 4.
  if (pad > 1) rotatedRow = (rotatedRow + pad - 1) / pad * pad;
  const size_t total = rotatedRow * static_cast<size_t>(width);
  if (total > 0x7FFFFFFF) return 3;
  if (static_cast<size_t>(buffer->capacity) < total) {
    // The result goes to a temporary first, so the old block stays owned by the buffer when there
    // is no memory.
    BYTE* grown = static_cast<BYTE*>(std::realloc(buffer->data, total));
    if (!grown) return 3;
    buffer->data = grown;
    buffer->capacity = static_cast<LONG>(total);
  }
  // Clearing makes the pad bytes zero instead of leftovers of an earlier rotation.
  std::memset(buffer->data, 0, total);
  for (LONG j = 0; j < height; ++j) {
    const BYTE* source = rows + static_cast<size_t>(j) * static_cast<size_t>(rowBytes);
    // Each source row becomes one column, the first row the rightmost. In a 3 x 2 image, pixel (2,
    // 0) goes to row 2, column 1.
    const size_t column = static_cast<size_t>(height - 1 - j) * depth;
    for (LONG i = 0; i < width; ++i)
      std::memcpy(buffer->data + static_cast<size_t>(i) * rotatedRow + column, source + i * depth, depth);
  }
  *rotated = buffer->data;
  return 0;
}
