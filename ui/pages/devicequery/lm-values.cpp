// Reading the language monitor's values: every field is read through the
// size the printer data gave, so a short or lying value is refused instead of
// read past.
#include "lm-values.h"

#include <cstring>
#include <string_view>

namespace {

// Copies through memcpy because the fields may start at any byte address. The caller must already
// know that four bytes are there.
DWORD ReadDword(const BYTE* p) {
  DWORD value = 0;
  std::memcpy(&value, p, sizeof value);
  return value;
}

struct MediaName {
  DWORD code;
  const char16_t* name;
};
// Each "(reverse)" code is its plain code plus 16, for example 6 "recycled" and 22
// "recycled(reverse)".
constexpr MediaName kMediaNames[] = {
    {0, u"Anything"},       {1, u"stationery"},          {17, u"stationery(reverse)"},
    {8, u"fineQuality"},    {24, u"fineQuality(reverse)"}, {6, u"recycled"},
    {22, u"recycled(reverse)"}, {4, u"heavyWeight"},     {20, u"heavyWeight(reverse)"},
    {10, u"heavyWeight2"},  {26, u"heavyWeight2(reverse)"}, {7, u"coated"},
    {23, u"coated(reverse)"}, {11, u"coated2"},          {27, u"coated2(reverse)"},
    {12, u"coated3"},       {28, u"coated3(reverse)"},   {2, u"dummy"},
    {3, u"labels"},         {15, u"envelope"},           {14, u"postcard"},
    {30, u"postcard(reverse)"},
};

}  // namespace

BOOL ParseLmInputTray(const BYTE* data, DWORD size, LmInputTray* tray) {
  if (!data || !tray || size < sizeof(DWORD)) return FALSE;
  const DWORD count = ReadDword(data);
  if (count == LM_NO_DATA) return FALSE;
  tray->count = count;
  // 64-bit arithmetic: a count near 2^32 must not wrap round to a small need.
  const unsigned long long needed = 4ull + 32ull * count;
  // A list that is too short still parses, so its count stays usable: three trays in 96 bytes need
  // 100, which gives count 3 and `indexed` 0.
  tray->indexed = size >= needed;
  // Borrowed from the caller's bytes, which must outlive the view.
  tray->records = data + sizeof(DWORD);
  return TRUE;
}

// Checks `indexed` and the index before the read, which together keep the offset inside the value:
// index 1, field 3 is at 32 + 12 = 44 bytes into the records. `*value` stays as it was on failure.
BOOL LmTrayFieldAt(const LmInputTray* tray, DWORD index, int field, DWORD* value) {
  if (!tray || !value || !tray->indexed || index >= tray->count || field < 0 || field >= LM_TRAY_FIELDS)
    return FALSE;
  *value = ReadDword(tray->records + static_cast<size_t>(index) * LM_TRAY_RECORD_BYTES + field * 4);
  return TRUE;
}

// Searches by the stated tray number, which need not follow the record's position. With duplicates
// the first record wins.
BOOL LmFindTrayNumber(const LmInputTray* tray, DWORD number, DWORD* index) {
  if (!tray || !index || !tray->indexed) return FALSE;
  for (DWORD i = 0; i < tray->count; ++i) {
    DWORD value = 0;
    if (LmTrayFieldAt(tray, i, LM_FIELD_TRAY_NUMBER, &value) && value == number) {
      *index = i;
      return TRUE;
    }
  }
  return FALSE;
}

LPCWSTR LmMediaTypeName(DWORD code) {
  for (const auto& entry : kMediaNames)
    if (entry.code == code) return entry.name;
  return u"Anything";
}

LONG LmCapacityLevel(const LmInputTray* tray, DWORD index) {
  LONG level = 0;
  DWORD record = 0;
  // The guard keeps index + 1 from wrapping to tray number 0.
  if (index < 0xFFFFFFFFu && LmFindTrayNumber(tray, index + 1, &record)) {
    DWORD kind = 0, detail = 0;
    LmTrayFieldAt(tray, record, LM_FIELD_CAPACITY_KIND, &kind);
    LmTrayFieldAt(tray, record, LM_FIELD_CAPACITY_DETAIL, &detail);
    if (kind == 3) level = detail == 1 ? 4 : 3;
    else if (kind == 4) level = 5;
  }
  // This also applies when no record matched: the level is still 0, so index 1 answers 1.
  if (index == 1) return level != 3 ? 1 : 0;
  return level;
}

LONG DeviceCapacityLevel(LONG capacity, LPCWSTR trayModelName, DWORD index) {
  LONG level = 0;
  if (capacity == 250) {
    const bool large = trayModelName && std::u16string_view(trayModelName).find(u"(L)") != std::u16string_view::npos;
    level = large ? 4 : 3;
  } else if (capacity == 500) {
    level = 5;
  } else {
    // Returns before the rule for index 1, so an unlisted capacity gives 0 there too, unlike a
    // missing record in LmCapacityLevel.
    return 0;
  }
  if (index == 1) return level != 3 ? 1 : 0;
  return level;
}

LONG InTrayExtension(DWORD count, int which) {
  // A count of 5 sets both extensions, 3 only the first and 4 only the second.
  if (which == 1) return count == 3 || count == 5 ? 1 : 0;
  return count > 3 ? 1 : 0;
}

BOOL ParseLmTypedValue(int kind, const BYTE* data, DWORD size, LONG* number, LPWSTR text) {
  if (!data) return FALSE;
  switch (kind) {
    case 1: {
      if (size != 2 || !number) return FALSE;
      WORD value = 0;
      // Read as an unsigned 16-bit value, so FF FF gives 65535, while FF FF FF FF under kind 4 or
      // 5 gives -1.
      std::memcpy(&value, data, 2);
      *number = value;
      return TRUE;
    }
    case 4:
    case 5:
      if (size != 4 || !number) return FALSE;
      *number = static_cast<LONG>(ReadDword(data));
      return TRUE;
    case 6: {
      if (size != 512 || !text) return FALSE;
      for (int i = 0; i < 256; ++i) {
        WCHAR unit = 0;
        std::memcpy(&unit, data + 2 * i, 2);
        text[i] = unit;
        if (unit == 0) return TRUE;
      }
      // All 256 units were written without a terminator, so the text is emptied before the
      // refusal.
      text[0] = 0;
      return FALSE;  // no terminator within the value
    }
    default:
      return FALSE;
  }
}
