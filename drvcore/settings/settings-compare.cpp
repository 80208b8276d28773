// Whether two settings buffers hold the same settings (the favorites list
// compares the current settings with each stored favorite).
#include <algorithm>
#include <iterator>

#include "kemaro/devdata.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/setting-groups.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/settings-buffers.h"

namespace {

// Settings that do not make a favorite: names, sizes, versions and fields of
// the public DEVMODE that the application owns, the words that only carry
// bit settings, and copies of other settings.
struct IdRun {
  WORD first;
  WORD last;
};
constexpr IdRun kNotCompared[] = {
    {1, 6},     {9, 10},    {13, 14},   {17, 17},   {19, 22},   {24, 25},   {257, 258}, {260, 261},
    {266, 266}, {349, 349}, {365, 372}, {374, 374}, {439, 439}, {442, 442}, {463, 463}, {1295, 1295},
    {1793, 1793}, {1824, 1828},
};

bool IsNotCompared(WORD id) {
  return std::any_of(std::begin(kNotCompared), std::end(kNotCompared),
                     [id](const IdRun& run) { return id >= run.first && id <= run.last; });
}

// While printer data setting 5186 or 5187 is set, these settings are fixed:
// buffer A must hold the fixed value, whatever B holds.
struct FixedSetting {
  WORD id;
  LONG value;
};
constexpr FixedSetting kFixedByPrinterData[] = {{270, 1}, {271, 1025}, {345, 1}};
constexpr WORD kFixingSettings[] = {5186, 5187};

struct Read {
  WORD status = DEVICE_DATA_FAILED;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE value = 0;
};

Read ReadSetting(WORD id, PDEVMODEW devmode, LPVOID printerData) {
  Read read;
  read.status = DeviceDataGetValue(id, devmode, printerData, &read.type, &read.length, &read.value);
  return read;
}

bool NamesAStamp(const Read& name) {
  const auto* text = reinterpret_cast<const WCHAR*>(static_cast<ULONG_PTR>(name.value));
  return text && text[0] != 0;
}

// -1 when a read failed, 1 when either fixing setting is set, else 0.
int PrinterDataFixesSettings(LPVOID printerData) {
  bool fixed = false;
  for (WORD id : kFixingSettings) {
    Read read = ReadSetting(id, nullptr, printerData);
    if (read.status != DEVICE_DATA_OK) return -1;
    fixed = fixed || ReadTypedUInt(read.type, &read.value) != 0;
  }
  return fixed ? 1 : 0;
}

}  // namespace

BOOL CompareSettingsBuffers(PDEVMODEW settingsA, PDEVMODEW settingsB, LPVOID pPrinterData) {
  Read stampA = ReadSetting(297, settingsA, pPrinterData);
  Read stampB = ReadSetting(297, settingsB, pPrinterData);
  if (stampA.status != DEVICE_DATA_OK || stampB.status != DEVICE_DATA_OK) return FALSE;
  const bool compareStamps = NamesAStamp(stampA) || NamesAStamp(stampB);

  for (const auto& range : kemaro::devdata::kSettingRanges) {
    if (range.place == kemaro::devdata::kPlacePrinterData) continue;
    for (const auto& row : kemaro::devdata::RangeRows(range)) {
      const WORD id = row.id;
      if (IsNotCompared(id)) continue;
      if (!compareStamps && IsStampSettingId(id)) continue;
      // Records are compared field by field through the ids of their fields.
      if (row.stored == kemaro::devdata::kTypeLogFont) continue;

      auto fixedRow = std::find_if(std::begin(kFixedByPrinterData), std::end(kFixedByPrinterData),
                                   [id](const FixedSetting& f) { return f.id == id; });
      if (fixedRow != std::end(kFixedByPrinterData)) {
        int fixed = PrinterDataFixesSettings(pPrinterData);
        if (fixed < 0) return FALSE;
        if (fixed > 0) {
          Read a = ReadSetting(id, settingsA, pPrinterData);
          if (a.status != DEVICE_DATA_OK || ReadTypedInt(a.type, &a.value) != fixedRow->value) return FALSE;
          continue;
        }
      }

      Read a = ReadSetting(id, settingsA, pPrinterData);
      Read b = ReadSetting(id, settingsB, pPrinterData);
      if (a.status != DEVICE_DATA_OK || b.status != DEVICE_DATA_OK) return FALSE;
      if (CompareTypedValues(a.type, &a.value, &b.value) != 0) return FALSE;
    }
  }
  return TRUE;
}
