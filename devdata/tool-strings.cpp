// DMA_GetStringData and DMA_SetStringData: texts by external id, in the ANSI
// code page; the encoded texts of the external ids 0x9001-0x9008 are written
// through the text codec and never read back.
#include <algorithm>
#include <cstring>

#include "tool.h"

using namespace kemaro::devdata;

namespace {

LONG RefuseNonText(const ToolSetting& s) {
  if (s.lookup.stored == kTypeLogFont) return kToolIsFont;
  if (s.lookup.stored != kTypeText) return kToolWrongKind;
  return kToolOk;
}

WORD StoreText(const ToolSetting& s, const DMA_CONTEXT* context, std::u16string_view text) {
  std::u16string copy(text);
  const WCHAR* pointer = copy.c_str();
  return dma_SetValue(s.id, context->pDevmode, context->pPrinterData, kTypeText,
                      static_cast<DWORD>((copy.size() + 1) * 2), &pointer);
}

LONG SetEncodedText(const ToolSetting& s, const DMA_CONTEXT* context, const EncodedText& encoded,
                    LPCSTR text, DWORD length) {
  if (length > encoded.max_length) return kToolTooLong;
  // The maximum counts the terminating zero: the text must end before it.
  const std::size_t bytes = strnlen(text, encoded.max_length);
  if (bytes >= encoded.max_length) return kToolTooLong;

  std::u16string wide;
  if (bytes > 0) {
    char base64[64] = {};
    int base64_length = 0;
    const int size = Base64Length(static_cast<int>(bytes));
    if (size <= 0 || size > static_cast<int>(sizeof base64)) return kToolFailed;
    if (TextCodecEncode(reinterpret_cast<const BYTE*>(text), static_cast<int>(bytes), base64, &base64_length, size) != 0)
      return kToolFailed;
    wide.assign(base64, base64 + base64_length);  // Base64 is ASCII
  }
  return StoreText(s, context, wide) == kStatusOk ? kToolOk : kToolFailed;
}

}  // namespace

KEMARO_API LONG DMA_GetStringData(const DMA_CONTEXT* pContext, WORD wExternalId, LPSTR pszBuffer,
                                  PDWORD pdwLength) {
  ToolSetting s;
  if (LONG r = ToolStart(pContext, wExternalId, &s); r != kToolOk) return r;
  if (LONG r = RefuseNonText(s); r != kToolOk) return r;
  if (!pdwLength) return kToolFailed;

  const EncodedText* encoded = FindEncodedText(wExternalId);
  const bool byte_text = s.id == kByteText;
  const DWORD field_chars = byte_text ? s.lookup.length : s.lookup.length / 2;
  if (!pszBuffer && *pdwLength == 0) {
    *pdwLength = encoded ? encoded->max_length : field_chars;
    return kToolSizeAnswer;
  }
  if (encoded || !pszBuffer) return kToolFailed;

  if (byte_text) {
    if (*pdwLength < s.lookup.length) {
      *pdwLength = s.lookup.length;
      return kToolSizeAnswer;
    }
    std::memcpy(pszBuffer, s.lookup.field, s.lookup.length);
    return kToolOk;
  }

  if (*pdwLength < field_chars) {
    *pdwLength = field_chars;
    return kToolSizeAnswer;
  }
  // The text up to its zero, never past the field; the copy always ends
  // with a zero inside the caller's buffer.
  const std::string ansi = WideToAnsi(FieldText(s.lookup.field, s.lookup.length));
  if (ansi.size() + 1 > *pdwLength) {
    *pdwLength = static_cast<DWORD>(ansi.size() + 1);
    return kToolSizeAnswer;
  }
  std::memset(pszBuffer, 0, std::min<DWORD>(*pdwLength, field_chars));
  std::memcpy(pszBuffer, ansi.data(), ansi.size());
  pszBuffer[ansi.size()] = '\0';
  return kToolOk;
}

KEMARO_API LONG DMA_SetStringData(const DMA_CONTEXT* pContext, WORD wExternalId, LPCSTR pszText,
                                  DWORD dwLength) {
  ToolSetting s;
  if (LONG r = ToolStart(pContext, wExternalId, &s); r != kToolOk) return r;
  if (LONG r = RefuseNonText(s); r != kToolOk) return r;
  if (!pszText) return kToolFailed;

  if (const EncodedText* encoded = FindEncodedText(wExternalId))
    return SetEncodedText(s, pContext, *encoded, pszText, dwLength);

  if (s.id == kByteText) {
    if (dwLength > s.lookup.length) return kToolTooLong;
    // Only the bytes the tool says it has; the rest of the field is cleared.
    std::memset(s.lookup.field, 0, s.lookup.length);
    std::memcpy(s.lookup.field, pszText, dwLength);
    return kToolOk;
  }

  const DWORD field_chars = s.lookup.length / 2;
  if (dwLength > field_chars) return kToolTooLong;
  // A text that fits the field has at most two bytes per character.
  const std::size_t bytes = strnlen(pszText, 2 * std::size_t{field_chars});
  const std::u16string wide = AnsiToWide(std::string_view(pszText, bytes));
  if (wide.size() + 1 > field_chars) return kToolTooLong;
  return StoreText(s, pContext, wide) == kStatusOk ? kToolOk : kToolFailed;
}
