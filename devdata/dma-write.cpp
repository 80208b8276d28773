// dma_SetValue: writes one setting into the caller's buffers with its checks,
// mirrors and dependent writes.
#include <algorithm>
#include <cstring>

#include "dma.h"

using namespace kemaro::devdata;

namespace {

// The number of bytes of a zero-terminated UTF-16 text with its zero,
// scanning no further than needed to tell that it exceeds `limit` bytes
// (then limit + 2 is returned).
std::size_t TextBytesUpTo(const WCHAR* text, std::size_t limit) {
  for (std::size_t i = 0;; ++i) {
    if (text[i] == 0) return 2 * i + 2;
    if (2 * i + 2 > limit) return limit + 2;
  }
}

// The new value of a setting as the caller gave it, widened from its type.
uint32_t GivenValue(WORD type, LPCVOID value) {
  const std::size_t size = dma_TypeSize(type);
  uint32_t v = 0;
  std::memcpy(&v, value, std::min<std::size_t>(size, sizeof v));
  if (size == 1) v &= 0xFF;
  if (size == 2) v &= 0xFFFF;
  return v;
}

WORD WriteDerived(uint16_t id, PDEVMODEW devmode, LPVOID printer_data, WORD value) {
  return dma_SetValue(id, devmode, printer_data, kTypeWord, sizeof value, &value);
}

WORD FollowOnWrite(const DependentWrite& rule, PDEVMODEW devmode, LPVOID printer_data, uint32_t value) {
  if (rule.rule == FollowOn::PageOrder) {
    uint16_t order = 0;
    if (!dma_DerivePageOrder(static_cast<uint16_t>(value & 0xFFFF), &order)) return kStatusFailed;
    return WriteDerived(rule.derived, devmode, printer_data, order);
  }

  BYTE slot[8] = {};
  WORD type = 0;
  DWORD length = 0;
  SHORT place = 0;
  if (dma_GetValue(kPagesPerSheet, devmode, printer_data, &type, &length, slot, &place) != kStatusOk)
    return kStatusFailed;
  NupOrderRecord record{};
  std::memcpy(&record.pages_per_sheet, slot, sizeof record.pages_per_sheet);
  std::memset(slot, 0, sizeof slot);
  if (const WORD status = dma_GetValue(kOrientation, devmode, printer_data, &type, &length, slot, &place);
      status != kStatusOk)
    return status;
  std::memcpy(&record.orientation, slot, sizeof record.orientation);
  record.order = static_cast<uint16_t>(value);

  WORD packed = 0;
  if (dma_DeriveNupOrder(rule.id, &record, &packed) != 0) return kStatusFailed;
  return WriteDerived(rule.derived, devmode, printer_data, packed);
}

}  // namespace

KEMARO_API WORD dma_SetValue(WORD wFuncID, PDEVMODEW pDevmode, LPVOID pPrinterData, WORD wType,
                             DWORD dwLength, LPCVOID pValue) {
  if (!pValue) return kStatusFailed;
  SettingLookup f;
  if (const uint16_t status = dma_LookupId(wFuncID, pDevmode, pPrinterData, &f); status != kStatusOk)
    return status;

  DWORD mask = 0;
  const bool bit = dma_BitMask(wFuncID, &mask);
  const DWORD length = (bit && f.reported == kTypeSame) ? 4 : dwLength;

  std::size_t expected = 0;
  if (wType == f.stored) {
    expected = f.stored_size;
  } else if (f.reported != kTypeSame && wType == static_cast<WORD>(f.reported)) {
    expected = dma_TypeSize(wType);
    if (expected == 0) return kStatusFailed;
  } else {
    return kStatusWrongType;
  }

  // Checks by the given type. A text or record is measured against its field
  // and the given length before anything is copied.
  const WCHAR* text = nullptr;
  const BYTE* record = nullptr;
  std::size_t text_bytes = 0;
  if (wType == kTypeText) {
    std::memcpy(&text, pValue, sizeof text);
    if (!text) return kStatusFailed;
    if (length > f.length) return kStatusTooLong;
    text_bytes = TextBytesUpTo(text, f.length);
    if (text_bytes > f.length || text_bytes > length) return kStatusTooLong;
  } else if (wType == kTypeLogFont) {
    std::memcpy(&record, pValue, sizeof record);
    if (!record) return kStatusFailed;
    if (length > f.length) return kStatusTooLong;
  } else if (length != expected) {
    return kStatusWrongLength;
  }

  BYTE* devmode = reinterpret_cast<BYTE*>(pDevmode);
  const BYTE* given = static_cast<const BYTE*>(pValue);
  if (wFuncID == kQualityAndResolution) {
    DWORD v;
    std::memcpy(&v, given, sizeof v);
    const WORD quality = HIWORD(v);
    const WORD resolution = LOWORD(v);
    std::memcpy(devmode + kPrintQualityOffset, &quality, sizeof quality);
    std::memcpy(devmode + kYResolutionOffset, &resolution, sizeof resolution);
  } else if (const ByteLane* lane = FindByteLane(wFuncID)) {
    DWORD v;
    std::memcpy(&v, given, sizeof v);
    f.field[lane->shift / 8] = static_cast<BYTE>(v >> lane->shift);
  } else if (bit) {
    const bool on = (wFuncID == kInvertedBit) ? (given[0] & 1) == 0 : given[0] != 0;
    DWORD word;
    std::memcpy(&word, f.field, sizeof word);
    word = on ? (word | mask) : (word & ~mask);
    std::memcpy(f.field, &word, sizeof word);
  } else if (f.stored == kTypeText) {
    std::memcpy(f.field, text, text_bytes);
  } else if (f.stored == kTypeLogFont) {
    std::memcpy(f.field, record, f.length);
  } else {
    // A value given in a wider reported type is narrowed to its low bytes.
    BYTE narrowed[8] = {};
    std::memcpy(narrowed, given, std::min(expected, sizeof narrowed));
    std::memcpy(f.field, narrowed, f.stored_size);
  }

  if (const AngleField* angle = FindAngleField(wFuncID))
    std::memcpy(devmode + angle->orientation_offset, f.field, sizeof(DWORD));

  if (const DependentWrite* rule = FindDependentWrite(wFuncID))
    return FollowOnWrite(*rule, pDevmode, pPrinterData, GivenValue(wType, pValue));
  return kStatusOk;
}
