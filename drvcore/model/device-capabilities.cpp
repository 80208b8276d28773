// CapabilityLookup: the table of DC_ indexes and their answers.
#include <algorithm>
#include <cstring>
#include <memory>

#include "kemaro/drvcore/device-capabilities.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/devmode-merge.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/os-version.h"
#include "kemaro/drvcore/setting-values.h"

namespace {

// Shared by two cases the caller cannot tell apart: an index with no row in the table, and a
// listed index whose data is missing or cannot be read.
constexpr DWORD kNone = CAPABILITY_NONE;
constexpr DWORD kAllBits = CAPABILITY_MODEL_OPEN | CAPABILITY_SETTINGS_VALID | CAPABILITY_PRINTER_DATA_VALID;

struct Request {
  HANDLE printer;
  WORD index;
  LPVOID output;
  DWORD flags;
  PDEVMODEW settings;
  LPVOID printerData;
  ModelHandle* model;

  // Every bit in `bits` must be set, not just one of them. Asking for the model bit also demands a
  // non-null `model`, so an answer that passed this test can use `r.model` directly; the other
  // bits are judged by the flags alone.
  bool Has(DWORD bits) const { return (flags & bits) == bits && (!(bits & CAPABILITY_MODEL_OPEN) || model); }
  // A setting's 16-bit value; -1 when it cannot be read.
  DWORD Setting(WORD id) const {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    if (DeviceDataGetValue(id, settings, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return kNone;
    return ReadTypedShort(type, &slot);
  }
  // The fallback stands in only when the settings bit is missing. With the bit set, a failed read
  // gives kNone, not the fallback.
  DWORD SettingOr(WORD id, DWORD fallback) const {
    return Has(CAPABILITY_SETTINGS_VALID) ? Setting(id) : fallback;
  }
};

using Answer = DWORD (*)(const Request&);

// Works in two passes: a call without a buffer gets the count, a second one fills an array of that
// size. Without an output buffer the count alone is the answer, so a caller can size its buffer
// first; that buffer must then hold n entries.
DWORD AnswerPapers(const Request& r) {
  if (!r.Has(kAllBits)) return kNone;
  DWORD n = BuildPaperList(r.printer, r.model, r.settings, r.printerData, nullptr, 0);
  if (n == 0) return kNone;
  if (!r.output) return n;
  auto papers = std::make_unique<PaperEntry[]>(n);
  // A list whose length changed between the two passes is refused, since the array was sized by
  // the first count.
  if (BuildPaperList(r.printer, r.model, r.settings, r.printerData, papers.get(), n) != n) return kNone;
  for (DWORD i = 0; i < n; ++i) {
    switch (r.index) {
      case DC_PAPERS:
        static_cast<WORD*>(r.output)[i] = papers[i].paperCode;
        break;
      case DC_PAPERSIZE: {
        POINT size{static_cast<LONG>(papers[i].width), static_cast<LONG>(papers[i].length)};
        // Copied bytewise, so the output buffer need not be aligned for POINT.
        std::memcpy(static_cast<BYTE*>(r.output) + i * sizeof size, &size, sizeof size);
        break;
      }
      // Takes DC_PAPERNAMES, the one other index the table sends here. A further index routed to
      // this function would be written as names unless it gets its own case.
      default:
        std::memcpy(static_cast<WCHAR*>(r.output) + i * CAPABILITY_PAPER_NAME_CHARS, papers[i].name,
                    sizeof papers[i].name);
        break;
    }
  }
  return n;
}

DWORD AnswerExtent(const Request& r) {
  if (!r.Has(kAllBits)) return kNone;
  DWORD n = BuildPaperList(r.printer, r.model, r.settings, r.printerData, nullptr, 0);
  if (n == 0) return kNone;
  auto papers = std::make_unique<PaperEntry[]>(n);
  if (BuildPaperList(r.printer, r.model, r.settings, r.printerData, papers.get(), n) != n) return kNone;
  // Entry 0 exists because an empty list has already returned.
  DWORD width = papers[0].width, length = papers[0].length;
  for (DWORD i = 1; i < n; ++i) {
    // Width and length are compared separately, so the result may match no single paper: 2100 x
    // 2970 and 1480 x 4200 give a minimum of 1480 x 2970.
    width = r.index == DC_MINEXTENT ? std::min(width, papers[i].width) : std::max(width, papers[i].width);
    length = r.index == DC_MINEXTENT ? std::min(length, papers[i].length) : std::max(length, papers[i].length);
  }
  // Width goes in the low word and length in the high word: 2100 x 2970 gives 0x0B9A0834. The
  // masks keep a larger width from spilling into the length.
  return (width & 0xFFFF) | (length & 0xFFFF) << 16;
}

// Unlike the paper answers, an empty list that was built successfully is answered with 0, not
// kNone.
DWORD AnswerBins(const Request& r) {
  if (!r.Has(kAllBits)) return kNone;
  BinEntry* bins = nullptr;
  DWORD count = 0;
  if (!BuildBinList(r.printer, r.model, r.settings, r.printerData, &bins, &count)) return kNone;
  for (DWORD i = 0; r.output && i < count; ++i) {
    if (r.index == DC_BINS) {
      static_cast<WORD*>(r.output)[i] = bins[i].value;
    } else {
      WCHAR* slot = static_cast<WCHAR*>(r.output) + i * CAPABILITY_BIN_NAME_CHARS;
      std::memset(slot, 0, CAPABILITY_BIN_NAME_CHARS * sizeof(WCHAR));
      // Stops one character short of the slot's end, so a long name is cut and the zero fill above
      // still terminates it.
      for (int c = 0; c < CAPABILITY_BIN_NAME_CHARS - 1 && bins[i].name[c]; ++c) slot[c] = bins[i].name[c];
    }
  }
  // BuildBinList hands over the array, so it is freed here whether or not there was an output
  // buffer.
  if (bins) GlobalFree(bins);
  return count;
}

DWORD AnswerResolutions(const Request& r) {
  if (!r.Has(CAPABILITY_MODEL_OPEN)) return kNone;
  WORD listKind = 0, options = 0, error = 0;
  LPCWSTR name = nullptr;
  DddRecord* feature = nullptr;
  if (!ModelGetFeature(r.model, 14, &listKind, &options, &name, &feature, &error)) return kNone;
  // The feature was read just for its option count, so its record can go before the loop.
  ModelReleaseRecord(feature);
  for (WORD i = 0; r.output && i < options; ++i) {
    DddOptionInfo* info = nullptr;
    const void* value = nullptr;
    WORD type = 0;
    // Option numbers start at 1 while output entries start at 0.
    bool ok = ModelGetOption(r.model, 14, static_cast<WORD>(i + 1), &info, &error) &&
              ModelOptionInfo(info, &value, nullptr, &type, nullptr) && value;
    // Converted to a plain number before the option is released, because `value` was obtained from
    // that option.
    DWORD resolution = ok ? ReadTypedUInt(type, value) : 0;
    // Released before `ok` is tested, so the failure return does not leak the option.
    ModelReleaseOption(&info);
    if (!ok) return kNone;
    // The low word becomes the first number of the pair and the high word the second: 0x04B00258
    // gives 600, then 1200.
    LONG pair[2] = {static_cast<LONG>(resolution & 0xFFFF), static_cast<LONG>(resolution >> 16)};
    std::memcpy(static_cast<BYTE*>(r.output) + i * sizeof pair, pair, sizeof pair);
  }
  return options;
}

// Lists the names of feature 8's options from the model alone; settings and printer data are not
// consulted.
DWORD AnswerMediaReady(const Request& r) {
  if (!r.Has(CAPABILITY_MODEL_OPEN)) return kNone;
  WORD listKind = 0, options = 0, error = 0;
  LPCWSTR featureName = nullptr;
  DddRecord* feature = nullptr;
  if (!ModelGetFeature(r.model, 8, &listKind, &options, &featureName, &feature, &error)) return kNone;
  ModelReleaseRecord(feature);
  for (WORD i = 0; r.output && i < options; ++i) {
    DddOptionInfo* info = nullptr;
    LPCWSTR name = nullptr;
    bool ok = ModelGetOption(r.model, 8, static_cast<WORD>(i + 1), &info, &error) &&
              ModelOptionInfo(info, nullptr, &name, nullptr, nullptr);
    if (ok) {
      WCHAR* slot = static_cast<WCHAR*>(r.output) + static_cast<size_t>(i) * CAPABILITY_PAPER_NAME_CHARS;
      std::memset(slot, 0, CAPABILITY_PAPER_NAME_CHARS * sizeof(WCHAR));
      // An option without a name leaves its slot empty but still counts, which keeps slots and
      // option numbers in step.
      for (int c = 0; name && c < CAPABILITY_PAPER_NAME_CHARS - 1 && name[c]; ++c) slot[c] = name[c];
    }
    ModelReleaseOption(&info);
    if (!ok) return kNone;
  }
  return options;
}

// Tries the settings, then the model, then a fixed mask. The first source present decides: if
// reading it fails, the answer is kNone and the next is not tried.
DWORD AnswerFields(const Request& r) {
  if (r.Has(CAPABILITY_SETTINGS_VALID)) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    if (DeviceDataGetValue(6, r.settings, r.printerData, &type, &length, &slot) != DEVICE_DATA_OK) return kNone;
    return ReadTypedUInt(type, &slot);
  }
  if (r.Has(CAPABILITY_MODEL_OPEN)) {
    DWORD mask = 0;
    return GetDevmodeFieldMask(r.model, &mask, FIELD_SELECT_DEFAULT) ? mask : kNone;
  }
  return 0x1FF13;
}

DWORD AnswerDuplex(const Request& r) {
  if (!r.Has(CAPABILITY_SETTINGS_VALID | CAPABILITY_PRINTER_DATA_VALID)) return kNone;
  DWORD unit = r.Setting(4103);
  // An unreadable setting must be sorted out first, since kNone is itself non-zero and would
  // otherwise be answered as 1.
  return unit == kNone ? kNone : unit != 0 ? 1 : 0;
}

DWORD AnswerColorDevice(const Request& r) {
  if (!r.Has(CAPABILITY_MODEL_OPEN)) return kNone;
  BYTE kind = 0;
  if (DddReadTableElement(r.model->model, DDD_TABLE_COLOR_KIND, 1, 0, &kind) != DDD_OK) return kNone;
  if (kind == 1) return 0;
  // Kind 18 is answered like kind 2; a kind not listed here gives kNone rather than 0.
  if (kind == 2 || kind == 18) return 1;
  return kNone;
}

DWORD AnswerStaple(const Request& r) {
  if (!r.Has(CAPABILITY_MODEL_OPEN | CAPABILITY_PRINTER_DATA_VALID)) return kNone;
  DWORD finisher = r.Setting(4101), staple = r.Setting(5134);
  if (finisher == kNone || staple == kNone) return kNone;
  // Both settings must be exactly 1, so a finisher value of 2 with staple 1 gives 0.
  return finisher == 1 && staple == 1 ? 1 : 0;
}

DWORD AnswerCopies(const Request& r) { return r.Has(CAPABILITY_MODEL_OPEN) ? ModelMaxCopies(r.model) : 999; }

DWORD AnswerPrintRate(const Request& r) {
  // Comes before the model check, so the unit is answered even without an open model.
  if (r.index == DC_PRINTRATEUNIT) return 1;  // pages per minute
  if (!r.Has(CAPABILITY_MODEL_OPEN)) return kNone;
  WORD rate = 0;
  if (DddReadTableElement(r.model->model, DDD_TABLE_PRINT_RATE, sizeof rate, 0, &rate) != DDD_OK) return kNone;
  return rate;
}

DWORD AnswerFileDependencies(const Request& r) {
  if (r.output) *static_cast<WCHAR*>(r.output) = 0;  // an empty list
  return 0;
}

DWORD AnswerTrueType(const Request&) { return 6; }  // download and substitute device fonts
DWORD AnswerVersion(const Request& r) { return r.SettingOr(2, 1280); }
DWORD AnswerDriver(const Request& r) { return r.SettingOr(258, 4112); }
DWORD AnswerSize(const Request& r) { return r.SettingOr(4, 220); }
DWORD AnswerExtra(const Request& r) { return r.SettingOr(5, 1312); }
DWORD AnswerOrientation(const Request&) { return 90; }
// Before XP the index is reported as unsupported, not as a 0.
DWORD AnswerCollate(const Request&) { return IsXpOrLater() ? 1 : kNone; }

struct CapabilityRow {
  WORD index;
  Answer answer;
};
// The last row must stay last: the lookup stops at its null `answer`, so rows placed after it
// would not be found.
constexpr CapabilityRow kCapabilityTable[] = {
    {DC_PAPERNAMES, AnswerPapers},       {DC_PAPERSIZE, AnswerPapers},
    {DC_PAPERS, AnswerPapers},           {DC_BINS, AnswerBins},
    {DC_BINNAMES, AnswerBins},           {DC_ENUMRESOLUTIONS, AnswerResolutions},
    {DC_TRUETYPE, AnswerTrueType},       {DC_VERSION, AnswerVersion},
    {DC_DRIVER, AnswerDriver},           {DC_SIZE, AnswerSize},
    {DC_EXTRA, AnswerExtra},             {DC_FIELDS, AnswerFields},
    {DC_COPIES, AnswerCopies},           {DC_DUPLEX, AnswerDuplex},
    {DC_ORIENTATION, AnswerOrientation}, {DC_FILEDEPENDENCIES, AnswerFileDependencies},
    {DC_MINEXTENT, AnswerExtent},        {DC_MAXEXTENT, AnswerExtent},
    {DC_COLORDEVICE, AnswerColorDevice}, {DC_MEDIAREADY, AnswerMediaReady},
    {DC_PRINTRATE, AnswerPrintRate},     {DC_PRINTRATEPPM, AnswerPrintRate},
    {DC_PRINTRATEUNIT, AnswerPrintRate}, {DC_STAPLE, AnswerStaple},
    {DC_COLLATE, AnswerCollate},         {0, nullptr},
};

}  // namespace

DWORD CapabilityLookup(HANDLE printer, WORD index, LPVOID output, DWORD flags, PDEVMODEW settings,
                       LPVOID printerData, ModelHandle* model) {
  // The values are matched to Request's fields by position, so reordering the fields means
  // reordering this list.
  Request request{printer, index, output, flags, settings, printerData, model};
  for (const CapabilityRow* row = kCapabilityTable; row->answer; ++row)
    if (row->index == index) return row->answer(request);
  return kNone;
}
