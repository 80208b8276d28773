// The user setting record: built from the printer data block, stored per
// user or with the printer, converted from older versions and applied back.
#include "kemaro/drvcore/user-settings-store.h"

#include <cstring>
#include <span>

#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/drvcore/user-key.h"

namespace {

// One field of the record: a setting of the printer data block.
struct FieldRow {
  WORD settingId;
  WORD type;
  // In bytes from the start of the record.
  WORD offset;
  // In bytes, with the terminator for text: 50 bytes hold 24 characters.
  WORD size;
};

// These follow the version word at offset 0. BuildUserSettingInfo fills them, but
// ApplyUserSettingInfo does not write them back to the block.
constexpr FieldRow kHeaderRows[] = {
    {8203, SETTING_TYPE_WORD, 2, 2},
    {8204, SETTING_TYPE_WORD, 4, 2},
    {5137, SETTING_TYPE_WORD, 6, 2},
};
// The fields lie end to end from 74 to 428, where the length word of part 2 stands. Moving one
// shifts the layout of records already stored.
constexpr FieldRow kPart1Rows[] = {
    {5129, SETTING_TYPE_TEXT, 74, 50}, {5130, SETTING_TYPE_TEXT, 124, 10}, {5146, SETTING_TYPE_WORD, 134, 2},
    {5147, SETTING_TYPE_TEXT, 136, 258}, {5159, SETTING_TYPE_TEXT, 394, 34},
};
// Byte fields leave gaps so that the next field starts on an even offset: 5183 takes byte 892 and
// the text after it starts at 894. The flag 5186 comes last, next to the bit at 979.
constexpr FieldRow kPart2Rows[] = {
    {5150, SETTING_TYPE_TEXT, 432, 66}, {5148, SETTING_TYPE_TEXT, 498, 26}, {5161, SETTING_TYPE_TEXT, 524, 34},
    {5167, SETTING_TYPE_TEXT, 558, 66}, {5165, SETTING_TYPE_BYTE, 624, 1},  {5169, SETTING_TYPE_LONG, 628, 4},
    {5171, SETTING_TYPE_LONG, 632, 4},  {5173, SETTING_TYPE_LONG, 636, 4},  {5178, SETTING_TYPE_WORD, 640, 2},
    {5174, SETTING_TYPE_TEXT, 642, 66}, {5175, SETTING_TYPE_TEXT, 708, 34}, {5176, SETTING_TYPE_TEXT, 742, 66},
    {5180, SETTING_TYPE_TEXT, 808, 50}, {5182, SETTING_TYPE_TEXT, 858, 34}, {5183, SETTING_TYPE_BYTE, 892, 1},
    {5184, SETTING_TYPE_TEXT, 894, 50}, {5185, SETTING_TYPE_TEXT, 944, 34}, {5186, SETTING_TYPE_BYTE, 978, 1},
};

// The fields a version 1 record carries: {setting id, offset in the old
// record, size}, written to their version 3 places.
struct OldFieldRow {
  WORD settingId;
  WORD oldOffset;
  WORD size;
};
// Each id needs a row in the tables above, with the same size, because ConvertUserSettingBlock
// uses the row without a null check and copies by the old size.
constexpr OldFieldRow kVersion1Rows[] = {
    {5150, 72, 66}, {5148, 138, 26}, {5129, 164, 50}, {5130, 214, 10}, {5146, 224, 2}, {5147, 226, 258},
};
constexpr DWORD kVersion1Bytes = 226 + 258;

// Defaults of the fields (DefaultUserSettingInfo).
enum class DefaultKind { Empty, UserText, Zero, One };
struct DefaultRow {
  WORD settingId;
  DefaultKind kind;
};
// Covers each field of parts 1 and 2 except the flag 5186, which DefaultUserSettingInfo derives by
// itself.
constexpr DefaultRow kDefaults[] = {
    {5150, DefaultKind::UserText}, {5174, DefaultKind::UserText}, {5129, DefaultKind::Empty},
    {5130, DefaultKind::Empty},    {5147, DefaultKind::Empty},    {5159, DefaultKind::Empty},
    {5148, DefaultKind::Empty},    {5161, DefaultKind::Empty},    {5167, DefaultKind::Empty},
    {5175, DefaultKind::Empty},    {5176, DefaultKind::Empty},    {5180, DefaultKind::Empty},
    {5182, DefaultKind::Empty},    {5184, DefaultKind::Empty},    {5185, DefaultKind::Empty},
    {5146, DefaultKind::Zero},     {5165, DefaultKind::Zero},     {5178, DefaultKind::Zero},
    {5183, DefaultKind::Zero},     {5169, DefaultKind::One},      {5171, DefaultKind::One},
    {5173, DefaultKind::One},
};
constexpr UINT kUserTextString = 5052;
// Matches the 66-byte fields 5150 and 5174, which hold 32 characters and a terminator.
constexpr int kUserTextChars = 32;

constexpr WORD kVersionOffset = 0;
constexpr WORD kModelNameOffset = 8;
constexpr int kModelNameChars = 32;  // 31 characters and a terminator
constexpr WORD kPart1LengthOffset = 72;
constexpr WORD kPart2LengthOffset = 428;
constexpr WORD kFlagOffset = 978;
constexpr WORD kBitOffset = 979;
constexpr WORD kFlagSetting = 5186;
constexpr WORD kBitSetting = 4128;
constexpr WCHAR kValueName[] = u"UserSettingInfo";

// Words are stored low byte first and accessed by bytes, so the record needs no alignment: 0x1234
// is stored as 34 12.
WORD GetWord(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
void PutWord(BYTE* p, WORD value) {
  p[0] = static_cast<BYTE>(value);
  p[1] = static_cast<BYTE>(value >> 8);
}

const FieldRow* FindRow(WORD settingId) {
  for (auto rows : {std::span<const FieldRow>(kHeaderRows), std::span<const FieldRow>(kPart1Rows),
                    std::span<const FieldRow>(kPart2Rows)})
    for (const FieldRow& row : rows)
      if (row.settingId == settingId) return &row;
  return nullptr;
}

// Reads a setting of the printer data block into its field.
bool ReadField(LPVOID printerData, const FieldRow& row, BYTE* record) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  // A setting the block does not have makes the read fail, and with it the whole of
  // BuildUserSettingInfo.
  if (DeviceDataGetValue(row.settingId, nullptr, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return false;
  BYTE* field = record + row.offset;
  // Clears the whole field, so nothing is left behind a shorter text and the terminator is already
  // there.
  std::memset(field, 0, row.size);
  if (row.type == SETTING_TYPE_TEXT) {
    if (type != SETTING_TYPE_TEXT) return false;
    // For text the slot carries a pointer to the characters, not the characters.
    const auto* text = reinterpret_cast<const WCHAR*>(static_cast<ULONG_PTR>(slot));
    if (!text) return false;
    const size_t units = row.size / sizeof(WCHAR);
    // Stops one unit early to keep the terminator, so longer text is cut: a 10-byte field takes 4
    // characters.
    for (size_t i = 0; i + 1 < units && text[i]; ++i) PutWord(field + 2 * i, text[i]);
    return true;
  }
  if (type == SETTING_TYPE_TEXT || type == SETTING_TYPE_LOGFONT) return false;
  // The value is decoded by the type the block reports, which may differ from the row's; the row's
  // size then decides how many low bytes are kept.
  const DWORD value = ReadTypedUInt(type, &slot);
  for (WORD i = 0; i < row.size; ++i) field[i] = static_cast<BYTE>(value >> (8 * i));
  return true;
}

// Writes a field of the record into the printer data block.
bool WriteField(LPVOID printerData, const FieldRow& row, const BYTE* record) {
  const BYTE* field = record + row.offset;
  if (row.type == SETTING_TYPE_TEXT) {
    // The largest text field, 5147 with 258 bytes, has 129 units. A larger row would need a larger
    // array.
    WCHAR text[130] = {};
    const size_t units = row.size / sizeof(WCHAR);
    for (size_t i = 0; i + 1 < units; ++i) text[i] = GetWord(field + 2 * i);
    // The setter gets the address of a pointer to the text, the same indirection ReadField meets
    // in its slot.
    LPCWSTR pointer = text;
    return DeviceDataSetValue(row.settingId, nullptr, printerData, SETTING_TYPE_TEXT, row.size, &pointer) ==
           DEVICE_DATA_OK;
  }
  if (row.type != SETTING_TYPE_WORD && row.type != SETTING_TYPE_BYTE && row.type != SETTING_TYPE_LONG) return false;
  DWORD value = 0;
  // Rebuilds the number from its low byte up, the reverse of the loop in ReadField.
  for (WORD i = 0; i < row.size; ++i) value |= DWORD{field[i]} << (8 * i);
  return DeviceDataSetValue(row.settingId, nullptr, printerData, row.type, row.size, &value) == DEVICE_DATA_OK;
}

// Reduces the setting to 0 or 1, with 0 when it cannot be read, so that it can be compared with
// the byte at kBitOffset.
BYTE BitSetting(LPVOID printerData) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(kBitSetting, nullptr, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return 0;
  return ReadTypedUInt(type, &slot) ? 1 : 0;
}

LONG NumberSetting(LPVOID printerData, WORD settingId, LONG fallback) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(settingId, nullptr, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return fallback;
  return ReadTypedInt(type, &slot);
}

// The stored per-user record: 0 read, 1 none, -1 no model or base path.
int ReadStoredUserRecord(HANDLE hPrinter, BYTE* stored, DWORD* storedBytes) {
  // Clearing first leaves zeros behind a stored value that is shorter than the record.
  std::memset(stored, 0, USER_SETTING_RECORD_BYTES);
  return ReadUserValue(hPrinter, stored, USER_SETTING_RECORD_BYTES, nullptr, kValueName, storedBytes);
}

bool ReadPrinterRecord(HANDLE hPrinter, BYTE* stored, DWORD* storedBytes) {
  std::memset(stored, 0, USER_SETTING_RECORD_BYTES);
  LPVOID place = stored;
  return ReadPrinterDataValue(hPrinter, storedBytes, PRINTER_VALUE_USER_SETTING_INFO, &place,
                              USER_SETTING_RECORD_BYTES, TRUE) != FALSE;
}

// Text fields use only `text` and the others only `number`. A null text gives an empty field, and
// an unknown id is ignored.
void SetField(BYTE* record, WORD settingId, const WCHAR* text, DWORD number) {
  const FieldRow* row = FindRow(settingId);
  if (!row) return;
  BYTE* field = record + row->offset;
  std::memset(field, 0, row->size);
  if (row->type == SETTING_TYPE_TEXT) {
    const size_t units = row->size / sizeof(WCHAR);
    for (size_t i = 0; text && i + 1 < units && text[i]; ++i) PutWord(field + 2 * i, text[i]);
  } else {
    for (WORD i = 0; i < row->size; ++i) field[i] = static_cast<BYTE>(number >> (8 * i));
  }
}

}  // namespace

// Setting 5187 decides first: 1 gives 1, and 0 passes on whether setting 5186 is 1. Any other
// value, or a missing 5187 read as -1, gives 0.
BYTE DeriveUserFlag(LPVOID printerData) {
  const LONG locked = NumberSetting(printerData, 5187, -1);
  if (locked == 1) return 1;
  return locked == 0 && NumberSetting(printerData, kFlagSetting, 0) == 1 ? 1 : 0;
}

// `record` must have USER_SETTING_RECORD_BYTES. On FALSE it may be partly filled, since fields are
// written as they are read.
BOOL BuildUserSettingInfo(HANDLE hPrinter, LPVOID printerData, BYTE* record) {
  if (!printerData || !record) return FALSE;
  std::memset(record, 0, USER_SETTING_RECORD_BYTES);
  PutWord(record + kVersionOffset, USER_SETTING_RECORD_VERSION);
  PutWord(record + kPart1LengthOffset, USER_SETTING_PART1_BYTES);
  PutWord(record + kPart2LengthOffset, USER_SETTING_PART2_BYTES);
  for (auto rows : {std::span<const FieldRow>(kHeaderRows), std::span<const FieldRow>(kPart1Rows),
                    std::span<const FieldRow>(kPart2Rows)})
    for (const FieldRow& row : rows)
      if (!ReadField(printerData, row, record)) return FALSE;

  ModelHandle* model = ModelOpen(hPrinter);
  if (!model) return FALSE;
  WORD error = 0;
  LPWSTR name = ModelGetModelName(model, &error);
  ModelClose(model);
  if (!name) return FALSE;
  for (int i = 0; i + 1 < kModelNameChars && name[i]; ++i) PutWord(record + kModelNameOffset + 2 * i, name[i]);
  GlobalFree(name);
  // Kept so that ApplyUserSettingInfo can later tell whether setting 4128 has changed.
  record[kBitOffset] = BitSetting(printerData);
  return TRUE;
}

// Sets only the fields in kDefaults, the flag and the bit. The version, the model name, the header
// fields and the part lengths keep what the caller had in the record.
BOOL DefaultUserSettingInfo(HANDLE hPrinter, BYTE* record) {
  if (!record) return FALSE;
  WCHAR userText[kUserTextChars + 1] = {};
  if (HMODULE module = GetResourceModule()) {
    // Without the string both user texts become empty, and the defaults still succeed.
    if (LoadStringW(module, kUserTextString, userText, kUserTextChars + 1) <= 0) userText[0] = 0;
  }
  for (const DefaultRow& row : kDefaults) {
    switch (row.kind) {
      case DefaultKind::Empty: SetField(record, row.settingId, u"", 0); break;
      case DefaultKind::UserText: SetField(record, row.settingId, userText, 0); break;
      case DefaultKind::Zero: SetField(record, row.settingId, nullptr, 0); break;
      case DefaultKind::One: SetField(record, row.settingId, nullptr, 1); break;
    }
  }
  record[kBitOffset] = 0;
  record[kFlagOffset] = 0;
  BYTE block[PRINTER_DATA_BLOCK_BYTES];
  LPVOID place = block;
  DWORD length = 0;
  if (ReadPrinterDataValue(hPrinter, &length, PRINTER_VALUE_PRINTER_DATA, &place, sizeof(block), TRUE) &&
      length == PRINTER_DATA_BLOCK_BYTES)
    record[kFlagOffset] = DeriveUserFlag(block);
  return TRUE;
}

// Overlays a stored record on `record`, which should already hold defaults: fields an older
// version lacks keep them. When it returns FALSE, `record` is unchanged.
BOOL ConvertUserSettingBlock(const BYTE* stored, DWORD storedBytes, BYTE* record) {
  if (!stored || !record || storedBytes < 2) return FALSE;
  switch (GetWord(stored + kVersionOffset)) {
    case 3:
      // A longer value is accepted and its extra bytes are ignored.
      if (storedBytes < USER_SETTING_RECORD_BYTES) return FALSE;
      std::memcpy(record, stored, USER_SETTING_RECORD_BYTES);
      return TRUE;
    case 2:
      if (storedBytes < USER_SETTING_V2_BYTES) return FALSE;
      std::memcpy(record, stored, USER_SETTING_V2_BYTES);
      return TRUE;
    case 1:
      if (storedBytes < kVersion1Bytes) return FALSE;
      for (const OldFieldRow& old : kVersion1Rows) {
        const FieldRow* row = FindRow(old.settingId);
        // Moves the field to its present place: 5150 goes from offset 72 to 432.
        std::memcpy(record + row->offset, stored + old.oldOffset, old.size);
        // Forces the last unit to zero, since the old text may fill its field without a
        // terminator.
        if (row->type == SETTING_TYPE_TEXT) PutWord(record + row->offset + old.size - 2, 0);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

namespace {

// ReadUserSettingInfo, telling whether a stored record was read: false only
// when the per-user value cannot be looked for.
bool ReadUserSettingRecord(HANDLE hPrinter, BYTE* record, int kind, bool* wasRead) {
  *wasRead = false;
  // Defaults come first, so a record that is missing, too short or of an unknown version still
  // leaves usable values.
  DefaultUserSettingInfo(hPrinter, record);
  BYTE stored[USER_SETTING_RECORD_BYTES];
  DWORD storedBytes = 0;
  if (kind == USER_SETTING_KIND_PRINTER) {
    *wasRead = ReadPrinterRecord(hPrinter, stored, &storedBytes);
  } else {
    const int status = ReadStoredUserRecord(hPrinter, stored, &storedBytes);
    // Without a path for the user key there is no fallback, unlike status 1, which goes on to the
    // printer's record.
    if (status == -1) return false;
    *wasRead = status == 0 || ReadPrinterRecord(hPrinter, stored, &storedBytes);
  }
  // The conversion result is not passed on: wasRead means that bytes were found, not that they
  // were accepted.
  if (*wasRead) ConvertUserSettingBlock(stored, storedBytes, record);
  return true;
}

}  // namespace

// TRUE also covers the case where nothing was stored and the record holds only defaults.
BOOL ReadUserSettingInfo(HANDLE hPrinter, BYTE* record, int kind) {
  if (!record) return FALSE;
  bool wasRead = false;
  return ReadUserSettingRecord(hPrinter, record, kind, &wasRead);
}

// For the two part kinds only the named part is taken from the caller. The other part is
// overwritten in `record` itself, so the caller sees the merged result.
BOOL WriteUserSettingInfo(HANDLE hPrinter, BYTE* record, int kind) {
  if (!record) return FALSE;
  if (kind == USER_SETTING_KIND_PRINTER)
    return WritePrinterDataValue(hPrinter, record, USER_SETTING_RECORD_BYTES, PRINTER_VALUE_USER_SETTING_INFO);
  if (kind == USER_SETTING_KIND_PART2 || kind == USER_SETTING_KIND_PART1) {
    BYTE stored[USER_SETTING_RECORD_BYTES];
    DWORD storedBytes = 0;
    const int status = ReadStoredUserRecord(hPrinter, stored, &storedBytes);
    if (status == -1) return FALSE;
    // With no stored record (status 1) there is nothing to merge, and the caller's record is
    // written whole.
    if (status == 0) {
      // The part the caller keeps comes from the stored record, as long as
      // the record says it is (never beyond the part's own place).
      const bool part1 = kind == USER_SETTING_KIND_PART2;
      const WORD offset = part1 ? USER_SETTING_PART1_OFFSET : USER_SETTING_PART2_OFFSET;
      const WORD most = part1 ? USER_SETTING_PART1_BYTES : USER_SETTING_PART2_BYTES;
      WORD length = GetWord(record + (part1 ? kPart1LengthOffset : kPart2LengthOffset));
      if (length > most) length = most;
      std::memcpy(record + offset, stored + offset, length);
    }
  } else if (kind != USER_SETTING_KIND_WHOLE) {
    return FALSE;
  }
  return WriteUserValue(hPrinter, record, USER_SETTING_RECORD_BYTES, REG_BINARY, nullptr, kValueName);
}

// Stops at the first setting the block refuses, leaving the earlier ones applied. `record` may
// change too, in its flag and bit.
BOOL ApplyUserSettingInfo(HANDLE hPrinter, LPVOID printerData, BYTE* record, int kind) {
  if (!printerData || !record) return FALSE;
  // Each kind other than PART2 applies part 1; part 2 is applied only for WHOLE and PART2.
  const bool part1 = kind != USER_SETTING_KIND_PART2;
  const bool part2 = kind == USER_SETTING_KIND_WHOLE || kind == USER_SETTING_KIND_PART2;
  for (auto [selected, rows] : {std::pair{part1, std::span<const FieldRow>(kPart1Rows)},
                                std::pair{part2, std::span<const FieldRow>(kPart2Rows)}}) {
    if (!selected) continue;
    for (const FieldRow& row : rows) {
      if (row.settingId == kFlagSetting) {
        // The flag follows the block's bit setting 4128 when that changed
        // since the stored record was made.
        BYTE stored[USER_SETTING_RECORD_BYTES];
        // Starts from the caller's bytes because the defaults do not set the version, model name
        // or lengths, which would otherwise be uninitialised.
        std::memcpy(stored, record, sizeof(stored));
        bool wasRead = false;
        ReadUserSettingRecord(hPrinter, stored, USER_SETTING_KIND_WHOLE, &wasRead);
        const BYTE bit = BitSetting(printerData);
        // With no stored record the default bit 0 is compared, so a block bit of 1 counts as a
        // change.
        if (stored[kBitOffset] != bit) {
          record[kBitOffset] = bit;
          // Runs before the flag row is written below, so it sees the block's own 5186 and not the
          // record's.
          record[kFlagOffset] = DeriveUserFlag(printerData);
          // Saving the new bit makes the next call find no change. Only the bit and flag differ
          // from what was read, and the record goes to the user's key even if it came from the
          // printer.
          if (wasRead) {
            stored[kBitOffset] = bit;
            stored[kFlagOffset] = record[kFlagOffset];
            WriteUserValue(hPrinter, stored, USER_SETTING_RECORD_BYTES, REG_BINARY, nullptr, kValueName);
          }
        }
      }
      if (!WriteField(printerData, row, record)) return FALSE;
    }
  }
  return TRUE;
}
