// Lookup of a setting id in the layout tables, type sizes and bit masks.
#include <cstring>

#include "dma.h"

namespace kemaro::devdata {

// The place is filled in before the row is checked, so an id that falls in a range but has no row
// still tells the caller which buffer it belongs to.
uint16_t dma_LookupId(uint16_t id, PDEVMODEW devmode, LPVOID printer_data, SettingLookup* found) {
  const auto [range, row] = FindSettingRow(id);
  if (!range) return kStatusOutsideRanges;
  found->place_found = true;
  found->place = range->place;
  if (!row) return kStatusFailed;
  found->row = row;
  found->stored = row->stored;
  found->reported = row->reported;
  found->length = row->length;
  found->offset = row->offset;

  BYTE* base = nullptr;
  switch (range->place) {
    case kPlaceDevmode:
      base = reinterpret_cast<BYTE*>(devmode);
      break;
    case kPlaceExtension:
      // The extension follows the DEVMODE in the same buffer. Adding the size to a null devmode
      // would give a non-null base that passes the check below.
      base = devmode ? reinterpret_cast<BYTE*>(devmode) + kDevmodeBytes : nullptr;
      break;
    default:
      base = static_cast<BYTE*>(printer_data);
      break;
  }
  if (!base) return kStatusFailed;
  found->field = base + row->offset;

  found->stored_size = dma_TypeSize(row->stored);
  if (found->stored_size == 0) return kStatusFailed;
  return kStatusOk;
}

bool dma_BitMask(uint16_t id, DWORD* mask) {
  for (const BitWord& word : kBitWords) {
    // Bits count up from the word's first id, so id first + 3 gives mask 8. Without a match the
    // mask is left untouched.
    if (id >= word.first && id <= word.last) {
      *mask = DWORD{1} << (id - word.first);
      return true;
    }
  }
  return false;
}

uint32_t TextBytesInField(const BYTE* field, uint32_t field_bytes) {
  const uint32_t units = field_bytes / 2;
  for (uint32_t i = 0; i < units; ++i) {
    WCHAR c;
    std::memcpy(&c, field + 2 * i, sizeof c);
    // The zero itself is counted: "AB" and its zero stop at i = 2 and give 6.
    if (c == 0) return 2 * i + 2;
  }
  return field_bytes;
}

const AngleField* FindAngleField(uint16_t id) {
  for (const AngleField& angle : kAngleFields)
    if (angle.id == id) return &angle;
  return nullptr;
}

const DependentWrite* FindDependentWrite(uint16_t id) {
  for (const DependentWrite& write : kDependentWrites)
    if (write.id == id) return &write;
  return nullptr;
}

}  // namespace kemaro::devdata
