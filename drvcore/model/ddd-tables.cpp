// The numbered tables 0..39 of a model database: their layout, the walk to
// a table, and the element, array and string reads.
//
// Every lookup walks the table area from table 0 (there is no cache). The
// walk and the reads stay inside the table area, which ends where table 0's
// length L says (offset 228 + L) and must lie inside the image.
#include "ddd-internal.h"
#include "ddd-table-layout.h"

namespace {

using ddd::kStored;
using ddd::kTableLayout;
using ddd::TableLayout;

// The end of the table area, 228 + L; 0 when it cannot be read or lies
// outside the image.
DWORD TableAreaEnd(DddStream* stream) {
  if (DddSeek(stream, 0, DDD_TABLES_OFFSET) != DDD_OK) {
    return 0;
  }
  DWORD length = 0;
  if (DddReadDword(stream, &length) != DDD_OK) {
    return 0;
  }
  ULONGLONG end = static_cast<ULONGLONG>(DDD_TABLES_OFFSET) + 4 + length;
  return end <= stream->imageSize ? static_cast<DWORD>(end) : 0;
}

// Reads the count of the table at the position.
WORD ReadCount(DddStream* stream, const TableLayout& layout, WORD* count) {
  if (layout.count != kStored) {
    *count = layout.count;
    return DDD_OK;
  }
  return DddReadWord(stream, count);
}

// Passes over one element (fixed size or stored size).
WORD SkipElement(DddStream* stream, const TableLayout& layout, DWORD end) {
  WORD size = layout.size;
  if (size == kStored) {
    DDD_CHECK(DddReadWord(stream, &size));
  }
  if (stream->position + static_cast<DWORD>(size) > end) {
    return DDD_ERROR;
  }
  return ddd::Skip(stream, size);
}

// Seeks to table t and reads its count; the position is then at its first
// element. `*end` is the end of the table area.
WORD SeekTable(DddStream* stream, WORD table, DWORD* areaEnd);

WORD SeekTableElements(DddStream* stream, WORD table, WORD* count, DWORD* end) {
  DDD_CHECK(SeekTable(stream, table, end));
  DDD_CHECK(ReadCount(stream, kTableLayout[table], count));
  return stream->position <= *end ? DDD_OK : DDD_ERROR;
}

WORD SeekTable(DddStream* stream, WORD table, DWORD* areaEnd) {
  if (!ddd::IsOpen(stream) || table >= DDD_TABLE_COUNT) {
    return DDD_ERROR;
  }
  // Table 39 exists only from file version 0x1600: in older files the
  // bytes after table 38 belong to the directory.
  if (table == 39 && stream->fileVersion < DDD_VERSION_TABLE39) {
    return DDD_NOT_FOUND;
  }
  DWORD end = TableAreaEnd(stream);
  if (end == 0) {
    return DDD_ERROR;
  }
  DDD_CHECK(DddSeek(stream, 0, DDD_TABLES_OFFSET));
  for (WORD t = 0; t < table; ++t) {
    WORD count = 0;
    DDD_CHECK(ReadCount(stream, kTableLayout[t], &count));
    for (WORD i = 0; i < count; ++i) {
      DDD_CHECK(SkipElement(stream, kTableLayout[t], end));
    }
  }
  // A table that would start beyond the table area (past table 39, say)
  // does not exist.
  if (stream->position >= end) {
    return DDD_ERROR;
  }
  *areaEnd = end;
  return DDD_OK;
}

}  // namespace

WORD DddTableSeek(DddStream* stream, WORD table) {
  DWORD end = 0;
  return SeekTable(stream, table, &end);
}

WORD DddTableCount(DddStream* stream, WORD table) {
  WORD count = 0;
  DWORD end = 0;
  if (SeekTableElements(stream, table, &count, &end) != DDD_OK) {
    return 0;
  }
  return count;
}

WORD DddReadTableElement(DddStream* stream, WORD table, WORD elementSize, WORD index, void* destination) {
  if (!destination || table >= DDD_TABLE_COUNT || elementSize == 0 ||
      kTableLayout[table].size != elementSize) {
    return DDD_ERROR;
  }
  WORD count = 0;
  DWORD end = 0;
  DDD_CHECK(SeekTableElements(stream, table, &count, &end));
  if (count == 0) {
    return DDD_NOT_FOUND;
  }
  if (index < count) {
    DDD_CHECK(ddd::Skip(stream, static_cast<DWORD>(index) * elementSize));
  }
  if (stream->position + elementSize > end) {
    return DDD_ERROR;
  }
  return DddRead(stream, destination, elementSize);
}

DWORD DddReadItemValue(DddStream* stream, WORD table, WORD elementSize, WORD index) {
  BYTE bytes[4] = {};
  if (elementSize > sizeof bytes || DddReadTableElement(stream, table, elementSize, index, bytes) != DDD_OK) {
    return 0;
  }
  return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
         static_cast<DWORD>(bytes[3]) << 24;
}

WORD DddReadTableArray(DddStream* stream, WORD table, WORD elementSize, WORD* count, void** array) {
  if (!count || !array || table >= DDD_TABLE_COUNT || elementSize == 0 ||
      kTableLayout[table].size != elementSize) {
    return DDD_ERROR;
  }
  *count = 0;
  *array = nullptr;
  WORD n = 0;
  DWORD end = 0;
  DDD_CHECK(SeekTableElements(stream, table, &n, &end));
  DWORD bytes = static_cast<DWORD>(n) * elementSize;
  if (stream->position + bytes > end) {
    return DDD_ERROR;
  }
  void* block = ddd::AllocBlock(bytes);
  if (!block) {
    return DDD_NO_MEMORY;
  }
  if (bytes > 0 && DddRead(stream, block, bytes) != DDD_OK) {
    GlobalFree(block);
    return DDD_ERROR;
  }
  *count = n;
  *array = block;
  return DDD_OK;
}

namespace ddd {

WORD ReadTableStringImpl(DddStream* stream, WORD table, WORD index, LPWSTR* text, WORD* byteLength,
                         bool references) {
  if (text) {
    *text = nullptr;
  }
  if (byteLength) {
    *byteLength = 0;
  }
  if (!text || table >= DDD_TABLE_COUNT || kTableLayout[table].size != kStored) {
    return DDD_ERROR;
  }
  WORD count = 0;
  DWORD end = 0;
  DDD_CHECK(::SeekTableElements(stream, table, &count, &end));
  if (index >= count) {
    return DDD_ERROR;
  }
  for (WORD i = 0; i < index; ++i) {
    DDD_CHECK(::SkipElement(stream, kTableLayout[table], end));
  }
  WORD size = 0;
  DDD_CHECK(DddReadWord(stream, &size));
  if (size == 0) {
    return DDD_NOT_FOUND;  // an element without a text
  }
  if (stream->position + size > end) {
    return DDD_ERROR;
  }
  WORD length = 0;
  DDD_CHECK(ReadStringImpl(stream, size, text, &length, references));
  if (byteLength) {
    *byteLength = length;
  }
  return DDD_OK;
}

}  // namespace ddd

WORD DddReadTableString(DddStream* stream, WORD table, WORD index, LPWSTR* text, WORD* byteLength) {
  return ddd::ReadTableStringImpl(stream, table, index, text, byteLength, true);
}

LPWSTR DddGetTableString(DddStream* stream, WORD table, WORD index) {
  LPWSTR text = nullptr;
  if (DddReadTableString(stream, table, index, &text, nullptr) != DDD_OK) {
    return nullptr;
  }
  return text;
}
