// dma_GetValue: reads one setting out of the caller's buffers, widened to the
// type callers see.
#include <cstring>

#include "dma.h"

using namespace kemaro::devdata;

namespace {

DWORD LoadDword(const BYTE* p) {
  DWORD v;
  // Copying the bytes lets p have any alignment, which a direct DWORD read would not.
  std::memcpy(&v, p, sizeof v);
  return v;
}

int16_t LoadShort(const BYTE* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// The result is built in a local work value and pValue is written only once nothing more can fail.
// A failed call therefore leaves pValue, pwType and pdwLength unchanged, though psPlace may
// already be set.
KEMARO_API WORD dma_GetValue(WORD wFuncID, PDEVMODEW pDevmode, LPVOID pPrinterData, PWORD pwType,
                             PDWORD pdwLength, LPVOID pValue, PSHORT psPlace) {
  if (!pwType || !pdwLength || !pValue || !psPlace) return kStatusFailed;

  SettingLookup f;
  const uint16_t status = dma_LookupId(wFuncID, pDevmode, pPrinterData, &f);
  if (f.place_found) *psPlace = f.place;
  if (status != kStatusOk) return status;

  const BYTE* devmode = reinterpret_cast<const BYTE*>(pDevmode);
  if (const AngleField* angle = FindAngleField(wFuncID); angle && angle->check_on_read) {
    if (LoadDword(f.field) != LoadDword(devmode + angle->orientation_offset)) return kStatusFailed;
  }

  // The work value, in the stored size.
  BYTE work[8] = {};
  std::size_t stored_size = f.stored_size;
  DWORD mask = 0;
  if (wFuncID == kQualityAndResolution) {
    // The signed quality fills the high half: -4 with resolution 600 gives -261544, which the cast
    // below turns into 0xFFFC0258.
    const int64_t pair = int64_t{LoadShort(devmode + kPrintQualityOffset)} * 65536 +
                         LoadShort(devmode + kYResolutionOffset);
    const DWORD v = static_cast<DWORD>(pair);
    std::memcpy(work, &v, sizeof v);
  } else if (const ByteLane* lane = FindByteLane(wFuncID)) {
    // The byte is not shifted down: id 393 has shift 8, so a word of 0x00123456 yields 0x00003400.
    const DWORD v = LoadDword(f.field) & (DWORD{0xFF} << lane->shift);
    std::memcpy(work, &v, sizeof v);
  } else if (dma_BitMask(wFuncID, &mask)) {
    const bool set = (LoadDword(f.field) & mask) != 0;
    const DWORD v = (wFuncID == kInvertedBit) ? !set : set;
    std::memcpy(work, &v, sizeof v);
    stored_size = sizeof v;
  } else if (f.stored == kTypeText || f.stored == kTypeLogFont) {
    // The caller gets the position of the text or record within its buffer, neither a pointer nor
    // the contents.
    const uint64_t offset = f.offset;
    std::memcpy(work, &offset, sizeof offset);
  } else {
    std::memcpy(work, f.field, stored_size);
  }

  // The width the caller sees; a narrower stored value is zero-extended. A
  // bit setting copies its 4 bytes whatever it reports.
  std::size_t width = stored_size;
  if (f.reported != kTypeSame) {
    width = dma_TypeSize(static_cast<uint16_t>(f.reported));
    if (width == 0) return kStatusFailed;
  }
  // Clearing first supplies the upper bytes: a stored 16-bit -1 reported as 32-bit arrives as
  // 65535.
  std::memset(pValue, 0, width);
  std::memcpy(pValue, work, stored_size);

  *pwType = f.reported != kTypeSame ? static_cast<WORD>(f.reported) : f.stored;
  // For a text the value is only an offset, so the length gives the text's own bytes instead of
  // the value's width.
  if (f.stored == kTypeText)
    *pdwLength = TextBytesInField(f.field, f.length);
  else if (f.stored == kTypeLogFont)
    *pdwLength = static_cast<DWORD>(kLogFontBytes);
  else
    *pdwLength = static_cast<DWORD>(width);
  return kStatusOk;
}
