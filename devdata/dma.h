// Inner operations of the setting access of kemarodm: lookup of an id in the
// layout tables, type sizes, bit masks, the special fields and the follow-on
// values. Nothing here keeps state; every buffer belongs to the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kemaro/devdata.h"

namespace kemaro::devdata {

// Bytes of a value of the type: 4 for 1, 4, 5, 10; 2 for 2, 3; 1 for 8; 8 for
// a text or record (their value is an offset on reading, a pointer on
// writing); 0 for a type without a size.
struct TypeSizeRow {
  uint16_t type;
  uint8_t size;
};
inline constexpr TypeSizeRow kTypeSizes[] = {
    {kTypeLong, 4}, {kTypeShort, 2}, {kTypeWord, 2},    {kTypeInt, 4},      {kTypeDword, 4},
    {kTypeText, 8}, {kTypeByte, 1},  {kTypeLogFont, 8}, {kTypeFontLong, 4},
};
constexpr std::size_t dma_TypeSize(uint16_t type) {
  for (const TypeSizeRow& row : kTypeSizes)
    if (row.type == type) return row.size;
  return 0;
}

// What the lookup of one id gives back.
struct SettingLookup {
  bool place_found = false;  // the id lies in a range (place is set even if the lookup then fails)
  int16_t place = 0;
  const SettingRow* row = nullptr;
  uint16_t stored = 0;
  int16_t reported = 0;
  std::size_t stored_size = 0;
  uint32_t length = 0;
  uint64_t offset = 0;
  BYTE* field = nullptr;  // the field inside the caller's buffer
};

// Finds the id's range and row and the field's address in the caller's
// buffers. 0, or 1 (no range), or 16 (not in its list, buffer missing,
// stored type without a size).
uint16_t dma_LookupId(uint16_t id, PDEVMODEW devmode, LPVOID printer_data, SettingLookup* found);

// The mask of a single-bit setting within its word; false when the id is not
// a bit setting.
bool dma_BitMask(uint16_t id, DWORD* mask);

// Setting 267 to setting 325; false when the value has no mapping.
bool dma_DerivePageOrder(uint16_t order267, uint16_t* order325);

// The input of the N-up derivation.
struct NupOrderRecord {
  int16_t orientation;      // setting 7
  uint16_t pages_per_sheet; // setting 295
  uint16_t order;           // the new value of 320 or 341
};

// The packed order for setting 326 (from 320) or 344 (from 341): 0 with the
// value, or 1 when there is none.
uint16_t dma_DeriveNupOrder(uint16_t id, const NupOrderRecord* record, WORD* packed);

// Number of bytes of the UTF-16 text in a field of `field_bytes` bytes, its
// terminating zero included; an unterminated text counts as ending at the
// field's end (the field's length).
uint32_t TextBytesInField(const BYTE* field, uint32_t field_bytes);

// ---- Ids the access rules name ----------------------------------------------

inline constexpr uint16_t kQualityAndResolution = 14;  // dmPrintQuality x 65536 + dmYResolution
inline constexpr std::size_t kPrintQualityOffset = 90;
inline constexpr std::size_t kYResolutionOffset = 96;
inline constexpr uint16_t kInvertedBit = 1284;  // reads 1 when its bit is clear
inline constexpr uint16_t kPagesPerSheet = 295;
inline constexpr uint16_t kOrientation = 7;

// Byte lanes: the setting is one byte of a 32-bit word, kept in its position.
struct ByteLane {
  uint16_t id;
  uint8_t shift;
};
inline constexpr ByteLane kByteLanes[] = {
    {392, 0}, {393, 8}, {394, 16}, {395, 0}, {396, 8}, {397, 16},
    {398, 0}, {399, 8}, {400, 16}, {401, 0}, {402, 8}, {403, 16},
};
constexpr const ByteLane* FindByteLane(uint16_t id) {
  for (const ByteLane& lane : kByteLanes)
    if (lane.id == id) return &lane;
  return nullptr;
}

// Font angles: lfEscapement written together with lfOrientation. The stamp
// angle is refused on reading while the two words differ.
struct AngleField {
  uint16_t id;
  uint32_t orientation_offset;  // DEVMODE offset of the lfOrientation it mirrors into
  bool check_on_read;
};
inline constexpr AngleField kAngleFields[] = {
    {311, 600, true},   // stamp font
    {364, 828, false},  // annotation font
};
const AngleField* FindAngleField(uint16_t id);

// Writes that follow a write: the derived setting, written with type 3.
enum class FollowOn { PageOrder, NupOrder };
struct DependentWrite {
  uint16_t id;
  uint16_t derived;
  FollowOn rule;
};
inline constexpr DependentWrite kDependentWrites[] = {
    {267, 325, FollowOn::PageOrder},
    {320, 326, FollowOn::NupOrder},
    {341, 344, FollowOn::NupOrder},
};
const DependentWrite* FindDependentWrite(uint16_t id);

}  // namespace kemaro::devdata
