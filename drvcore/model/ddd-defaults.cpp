// Default values of settings from the model database, read straight from
// the file without whole records, and the model's locale adjustments; the
// capability words they depend on.
#include "ddd-internal.h"

#include <kemaro/drvcore/locale-region.h>

namespace {

// Capability bits of the locale adjustments.
constexpr DWORD kPaperFollowsRegion = 0xFFFF0016;  // bit 22
constexpr DWORD kCountryDefaultA = 0xFFFF0020;     // bit 32
constexpr DWORD kCountryDefaultB = 0xFFFF0021;     // bit 33

constexpr WORD kPaperSizeSetting = 8;
constexpr WORD kDefaultPaperSetting = 1824;
constexpr WORD kCountrySettingA = 4356;
constexpr WORD kCountrySettingB = 4358;

}  // namespace

WORD DddReadDefaultValue(DddStream* model, DddStream* partner, WORD settingId, void** value, WORD* type,
                         WORD* length) {
  if (!value || !type) {
    return DDD_ERROR;
  }
  *value = nullptr;
  *type = 0;
  if (length) {
    *length = 0;
  }
  WORD kind = 0, key = 0;
  DddSettingClass(settingId, 0, &kind, &key);
  if (kind != DDD_KIND_FEATURE_OPTION && kind != DDD_KIND_FEATURE) {
    return DDD_ERROR;
  }
  DddStream* stream = nullptr;
  DDD_CHECK(DddLocateRecord(TRUE, model, partner, kind, key, nullptr, &stream));
  // Feature: head, name, list kind, default number d, paper-limit key, the
  // option key array's length and count m, the keys.
  WORD d = 0, m = 0, optionKey = 0;
  DDD_CHECK(ddd::SkipHeadAndName(stream));
  DDD_CHECK(ddd::Skip(stream, 1));
  DDD_CHECK(DddReadWord(stream, &d));
  DDD_CHECK(ddd::Skip(stream, 6));
  DDD_CHECK(DddReadWord(stream, &m));
  if (d < 1 || d > m) {
    return DDD_ERROR;
  }
  DDD_CHECK(ddd::Skip(stream, static_cast<DWORD>(d) * 2 - 2));
  DDD_CHECK(DddReadWord(stream, &optionKey));
  WORD optionKind = kind == DDD_KIND_FEATURE_OPTION ? DDD_KIND_OPTION_OPTION : DDD_KIND_OPTION;
  DDD_CHECK(DddLocateRecord(FALSE, model, partner, optionKind, optionKey, nullptr, &stream));
  DDD_CHECK(ddd::SkipToOptionValue(stream));
  DddTypedValue typed{};
  DDD_CHECK(DddReadTypedValue(stream, &typed));
  if (!typed.value) {
    return DDD_NOT_FOUND;  // the default option has no value
  }
  WORD status = ddd::CopyValue(&typed, value, length);
  if (status == DDD_OK) {
    *type = typed.type;
  }
  DddReleaseTypedValue(&typed);
  return status;
}

WORD DddGetFeatureDefault(DddStream* model, DddStream* partner, WORD settingId, void** value, WORD* type,
                          WORD* length) {
  DDD_CHECK(DddReadDefaultValue(model, partner, settingId, value, type, length));
  if (*type == DDD_TYPE_TEXT) {
    return DDD_OK;
  }
  // Number values sit in blocks of at least 8 bytes (DddReadDefaultValue).
  // The capability words are read only for the four settings they adjust:
  // reading them walks the tables before 26 and 39 element by element, and
  // a whole buffer of defaults asks here for every number setting.
  DWORD words[2] = {};
  BYTE* bytes = static_cast<BYTE*>(*value);
  if (settingId == kPaperSizeSetting || settingId == kDefaultPaperSetting) {
    DddCapabilityWords(model, words);
    if (DddTestCapability(words, kPaperFollowsRegion) && GetPaperRegion(1) == PAPER_REGION_LETTER) {
      bytes[0] = 1;
      bytes[1] = 0;
    }
  } else if (settingId == kCountrySettingA || settingId == kCountrySettingB) {
    bool first = settingId == kCountrySettingA;
    DddCapabilityWords(model, words);
    if (DddTestCapability(words, first ? kCountryDefaultA : kCountryDefaultB)) {
      BYTE country = first ? GetCountryValueA() : GetCountryValueB();
      if (country != COUNTRY_VALUE_UNREADABLE) {
        bytes[0] = country;
      }
    }
  }
  return DDD_OK;
}

void DddCapabilityWords(DddStream* model, DWORD words[2]) {
  words[0] = 0;
  words[1] = 0;
  if (!ddd::IsOpen(model)) {
    return;
  }
  words[0] = DddReadItemValue(model, DDD_TABLE_CAPABILITIES, 4, 0);
  if (model->fileVersion >= DDD_VERSION_TABLE39 && DddTableCount(model, DDD_TABLE_CAPABILITIES2) >= 1) {
    words[1] = DddReadItemValue(model, DDD_TABLE_CAPABILITIES2, 4, 0);
  }
}

BOOL DddTestCapability(const DWORD words[2], DWORD value) {
  if ((value & 0xFFFFFF00u) == 0xFFFF0000u) {
    DWORD bit = value & 0xFFu;
    if (bit < 32) {
      return (words[0] >> bit) & 1u;
    }
    if (bit < 64) {
      return (words[1] >> (bit - 32)) & 1u;
    }
    return FALSE;
  }
  return (words[0] & value) != 0;
}
