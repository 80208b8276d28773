// Smaller services of the model database reader: printer-option bits and
// the pictures that conditional picture records and table 1 name.
#include "ddd-internal.h"

namespace {

// Ids 4097 to 4128 map one to one onto the 32 bits of a DWORD. Ids from 4129 to 4360 are still
// accepted as option settings but have no bit.
constexpr WORD kFirstOptionSetting = 4097;
constexpr WORD kLastBitSetting = 4128;
constexpr WORD kLastOptionSetting = 4360;

WORD ReadPictureRecord(DddStream* model, DddStream* partner, WORD key, DddPictureRecord** picture) {
  DddRecord* record = nullptr;
  // The record is asked for by the picture kind, which is what the downcast below relies on. On
  // failure *picture is left as the caller set it.
  DDD_CHECK(DddFindRecord(TRUE, model, partner, DDD_KIND_PICTURE, key, 0, &record));
  *picture = static_cast<DddPictureRecord*>(record);
  return DDD_OK;
}

}  // namespace

DWORD DddSettingBit(WORD settingId) {
  if (settingId < kFirstOptionSetting || settingId > kLastBitSetting) {
    return 0;
  }
  // 4097 gives 1 and 4128 gives 0x80000000. The range check keeps the shift below 32, and the
  // unsigned 1 keeps the top bit well defined.
  return 1u << (settingId - kFirstOptionSetting);
}

// Returns 0 only when the setting has a bit and that bit is set in the model's table. An id out of
// range, an unreadable table and an id without a bit all give 1.
WORD DddOptionBitClear(DddStream* model, DddStream* partner, WORD settingId) {
  if (settingId < kFirstOptionSetting || settingId > kLastOptionSetting) {
    return 1;
  }
  DWORD bits = 0;
  BYTE bytes[4] = {};
  if (DddReadTableElement(model, DDD_TABLE_OPTION_BITS, 4, 0, bytes) != DDD_OK) {
    return 1;
  }
  bits = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
         static_cast<DWORD>(bytes[3]) << 24;
  DWORD mask = DddSettingBit(settingId);
  // Setting 4100 has mask 8: stored bits 0x0C give 0, stored bits 0x04 give 1.
  return mask != 0 && (bits & mask) != 0 ? 0 : 1;
}

WORD DddReadLinkedRecords(DddStream* model, DddStream* partner, const DddRecord* record, SHORT* x, SHORT* y,
                          DddPictureRecord** picture) {
  // The outputs are cleared before any check, so a failed call leaves zeros and a null picture. x
  // and y are optional, picture is not.
  if (x) {
    *x = 0;
  }
  if (y) {
    *y = 0;
  }
  if (!picture) {
    return DDD_ERROR;
  }
  *picture = nullptr;
  // The kind must be tested before the cast, since only this kind carries the triple.
  if (!record || record->kind != DDD_KIND_CONDITIONAL_PICTURE) {
    return DDD_ERROR;
  }
  const DddTriple& triple = static_cast<const DddConditionalPictureRecord*>(record)->triple;
  DDD_CHECK(ReadPictureRecord(model, partner, triple.c, picture));
  if (x) {
    *x = static_cast<SHORT>(triple.a);
  }
  if (y) {
    *y = static_cast<SHORT>(triple.b);
  }
  return DDD_OK;
}

WORD DddReadPair(DddStream* model, DddStream* partner, SHORT* p, SHORT* q, DddPictureRecord** picture) {
  if (p) {
    *p = 0;
  }
  if (q) {
    *q = 0;
  }
  if (!picture) {
    return DDD_ERROR;
  }
  *picture = nullptr;
  // A failed table read yields key 0, which is looked up like any other key, so the error then
  // comes from the record lookup.
  WORD key = static_cast<WORD>(DddReadItemValue(model, DDD_TABLE_PICTURE_KEY, 2, 0));
  DDD_CHECK(ReadPictureRecord(model, partner, key, picture));
  if (p) {
    *p = static_cast<SHORT>((*picture)->valueP);
  }
  if (q) {
    *q = static_cast<SHORT>((*picture)->valueQ);
  }
  return DDD_OK;
}
