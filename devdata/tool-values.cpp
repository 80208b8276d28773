// DMA_GetValue and DMA_SetValue: numbers by external id.
#include <cstring>

#include "tool.h"

using namespace kemaro::devdata;

namespace {

// Numbers only: texts and fonts have their own functions.
LONG RefuseNonNumber(const ToolSetting& s) {
  if (s.lookup.stored == kTypeText) return kToolIsText;
  if (s.lookup.stored == kTypeLogFont) return kToolIsFont;
  return kToolOk;
}

}  // namespace

KEMARO_API LONG DMA_GetValue(const DMA_CONTEXT* pContext, WORD wExternalId, PDWORD pdwValue) {
  ToolSetting s;
  if (LONG r = ToolStart(pContext, wExternalId, &s); r != kToolOk) return r;
  if (LONG r = RefuseNonNumber(s); r != kToolOk) return r;
  if (!pdwValue) return kToolFailed;

  *pdwValue = 0;
  BYTE slot[8] = {};
  WORD type = 0;
  DWORD length = 0;
  SHORT place = 0;
  if (dma_GetValue(s.id, pContext->pDevmode, pContext->pPrinterData, &type, &length, slot, &place) != kStatusOk)
    return kToolFailed;
  std::memcpy(pdwValue, slot, sizeof *pdwValue);
  return kToolOk;
}

KEMARO_API LONG DMA_SetValue(const DMA_CONTEXT* pContext, WORD wExternalId, DWORD dwValue) {
  ToolSetting s;
  if (LONG r = ToolStart(pContext, wExternalId, &s); r != kToolOk) return r;
  if (LONG r = RefuseNonNumber(s); r != kToolOk) return r;
  // The stored type and size: a bit setting takes the low byte, narrower
  // settings the low bytes of the value.
  if (dma_SetValue(s.id, pContext->pDevmode, pContext->pPrinterData, s.lookup.stored,
                   static_cast<DWORD>(s.lookup.stored_size), &dwValue) != kStatusOk)
    return kToolFailed;
  return kToolOk;
}
