// The stream object of one model database or partner file: loading the
// whole file into memory, closing it, and the bounded primitives every other
// read goes through.
#include "ddd-internal.h"

#include <cstring>

namespace {

// The pool is constructed inside a raw block, so FreePool returns it with GlobalFree and not with
// delete.
DddStringPool* CreatePool() {
  void* block = ddd::AllocBlock(sizeof(DddStringPool));
  if (!block) {
    return nullptr;
  }
  DddStringPool* pool = new (block) DddStringPool{};
  // ResolveReference clears this flag when module 1 cannot be loaded, which stops further attempts
  // for every stream sharing the pool.
  pool->resourceRefsEnabled = TRUE;
  return pool;
}

void FreePool(DddStringPool* pool) {
  // The slot buffers and the module are reached through the pool, so they go before its own block.
  for (DddStringSlot& slot : pool->slots) {
    ddd::FreeAndClear(slot.buffer);
  }
  if (pool->resourceModule1) {
    FreeLibrary(pool->resourceModule1);
  }
  GlobalFree(pool);
}

// The file's bytes in a new block; status 1 when it cannot be opened,
// sized or mapped, 4 without memory.
WORD CopyFileImage(LPCWSTR path, BYTE** image, DWORD* size) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return DDD_ERROR;
  }
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  // INVALID_FILE_SIZE can also be the low half of a real size, so GetLastError decides. Sizes of 4
  // GiB and more do not fit the DWORD fields, and an empty file cannot be mapped.
  if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || low == 0) {
    CloseHandle(file);
    return DDD_ERROR;
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    CloseHandle(file);
    return DDD_ERROR;
  }
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  WORD status = DDD_ERROR;
  if (view) {
    // Copying the view lets the mapping and the file be closed before returning, so the stream
    // holds no file handle.
    BYTE* copy = static_cast<BYTE*>(ddd::AllocBlock(low));
    if (copy) {
      std::memcpy(copy, view, low);
      *image = copy;
      *size = low;
      status = DDD_OK;
    } else {
      status = DDD_NO_MEMORY;
    }
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  CloseHandle(file);
  return status;
}

}  // namespace

// Loads a model when `model` is null, otherwise a partner that borrows the open model's pool. The
// partner keeps pointers to both, so it must not read strings after the model is closed. A stream
// that is already open is refused, as its image would be lost.
WORD DddLoadFile(LPCWSTR path, DddStream* stream, DddStream* model) {
  if (!path || !stream || stream->openMarker) {
    return DDD_ERROR;
  }
  if (model && (!ddd::IsOpen(model) || !model->pool)) {
    return DDD_ERROR;
  }
  BYTE* image = nullptr;
  DWORD size = 0;
  DDD_CHECK(CopyFileImage(path, &image, &size));
  DddStringPool* pool = model ? model->pool : CreatePool();
  // The stream does not own the image yet, so it has to be freed here.
  if (!pool) {
    GlobalFree(image);
    return DDD_NO_MEMORY;
  }
  // The fields are written only once nothing can fail any more, so a failed load leaves the stream
  // unchanged.
  stream->image = image;
  stream->imageSize = size;
  stream->position = 0;
  // While the version is 0, the table walk reports table 39 as not found.
  stream->fileVersion = 0;
  stream->modelStream = model;
  stream->pool = pool;
  stream->poolOwner = model ? FALSE : TRUE;
  stream->openMarker = image;
  return DDD_OK;
}

WORD DddCloseFile(DddStream* stream) {
  if (!stream || !stream->openMarker) {
    return 1;
  }
  ddd::FreeAndClear(stream->image);
  // A partner leaves the borrowed pool to its model. The reset below clears the open marker, so a
  // second close returns 1.
  if (stream->poolOwner && stream->pool) {
    FreePool(stream->pool);
  }
  *stream = DddStream{};
  return 0;
}

WORD DddSeek(DddStream* stream, int mode, LONG value) {
  if (!ddd::IsOpen(stream)) {
    return DDD_ERROR;
  }
  // Mode 1 is relative, any other mode counts from the start. In 64 bits the sum cannot wrap: from
  // position 10, -4 gives 6 and -11 is refused. The end of the image itself is a valid target.
  LONGLONG target = mode == 1 ? static_cast<LONGLONG>(stream->position) + value : value;
  if (target < 0 || target > static_cast<LONGLONG>(stream->imageSize)) {
    return DDD_ERROR;
  }
  stream->position = static_cast<DWORD>(target);
  return DDD_OK;
}

WORD DddRead(DddStream* stream, void* destination, DWORD n) {
  // Testing n against the remaining bytes avoids a sum that could wrap. Reading zero bytes is an
  // error, and a failed read does not move the position.
  if (!ddd::IsOpen(stream) || !destination || n == 0 || n > ddd::Remaining(stream)) {
    return DDD_ERROR;
  }
  std::memcpy(destination, stream->image + stream->position, n);
  stream->position += n;
  return DDD_OK;
}

WORD DddReadByte(DddStream* stream, BYTE* value) {
  return DddRead(stream, value, 1);
}

WORD DddReadWord(DddStream* stream, WORD* value) {
  BYTE bytes[2];
  // Words are stored low byte first: 0x34 0x12 reads as 0x1234.
  DDD_CHECK(DddRead(stream, bytes, sizeof bytes));
  *value = static_cast<WORD>(bytes[0] | bytes[1] << 8);
  return DDD_OK;
}

WORD DddReadDword(DddStream* stream, DWORD* value) {
  BYTE bytes[4];
  // Each byte is widened before its shift, so a high byte of 0x80 or more does not reach the sign
  // bit of an int.
  DDD_CHECK(DddRead(stream, bytes, sizeof bytes));
  *value = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
           static_cast<DWORD>(bytes[3]) << 24;
  return DDD_OK;
}

namespace ddd {

WORD Skip(DddStream* stream, DWORD n) {
  // Unlike DddRead, zero bytes succeed here, which lets the table walk pass over empty elements.
  if (!IsOpen(stream) || n > Remaining(stream)) {
    return DDD_ERROR;
  }
  stream->position += n;
  return DDD_OK;
}

DddStream* SelectStream(DddStream* model, DddStream* partner, WORD selector) {
  // Any selector other than the model's picks the partner; a stream that is not open gives null.
  DddStream* stream = selector == DDD_SELECT_MODEL ? model : partner;
  return IsOpen(stream) ? stream : nullptr;
}

}  // namespace ddd

BOOL DddFreeBuffer(void* block) {
  if (!block) {
    return FALSE;
  }
  GlobalFree(block);
  return TRUE;
}
