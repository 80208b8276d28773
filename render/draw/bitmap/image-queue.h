// The image queue: images drawn while the colour engine works on a series
// of images wait here, each with its rows in a movable memory block, its
// clip and its header, until the queue is flushed. Items form a doubly
// linked list; only the first or the last is ever removed.
#pragma once

#include <windows.h>

#include "bitmap/image-header.h"

struct ImageQueueItem {
  ImageQueueItem* next;
  StoredClip clip;
  ImageHeader header;
  HGLOBAL rows;      // movable block of the rows
  BYTE* lockedRows;  // while locked
  ImageQueueItem* previous;
};

struct ImageQueue {
  BYTE signature[20];  // the colour correction's image series signature
  LONG count;
  ImageQueueItem* first;
  ImageQueueItem* last;
};

int QueueCreate(ImageQueue** head);
ImageQueueItem* QueueAppend(ImageQueue* head);
int QueueRemove(ImageQueue* head, ImageQueueItem* item, int freeRows, int freeClipPath);
int QueuePeek(ImageQueue* head, int first, ImageQueueItem** item);
int QueueNext(ImageQueue* head, ImageQueueItem* item, ImageQueueItem** next);
int ItemGetClip(const ImageQueueItem* item, StoredClip* clip);
int ItemSetClip(ImageQueueItem* item, const StoredClip* clip);
int ItemGetHeader(const ImageQueueItem* item, ImageHeader* header);
int ItemSetHeader(ImageQueueItem* item, const ImageHeader* header);
int ItemLockRows(ImageQueueItem* item, BYTE** rows, HGLOBAL* handle);
int ItemSetRows(ImageQueueItem* item, BYTE* lockedRows, HGLOBAL handle);
int QueueClear(ImageQueue* head);
void QueueDestroy(ImageQueue** head);
int LoadQueueSignature(const ImageQueue* head, BYTE signature[20]);
int StoreQueueSignature(ImageQueue* head, const BYTE signature[20]);

// ---- Rotation ------------------------------------------------------------------------

// The job's rotation buffer: it only grows, and each rotation clears the
// part it uses.
struct RotationBuffer {
  LONG capacity;
  BYTE* data;
};

RotationBuffer* CreateRotationBuffer();
void DestroyRotationBuffer(RotationBuffer* buffer);
// Turns `width` x `height` pixels of 8, 16, 24 or 32 bits (rows `rowBytes`
// apart) a quarter turn clockwise (y pointing down): pixel (column i, row j)
// goes to row i, column height - 1 - j. The result has `width` rows of
// height x bytes-per-pixel bytes, inside the buffer. 0, or non-zero for
// other depths or no memory (the rows are left as they are).
int RotateImageBlock(RotationBuffer* buffer, LONG width, LONG height, LONG rowBytes, int bitsPerPixel,
                     const BYTE* rows, int pad, BYTE** rotated);
