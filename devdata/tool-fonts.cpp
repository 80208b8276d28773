// DMA_GetLogFontData and DMA_SetLogFontData: the two LOGFONTW records as
// LOGFONTA.
#include <cstring>

#include "tool.h"

using namespace kemaro::devdata;

namespace {

// Text is tested first so that it gets its own result, kToolIsText; every other kind that is not a
// font ends in kToolWrongKind.
LONG RefuseNonFont(const ToolSetting& s) {
  if (s.lookup.stored == kTypeText) return kToolIsText;
  if (s.lookup.stored != kTypeLogFont) return kToolWrongKind;
  return kToolOk;
}

// Five LONGs (20 bytes), eight single-byte members and the 32-byte face name.
constexpr DWORD kLogFontABytes = sizeof(LOGFONTA);  // 60

// Keeps the low 16 bits and extends their sign: 65524 (0xFFF4) becomes -12, -12 stays -12, and
// 70000 wraps to 4464.
LONG LowWordSigned(LONG value) { return static_cast<int16_t>(value & 0xFFFF); }

}  // namespace

// A null pFont with a size of 0 asks for the size. That query and a buffer that is too small both
// get kToolSizeAnswer with the needed bytes in *pdwSize. The record is built in a local and copied
// out last, so the caller's buffer is untouched on every other result.
KEMARO_API LONG DMA_GetLogFontData(const DMA_CONTEXT* pContext, WORD wExternalId, LPLOGFONTA pFont,
                                   PDWORD pdwSize) {
  ToolSetting s;
  if (LONG r = ToolStart(pContext, wExternalId, &s); r != kToolOk) return r;
  if (LONG r = RefuseNonFont(s); r != kToolOk) return r;
  if (!pdwSize) return kToolFailed;
  if (!pFont) {
    if (*pdwSize != 0) return kToolFailed;
    *pdwSize = kLogFontABytes;
    return kToolSizeAnswer;
  }
  if (*pdwSize < kLogFontABytes) {
    *pdwSize = kLogFontABytes;
    return kToolSizeAnswer;
  }

  LOGFONTW font;
  // Copied instead of cast, so the stored record needs no particular alignment.
  std::memcpy(&font, s.lookup.field, sizeof font);
  LOGFONTA out{};
  out.lfHeight = font.lfHeight;
  out.lfWidth = font.lfWidth;
  out.lfEscapement = font.lfEscapement;
  out.lfOrientation = font.lfOrientation;
  out.lfWeight = font.lfWeight;
  out.lfItalic = font.lfItalic;
  out.lfUnderline = font.lfUnderline;
  out.lfStrikeOut = font.lfStrikeOut;
  out.lfCharSet = font.lfCharSet;
  out.lfOutPrecision = font.lfOutPrecision;
  out.lfClipPrecision = font.lfClipPrecision;
  out.lfQuality = font.lfQuality;
  out.lfPitchAndFamily = font.lfPitchAndFamily;
  // The face name up to its zero, cut at a character boundary so that it
  // ends with a zero inside the 32 bytes.
  std::u16string face = FieldText(reinterpret_cast<const BYTE*>(font.lfFaceName), sizeof font.lfFaceName);
  std::string ansi = WideToAnsi(face);
  // Each pass drops one UTF-16 unit and converts again, because bytes per character depend on the
  // code page. Twenty two-byte characters give 40 bytes; five passes leave 15 characters in 30
  // bytes.
  while (ansi.size() >= LF_FACESIZE && !face.empty()) {
    face.pop_back();
    ansi = WideToAnsi(face);
  }
  // At most 31 bytes arrive here, and out started zeroed, so the terminating zero is already in
  // place.
  std::memcpy(out.lfFaceName, ansi.data(), ansi.size());
  std::memcpy(pFont, &out, sizeof out);
  return kToolOk;
}

// Only a size of exactly kLogFontABytes passes: a larger one gives kToolTooLong, a smaller one
// kToolFailed. The wide record is built completely before dma_SetValue is called.
KEMARO_API LONG DMA_SetLogFontData(const DMA_CONTEXT* pContext, WORD wExternalId, const LOGFONTA* pFont,
                                   DWORD dwSize) {
  ToolSetting s;
  if (LONG r = ToolStart(pContext, wExternalId, &s); r != kToolOk) return r;
  if (LONG r = RefuseNonFont(s); r != kToolOk) return r;
  if (!pFont) return kToolFailed;
  if (dwSize > kLogFontABytes) return kToolTooLong;
  // The record is read whole: a smaller size cannot hold it.
  if (dwSize < kLogFontABytes) return kToolFailed;

  LOGFONTW font{};
  font.lfHeight = LowWordSigned(pFont->lfHeight);
  font.lfWidth = LowWordSigned(pFont->lfWidth);
  font.lfEscapement = LowWordSigned(pFont->lfEscapement);
  font.lfOrientation = LowWordSigned(pFont->lfOrientation);
  font.lfWeight = LowWordSigned(pFont->lfWeight);
  font.lfItalic = pFont->lfItalic;
  font.lfUnderline = pFont->lfUnderline;
  font.lfStrikeOut = pFont->lfStrikeOut;
  font.lfCharSet = pFont->lfCharSet;
  font.lfOutPrecision = pFont->lfOutPrecision;
  font.lfClipPrecision = pFont->lfClipPrecision;
  font.lfQuality = pFont->lfQuality;
  font.lfPitchAndFamily = pFont->lfPitchAndFamily;
  // The scan stops after 32 bytes, so a name without a zero is not read past its array.
  // StoreFieldText then keeps at most 31 units: of 32 ASCII letters the last is dropped.
  const std::size_t bytes = strnlen(pFont->lfFaceName, LF_FACESIZE);
  StoreFieldText(reinterpret_cast<BYTE*>(font.lfFaceName), sizeof font.lfFaceName,
                 AnsiToWide(std::string_view(pFont->lfFaceName, bytes)));

  // For a font, dma_SetValue is given the address of a pointer to the record, not the record
  // itself.
  const LOGFONTW* record = &font;
  if (dma_SetValue(s.id, pContext->pDevmode, pContext->pPrinterData, kTypeLogFont,
                   static_cast<DWORD>(kLogFontBytes), &record) != kStatusOk)
    return kToolFailed;
  return kToolOk;
}
