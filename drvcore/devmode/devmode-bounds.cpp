// Bounded copies of DEVMODEs that come from outside.
#include "devmode-bounds.h"

#include <cstddef>
#include <cstring>

#include "kemaro/devdata.h"

namespace {

// Where each public field ends, by its dmFields bit.
struct FieldEnd {
  DWORD bit;
  // Offset just past the field: dmOrientation starts at 76 and takes two bytes, so its end is 78.
  size_t end;
};
#define KEMARO_FIELD_END(bit, field) {bit, offsetof(DEVMODEW, field) + sizeof(DEVMODEW::field)}
// A bit without a row here keeps the source's state, unless dmFields as a whole is cleared.
constexpr FieldEnd kFieldEnds[] = {
    KEMARO_FIELD_END(DM_ORIENTATION, dmOrientation),   KEMARO_FIELD_END(DM_PAPERSIZE, dmPaperSize),
    KEMARO_FIELD_END(DM_PAPERLENGTH, dmPaperLength),   KEMARO_FIELD_END(DM_PAPERWIDTH, dmPaperWidth),
    KEMARO_FIELD_END(DM_SCALE, dmScale),               KEMARO_FIELD_END(DM_COPIES, dmCopies),
    KEMARO_FIELD_END(DM_DEFAULTSOURCE, dmDefaultSource), KEMARO_FIELD_END(DM_PRINTQUALITY, dmPrintQuality),
    KEMARO_FIELD_END(DM_COLOR, dmColor),               KEMARO_FIELD_END(DM_DUPLEX, dmDuplex),
    KEMARO_FIELD_END(DM_YRESOLUTION, dmYResolution),   KEMARO_FIELD_END(DM_TTOPTION, dmTTOption),
    KEMARO_FIELD_END(DM_COLLATE, dmCollate),           KEMARO_FIELD_END(DM_FORMNAME, dmFormName),
    KEMARO_FIELD_END(DM_ICMMETHOD, dmICMMethod),       KEMARO_FIELD_END(DM_ICMINTENT, dmICMIntent),
    KEMARO_FIELD_END(DM_MEDIATYPE, dmMediaType),       KEMARO_FIELD_END(DM_DITHERTYPE, dmDitherType),
};
#undef KEMARO_FIELD_END

}  // namespace

// Both sizes are 16-bit words added as a DWORD, so even 65535 + 65535 does not wrap.
DWORD DeclaredDevmodeBytes(const DEVMODEW* devmode) {
  return devmode ? static_cast<DWORD>(devmode->dmSize) + devmode->dmDriverExtra : 0;
}

// The buffer is zeroed first, so whatever is not copied reads as zero. False means only a null
// source; a shortened copy still returns true, and the caller has to compare length with declared
// to notice it.
bool CopyOutsideDevmode(const DEVMODEW* source, DWORD capacity, DWORD limit, DevmodeCopy* copy) {
  std::memset(copy->bytes, 0, sizeof copy->bytes);
  copy->length = copy->declared = 0;
  if (!source) return false;
  // A buffer known to end before the size fields claims nothing: only its
  // own bytes are taken, and no public field is marked present.
  if (capacity && capacity < offsetof(DEVMODEW, dmFields)) {
    std::memcpy(copy->bytes, source, capacity);
    copy->length = capacity;
    return true;
  }
  DWORD take = DeclaredDevmodeBytes(source);
  // Kept before the limits below: a source that declares 300 bytes in a buffer of 200 ends with
  // declared 300 and length 200.
  copy->declared = take;
  // The size fields themselves are read by every caller of a DEVMODE.
  if (take < offsetof(DEVMODEW, dmFields)) take = offsetof(DEVMODEW, dmFields);
  // The limits come after the raise to the size fields, so they have the last word; the size of
  // the copy's own buffer caps the result even when both are 0.
  if (capacity && take > capacity) take = capacity;
  if (limit && take > limit) take = limit;
  if (take > sizeof copy->bytes) take = sizeof copy->bytes;
  std::memcpy(copy->bytes, source, take);
  copy->length = take;

  DEVMODEW* dm = copy->dm();
  size_t publicBytes = source->dmSize < sizeof(DEVMODEW) ? source->dmSize : sizeof(DEVMODEW);
  // If dmSize ends before dmFields does, the bits are not the source's to claim, so none is kept.
  if (publicBytes < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
    dm->dmFields = 0;
  } else {
    // A field must lie within both dmSize and the bytes really copied; otherwise its zero filling
    // would pass for a chosen value.
    for (const FieldEnd& field : kFieldEnds)
      if (field.end > publicBytes || field.end > take) dm->dmFields &= ~field.bit;
  }
  return true;
}

bool HoldsCurrentField(DWORD length, WORD id) {
  using namespace kemaro::devdata;
  for (const SettingRange& range : kSettingRanges) {
    // The first range that contains the id decides; if it has no row for the id, the answer is
    // false.
    if (id < range.first || id > range.last) continue;
    if (range.place == kPlacePrinterData) return false;
    for (const SettingRow& row : RangeRows(range)) {
      if (row.id != id) continue;
      DWORD size = row.stored == kTypeText || row.stored == kTypeLogFont ? row.length
                   : row.stored == kTypeByte                               ? 1
                   : row.stored == kTypeShort || row.stored == kTypeWord   ? 2
                                                                           : 4;
      // Extension offsets count from the end of the driver DEVMODE, so its size is added. The
      // field must fit completely: two bytes at 218 need a length of at least 220.
      DWORD begin = static_cast<DWORD>(row.offset) + (range.place == kPlaceExtension ? kDevmodeBytes : 0);
      return begin + size <= length;
    }
    return false;
  }
  return false;
}
