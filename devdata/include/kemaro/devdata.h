// The device data manager's public side.
//
// - The settings layout, compiled from settings-table.def: the ranges with
//   their id rows (and an index from id to row), the words of the bit
//   settings and the external id map. Any target may include this header to
//   walk or find the rows (the driver core enumerates setting ids with it);
//   only kemarodm reads and writes values.
// - The small fixed tables that go with the layout: page order and N-up order
//   derivation, the fields of the user setting record, the text codec key.
// - The exports of kemarodm.so and the pointer types callers bind them with.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kemaro::devdata {

// ---- Places, types, statuses --------------------------------------------

// Where a setting lives. Offsets count from the start of that buffer; the
// extension lies kDevmodeBytes after the DEVMODE of a full settings buffer.
enum SettingPlace : int16_t {
  kPlaceDevmode = 0,
  kPlaceExtension = 1,
  kPlacePrinterData = 2,
};

// Setting value types as stored and as reported to callers.
enum SettingType : uint16_t {
  kTypeSame = 0,      // a reported type of 0: the stored type
  kTypeLong = 1,      // 32-bit; also every single-bit setting
  kTypeShort = 2,     // signed 16-bit
  kTypeWord = 3,      // unsigned 16-bit
  kTypeInt = 4,       // 32-bit
  kTypeDword = 5,     // unsigned 32-bit
  kTypeText = 6,      // zero-terminated UTF-16 text in a field of fixed length
  kTypeByte = 8,      // one byte
  kTypeLogFont = 9,   // a 92-byte LOGFONTW record
  kTypeFontLong = 10, // a 32-bit field of a LOGFONTW record
};

// Results of dma_GetValue and dma_SetValue.
enum DeviceDataStatus : uint16_t {
  kStatusOk = 0,
  kStatusOutsideRanges = 1,  // the id lies outside every range
  kStatusWrongType = 2,      // neither the stored nor the reported type
  kStatusTooLong = 4,        // a text or record longer than its field or the given length
  kStatusWrongLength = 8,    // the given length differs from the size of the given type
  kStatusFailed = 16,        // unknown id, missing buffer or pointer, refused read, no follow-on value
};

inline constexpr std::size_t kPublicDevmodeBytes = 220;
inline constexpr std::size_t kDevmodeBytes = 1532;
inline constexpr std::size_t kExtensionBytes = 3836;
inline constexpr std::size_t kSettingsBufferBytes = kDevmodeBytes + kExtensionBytes;  // 5,368
inline constexpr std::size_t kPrinterDataBytes = 4472;
inline constexpr std::size_t kLogFontBytes = 92;
static_assert(kSettingsBufferBytes == 5368);
static_assert(sizeof(LOGFONTW) == kLogFontBytes);
static_assert(sizeof(DEVMODEW) == kPublicDevmodeBytes);

// ---- The layout ----------------------------------------------------------

// One id row: how and where one setting is stored.
struct SettingRow {
  uint16_t id;
  uint16_t stored;   // SettingType
  int16_t reported;  // SettingType, kTypeSame for none
  uint64_t offset;   // bytes from the start of the place's buffer
  uint32_t length;   // field bytes of a text or record, else 0
};

// One range: its place, its bounds and its id rows kSettingRows[begin, begin + count).
struct SettingRange {
  int16_t place;
  uint16_t first;
  uint16_t last;
  uint16_t begin;
  uint16_t count;
};

// Single-bit settings first..last: bit (id - first) of the 32-bit word at offset.
struct BitWord {
  int16_t place;
  uint16_t first;
  uint16_t last;
  uint32_t offset;
};

// One row of the external id map of the tool interface.
struct ExternalIdRow {
  uint16_t external;
  uint16_t setting;
  uint8_t list;
};

