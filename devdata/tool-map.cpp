// External ids of the tool interface and the common start of its functions.
#include "tool.h"

namespace kemaro::devdata {

// The first matching row wins. Since 0 means no match, ToolStart treats a row mapped to setting 0
// as unknown.
uint16_t dma_MapExternalId(uint16_t external_id) {
  for (const ExternalIdRow& row : kExternalIds)
    if (row.external == external_id) return row.setting;
  return 0;
}

const EncodedText* FindEncodedText(uint16_t external_id) {
  for (const EncodedText& text : kEncodedTexts)
    if (text.external_id == external_id) return &text;
  return nullptr;
}

// The id is mapped before the context is checked, so an unknown id gives kToolUnknownId even with
// a null context. Use setting->lookup only after kToolOk.
LONG ToolStart(const DMA_CONTEXT* context, WORD external_id, ToolSetting* setting) {
  setting->id = dma_MapExternalId(external_id);
  if (setting->id == 0) return kToolUnknownId;
  if (!context) return kToolFailed;
  if (dma_LookupId(setting->id, context->pDevmode, context->pPrinterData, &setting->lookup) != kStatusOk)
    return kToolFailed;
  return kToolOk;
}

}  // namespace kemaro::devdata
