// DMA_GetUserSettingInfo and DMA_SetUserSettingInfo: the 980-byte user
// setting record (version 3) filled from and written back to the printer data
// block.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "tool.h"

using namespace kemaro::devdata;

namespace {

using Record = std::array<BYTE, kUserSettingBytes>;

// Reads every field of the lists from the printer data block into the record:
// texts with their zero as stored (still encoded where the block keeps them
// encoded), numbers in their reported width.
bool ReadFields(const DMA_CONTEXT* context, std::span<const UserSettingField> fields, Record& record) {
  for (const UserSettingField& field : fields) {
    BYTE slot[8] = {};
    WORD type = 0;
    DWORD length = 0;
    SHORT place = 0;
    if (dma_GetValue(field.setting, context->pDevmode, context->pPrinterData, &type, &length, slot, &place) !=
        kStatusOk)
      return false;
    BYTE* target = record.data() + field.offset;
    if (type == kTypeText) {
      SettingLookup f;
      if (dma_LookupId(field.setting, context->pDevmode, context->pPrinterData, &f) != kStatusOk) return false;
      StoreFieldText(target, field.length, FieldText(f.field, f.length));
    } else {
      std::memcpy(target, slot, std::min<std::size_t>(length, field.length));
    }
  }
  return true;
}

bool WriteFields(const DMA_CONTEXT* context, std::span<const UserSettingField> fields, const Record& record) {
  for (const UserSettingField& field : fields) {
    const BYTE* source = record.data() + field.offset;
    WORD status;
    if (field.type == kTypeText) {
      // A copy that always ends with its zero inside the field.
      std::u16string text = FieldText(source, field.length);
      text.resize(std::min<std::size_t>(text.size(), field.length / 2 - 1));
      const WCHAR* pointer = text.c_str();
      status = dma_SetValue(field.setting, context->pDevmode, context->pPrinterData, kTypeText, field.length,
                            &pointer);
    } else {
      status = dma_SetValue(field.setting, context->pDevmode, context->pPrinterData, field.type, field.length,
                            source);
    }
    if (status != kStatusOk) return false;
  }
  return true;
}

const UserSettingField* FieldOf(uint16_t setting) {
  for (const UserSettingField& f : kUserSettingPart1Fields)
    if (f.setting == setting) return &f;
  for (const UserSettingField& f : kUserSettingPart2Fields)
    if (f.setting == setting) return &f;
  return nullptr;
}

// Brings a stored record of version 1, 2 or 3 into version 3. An older record
// carries only some of the fields: the others keep the values the printer data
// block holds now, so that writing the record back does not clear them.
bool ConvertRecord(const DMA_CONTEXT* context, const BYTE* block, Record& record) {
  WORD version;
  std::memcpy(&version, block, sizeof version);
  if (version == 3) {
    std::memcpy(record.data(), block, kUserSettingBytes);
    return true;
  }
  if (version != 1 && version != 2) return false;

  record.fill(0);
  if (!ReadFields(context, kUserSettingPart1Fields, record) || !ReadFields(context, kUserSettingPart2Fields, record))
    return false;
  if (version == 2) {
    std::memcpy(record.data(), block, kUserSettingV2Bytes);
  } else {
    for (const UserSettingField& old : kUserSettingV1Fields) {
      const UserSettingField* now = FieldOf(old.setting);
      if (!now) return false;
      std::memcpy(record.data() + now->offset, block + old.offset, std::min(old.length, now->length));
    }
  }
  const WORD v3 = kUserSettingVersion;
  std::memcpy(record.data(), &v3, sizeof v3);
  return true;
}

}  // namespace

KEMARO_API LONG DMA_GetUserSettingInfo(const DMA_CONTEXT* pContext, LPBYTE pBlock, PDWORD pdwSize) {
  if (!pContext || !pdwSize) return kToolFailed;
  if (!pBlock) {
    if (*pdwSize != 0) return kToolFailed;
    *pdwSize = kUserSettingBytes;
    return kToolSizeAnswer;
  }
  if (*pdwSize < kUserSettingBytes) {
    *pdwSize = kUserSettingBytes;
    return kToolSizeAnswer;
  }

  Record record{};
  const WORD version = kUserSettingVersion;
  std::memcpy(record.data(), &version, sizeof version);
  const std::size_t name_bytes = strnlen(pContext->szUserName, sizeof pContext->szUserName);
  StoreFieldText(record.data() + kUserSettingNameOffset, kUserSettingNameChars * 2,
                 AnsiToWide(std::string_view(pContext->szUserName, name_bytes)));
  if (!ReadFields(pContext, kUserSettingHeaderFields, record) ||
      !ReadFields(pContext, kUserSettingPart1Fields, record) ||
      !ReadFields(pContext, kUserSettingPart2Fields, record))
    return kToolFailed;
  std::memcpy(pBlock, record.data(), record.size());
  return kToolOk;
}

KEMARO_API LONG DMA_SetUserSettingInfo(const DMA_CONTEXT* pContext, const BYTE* pBlock) {
  if (!pContext || !pBlock) return kToolFailed;
  Record record{};
  if (!ConvertRecord(pContext, pBlock, record)) return kToolFailed;
  // The header fields (8203, 8204, 5137) and the user name are not written back.
  if (!WriteFields(pContext, kUserSettingPart1Fields, record) || !WriteFields(pContext, kUserSettingPart2Fields, record))
    return kToolFailed;
  return kToolOk;
}