namespace detail {

struct TableEntry {
  bool starts_range;
  SettingRange range;
  SettingRow row;
};

inline constexpr TableEntry kTableEntries[] = {
#define KEMARO_RANGE(place, first, last) {true, {kPlace##place, first, last, 0, 0}, {}},
#define KEMARO_SETTING(id, stored, reported, offset, length, note) \
  {false, {}, {id, kType##stored, static_cast<int16_t>(kType##reported), offset, length}},
#include "kemaro/settings-table.def"
};

struct ExternalRun {
  uint8_t list;
  uint16_t first;
  uint16_t last;
  uint16_t setting;
};

inline constexpr ExternalRun kExternalRuns[] = {
#define KEMARO_EXTERNAL(list, first, last, setting) {list, first, last, setting},
#include "kemaro/settings-table.def"
};

constexpr std::size_t CountEntries(bool ranges) {
  std::size_t n = 0;
  for (const TableEntry& e : kTableEntries) n += (e.starts_range == ranges) ? 1 : 0;
  return n;
}

constexpr std::size_t CountExternalIds() {
  std::size_t n = 0;
  for (const ExternalRun& r : kExternalRuns) n += r.last - r.first + 1u;
  return n;
}

constexpr auto BuildRows() {
  std::array<SettingRow, CountEntries(false)> rows{};
  std::size_t n = 0;
  for (const TableEntry& e : kTableEntries)
    if (!e.starts_range) rows[n++] = e.row;
  return rows;
}

constexpr auto BuildRanges() {
  std::array<SettingRange, CountEntries(true)> ranges{};
  std::size_t r = 0;
  uint16_t rows = 0;
  for (const TableEntry& e : kTableEntries) {
    if (e.starts_range) {
      ranges[r] = e.range;
      ranges[r].begin = rows;
      ++r;
    } else {
      ++rows;
      ++ranges[r - 1].count;
    }
  }
  return ranges;
}

constexpr auto BuildExternalIds() {
  std::array<ExternalIdRow, CountExternalIds()> ids{};
  std::size_t n = 0;
  for (const ExternalRun& r : kExternalRuns)
    for (unsigned e = r.first; e <= r.last; ++e)
      ids[n++] = {static_cast<uint16_t>(e), static_cast<uint16_t>(r.setting + (e - r.first)), r.list};
  return ids;
}

}  // namespace detail

// Every id row, range by range in search order.
inline constexpr auto kSettingRows = detail::BuildRows();
// The ranges in search order (the public DEVMODE fields last).
inline constexpr auto kSettingRanges = detail::BuildRanges();
// The words of the single-bit settings.
inline constexpr BitWord kBitWords[] = {
#define KEMARO_BIT_WORD(place, first, last, offset) {kPlace##place, first, last, offset},
#include "kemaro/settings-table.def"
};
// The external id map of the tool interface, list by list.
inline constexpr auto kExternalIds = detail::BuildExternalIds();

static_assert(kSettingRanges.size() == 12);
static_assert(kSettingRows.size() == 710);
static_assert(kExternalIds.size() == 661);

// The id rows of one range.
constexpr std::span<const SettingRow> RangeRows(const SettingRange& range) {
  return {kSettingRows.data() + range.begin, range.count};
}

namespace detail {

inline constexpr uint16_t kNoRow = 0xFFFF;

constexpr std::size_t CountRangeIds() {
  std::size_t n = 0;
  for (const SettingRange& r : kSettingRanges) n += r.last - r.first + 1u;
  return n;
}

// For every id of every range, in range order, the place in kSettingRows of
// the range's first row with that id (kNoRow for none); what a walk of the
// range's rows finds, in one step.
constexpr auto BuildRowIndex() {
  std::array<uint16_t, CountRangeIds()> index{};
  for (uint16_t& slot : index) slot = kNoRow;
  std::size_t base = 0;
  for (const SettingRange& r : kSettingRanges) {
    for (uint16_t i = r.begin + r.count; i-- > r.begin;) index[base + kSettingRows[i].id - r.first] = i;
    base += r.last - r.first + 1u;
  }
  return index;
}

inline constexpr auto kRowIndex = BuildRowIndex();

constexpr bool RowsLieInTheirRanges() {
  for (const SettingRange& r : kSettingRanges)
    for (const SettingRow& row : RangeRows(r))
      if (row.id < r.first || row.id > r.last) return false;
  return true;
}
static_assert(RowsLieInTheirRanges());

}  // namespace detail

// Where an id is: the first range in search order that holds it (null when
// none does) and that range's first row with the id (null when it has none).
struct SettingRowPlace {
  const SettingRange* range;
  const SettingRow* row;
};
constexpr SettingRowPlace FindSettingRow(uint16_t id) {
  std::size_t base = 0;
  for (const SettingRange& r : kSettingRanges) {
    if (id >= r.first && id <= r.last) {
      const uint16_t row = detail::kRowIndex[base + id - r.first];
      return {&r, row == detail::kNoRow ? nullptr : &kSettingRows[row]};
    }
    base += r.last - r.first + 1u;
  }
  return {nullptr, nullptr};
}

// ---- Follow-on values ------------------------------------------------------

// Page order map: writing setting 267 also writes setting 325.
struct PageOrderRow {
  uint16_t order267;
  uint16_t order325;
};
inline constexpr PageOrderRow kPageOrderMap[] = {
    {0, 0}, {1, 3}, {3, 3}, {2, 4}, {7, 4}, {4, 2}, {8, 2}, {5, 1}, {6, 1},
};

// N-up order search table: the row of an N-up order value, one column for
// setting 320 and one for setting 341 (-1: a value the setting does not have).
struct NupSearchRow {
  int16_t value320;
  int16_t value341;
};
inline constexpr NupSearchRow kNupSearchTable[11] = {
    {0, 0}, {3, 2}, {5, 3}, {7, 4}, {1, 1}, {4, -1}, {2, -1}, {6, -1}, {8, -1}, {9, 5}, {10, -1},
};

// Order codes of search rows 1 to 8 for an upright and a turned layout
// (index 0 unused: rows 0, 9 and 10 are their own codes).
struct NupCodeRow {
  uint8_t upright;
  uint8_t turned;
};
inline constexpr NupCodeRow kNupOrderCodes[9] = {
    {0, 0}, {1, 3}, {4, 1}, {2, 4}, {3, 2}, {6, 5}, {5, 8}, {7, 6}, {8, 7},
};

// Packed order by order code 0..10: setting 326 (from 320) and 344 (from 341).
struct NupPackedRow {
  int16_t packed326;
  int16_t packed344;
};
inline constexpr NupPackedRow kNupPackedTable[11] = {
    {0, 0},           {0x0101, 0x0101}, {0x0202, 0x0202}, {0x0303, 0x0303},
    {0x0404, 0x0404}, {0x0103, -1},     {0x0104, -1},     {0x0204, -1},
    {0x0203, -1},     {0x0606, 0x0606}, {0x0707, -1},
};

// ---- The user setting record ----------------------------------------------

// One field of the 980-byte user setting record (version 3): a printer data
// setting, its type, and its place and size in the record.
struct UserSettingField {
  uint16_t setting;
  uint16_t type;
  uint16_t offset;
  uint16_t length;
};

inline constexpr std::size_t kUserSettingBytes = 980;
inline constexpr std::size_t kUserSettingV2Bytes = 556;
inline constexpr uint16_t kUserSettingVersion = 3;
inline constexpr std::size_t kUserSettingNameOffset = 8;
inline constexpr std::size_t kUserSettingNameChars = 32;

inline constexpr UserSettingField kUserSettingHeaderFields[] = {
    {8203, kTypeWord, 2, 2}, {8204, kTypeWord, 4, 2}, {5137, kTypeWord, 6, 2},
};
inline constexpr UserSettingField kUserSettingPart1Fields[] = {
    {5129, kTypeText, 74, 50}, {5130, kTypeText, 124, 10}, {5146, kTypeWord, 134, 2},
    {5147, kTypeText, 136, 258}, {5159, kTypeText, 394, 34},
};
inline constexpr UserSettingField kUserSettingPart2Fields[] = {
    {5150, kTypeText, 432, 66}, {5148, kTypeText, 498, 26}, {5161, kTypeText, 524, 34},
    {5167, kTypeText, 558, 66}, {5165, kTypeByte, 624, 1},  {5169, kTypeLong, 628, 4},
    {5171, kTypeLong, 632, 4},  {5173, kTypeLong, 636, 4},  {5178, kTypeWord, 640, 2},
    {5174, kTypeText, 642, 66}, {5175, kTypeText, 708, 34}, {5176, kTypeText, 742, 66},
    {5180, kTypeText, 808, 50}, {5182, kTypeText, 858, 34}, {5183, kTypeByte, 892, 1},
    {5184, kTypeText, 894, 50}, {5185, kTypeText, 944, 34}, {5186, kTypeByte, 978, 1},
};

// Fields of a version 1 record that carry over: {setting, type, offset in
// the version 1 record, length}; the field's place in version 3 comes from
// the lists above.
inline constexpr UserSettingField kUserSettingV1Fields[] = {
    {5150, kTypeText, 72, 66},  {5148, kTypeText, 138, 26}, {5129, kTypeText, 164, 50},
    {5130, kTypeText, 214, 10}, {5146, kTypeWord, 224, 2},  {5147, kTypeText, 226, 258},
};

// ---- Encoded texts ---------------------------------------------------------

// The fixed key of the text codec: byte i of a text is combined by exclusive
// or with kTextCodecKey[i % 4] before Base64. One value for the whole driver:
// texts kemarodm stores encoded must decode in the driver DLLs.
inline constexpr std::array<uint8_t, 4> kTextCodecKey = {0x5A, 0x3C, 0x96, 0xE1};

}  // namespace kemaro::devdata

// ---- Exports of kemarodm.so ------------------------------------------------

extern "C" {

// The tool context of the DMA_ functions: a record of the calling tool, of
// which kemarodm reads three fields and writes none.
typedef struct _DMA_CONTEXT {
  BYTE reserved[264];    // the tool's own
  CHAR szUserName[264];  // zero-terminated ANSI user name
  PDEVMODEW pDevmode;    // driver DEVMODE (of a full settings buffer for extension settings), or null
  LPVOID pPrinterData;   // printer data block, or null
} DMA_CONTEXT, *PDMA_CONTEXT;
static_assert(offsetof(DMA_CONTEXT, szUserName) == 264);
static_assert(offsetof(DMA_CONTEXT, pDevmode) == 528);
static_assert(offsetof(DMA_CONTEXT, pPrinterData) == 536);
static_assert(sizeof(DMA_CONTEXT) == 544);

// The two entry points the driver DLLs bind by name.
typedef WORD (*PFN_dma_GetValue)(WORD wFuncID, PDEVMODEW pDevmode, LPVOID pPrinterData, PWORD pwType,
                                 PDWORD pdwLength, LPVOID pValue, PSHORT psPlace);
typedef WORD (*PFN_dma_SetValue)(WORD wFuncID, PDEVMODEW pDevmode, LPVOID pPrinterData, WORD wType,
                                 DWORD dwLength, LPCVOID pValue);

// Reads setting wFuncID. pValue receives at least 8 bytes: the value in its
// reported width, or for a text or record its offset within its place.
KEMARO_API WORD dma_GetValue(WORD wFuncID, PDEVMODEW pDevmode, LPVOID pPrinterData, PWORD pwType,
                             PDWORD pdwLength, LPVOID pValue, PSHORT psPlace);
// Writes setting wFuncID. pValue points to the number in the width of wType,
// or for a text or record to a variable holding the pointer to it.
KEMARO_API WORD dma_SetValue(WORD wFuncID, PDEVMODEW pDevmode, LPVOID pPrinterData, WORD wType,
                             DWORD dwLength, LPCVOID pValue);
KEMARO_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved);

// The tool interface: settings by external id. 1 on success, else a
// negative code.
KEMARO_API LONG DMA_GetValue(const DMA_CONTEXT* pContext, WORD wExternalId, PDWORD pdwValue);
KEMARO_API LONG DMA_SetValue(const DMA_CONTEXT* pContext, WORD wExternalId, DWORD dwValue);
KEMARO_API LONG DMA_GetStringData(const DMA_CONTEXT* pContext, WORD wExternalId, LPSTR pszBuffer,
                                  PDWORD pdwLength);
KEMARO_API LONG DMA_SetStringData(const DMA_CONTEXT* pContext, WORD wExternalId, LPCSTR pszText,
                                  DWORD dwLength);
KEMARO_API LONG DMA_GetLogFontData(const DMA_CONTEXT* pContext, WORD wExternalId, LPLOGFONTA pFont,
                                   PDWORD pdwSize);
KEMARO_API LONG DMA_SetLogFontData(const DMA_CONTEXT* pContext, WORD wExternalId, const LOGFONTA* pFont,
                                   DWORD dwSize);
KEMARO_API LONG DMA_GetUserSettingInfo(const DMA_CONTEXT* pContext, LPBYTE pBlock, PDWORD pdwSize);
KEMARO_API LONG DMA_SetUserSettingInfo(const DMA_CONTEXT* pContext, const BYTE* pBlock);

}  // extern "C"
