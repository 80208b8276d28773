// The application escapes: identification and the capability table, the
// colour mode, duplex and N-up overrides with their save and restore, and
// the application data block.
#include "escapes.h"

#include <kemaro/drvcore/setting-values.h>

#include <cstring>

namespace {

// Answers the application escapes and applies what they ask for in two stages. EscIdentify
// switches the feature on or off and reports capability rows; the colour and duplex handlers first
// pass Offered, then record their requests in the Pdev's AppEscapeState without touching the
// settings. ApplyEscapeOverrides later saves the current values and writes the recorded ones, and
// RestoreOverriddenSettings puts the saved values back. The application data block takes its own
// path into the EscapeStore and needs no enabling.
constexpr LONG kFailed = -1;
constexpr DWORD kLevelLow = 0x2000000, kLevelHigh = 0x2010000;
constexpr WORD kJpegOff = 1333;
constexpr WORD kDuplex = 16, kFields = 6, kPagesPerSheet = 295, kNupOrder = 264, kNupOrientation = 294,
               kPosterBooklet = 321, kPosterGrid = 296, kColorSetting = 270;
constexpr DWORD kDmDuplex = 0x1000;
constexpr DWORD kIdentifyMagic = 0x51565045;  // "EPVQ"

// Override words in the state's order.
enum Override { kOvPages, kOvOrder, kOvOrientation, kOvPosterBooklet, kOvPosterGrid, kOvDuplex, kOvColorMode };

// Order matters where an id appears twice, because the lookup takes the first row whose minimum
// level is met. At level 0x2010000 id 0x1102 gets the row with flags 0x10; at 0x2000000 that row
// is skipped and the next one answers with flags 0.
constexpr AppEscapeRow kRows[] = {
    {0x1101, 0x1071, 0x2000000, 0x0F, 0xFF00, 0xFF00}, {0x1102, 0x1072, 0x2010000, 0x10, 0, 0},
    {0x1102, 0x1072, 0x2000000, 0, 0, 0},              {0x1103, 0x1073, 0x2010000, 0x1F, 0, 0},
    {0x1104, 0x1074, 0x2000000, 0x31F, 0x8B, 0},       {0x1105, 0x1075, 0x2000000, 0, 0, 0},
    {0x1106, 0x1077, 0x2000000, 0, 0, 0},              {0x1107, 0x1077, 0x2000000, 0, 0, 0},
};

DWORD ReadDword(const BYTE* in) {
  DWORD value = 0;
  // Copying avoids any alignment demand on the caller's buffer; the caller must already have
  // checked that four bytes are there.
  std::memcpy(&value, in, sizeof value);
  return value;
}

WORD ReadWord(const BYTE* in) {
  WORD value = 0;
  std::memcpy(&value, in, sizeof value);
  return value;
}

void WriteWord(BYTE* out, WORD value) { std::memcpy(out, &value, sizeof value); }

// The enabled and capability tests the override handlers share.
bool Offered(Pdev* pdev, WORD id) {
  // EscIdentify function 1 must have run first, and the id must also pass the capability lookup at
  // the current level.
  AppEscapeRow row{};
  return pdev->escapeState.enabled && AppEscapeLookup(pdev, id, &row) == 0;
}

LONG Setting(Pdev* pdev, WORD id) {
  // Every negative result collapses to -1, so callers can reject it with a plain range test.
  const LONGLONG value = GetPdevEffective(pdev, id);
  return value < 0 ? -1 : static_cast<LONG>(value);
}

// The settings the overrides replace, with the saved value each goes to.
struct Replaced {
  WORD setting;
  WORD type;
  int override;
  int saved;
};
// Each row pairs a setting with its slot in overrides and in savedValues. The two indexes agree
// here, and slot 6 is left for the colour setting, which Apply and Restore handle outside this
// table.
constexpr Replaced kReplaced[] = {
    {kDuplex, SETTING_TYPE_SHORT, kOvDuplex, 5},        {kPagesPerSheet, SETTING_TYPE_WORD, kOvPages, 0},
    {kNupOrder, SETTING_TYPE_WORD, kOvOrder, 1},        {kNupOrientation, SETTING_TYPE_WORD, kOvOrientation, 2},
    {kPosterBooklet, SETTING_TYPE_WORD, kOvPosterBooklet, 3}, {kPosterGrid, SETTING_TYPE_WORD, kOvPosterGrid, 4},
};

}  // namespace

// Returns 0 with the row filled in, or -1 when the id is not offered. A caller must not use the
// row after -1, since the colour model test comes after the row has been copied.
int AppEscapeLookup(Pdev* pdev, WORD id, AppEscapeRow* row) {
  if (!pdev) return -1;
  if (id == 0x1102 && GetPdevEffective(pdev, kJpegOff) == 1) return -1;
  const DWORD level = pdev->escapeState.level;
  if (level < kLevelLow || level > kLevelHigh) return -1;
  for (const AppEscapeRow& candidate : kRows) {
    if (candidate.id != id || level < candidate.minimumLevel) continue;
    *row = candidate;
    // Without a duplex unit two flag bits are withdrawn but the escape stays available: 0x31F
    // becomes 0x313.
    if (id == 0x1104 && !pdev->escapeState.duplexUnit) row->flags &= ~0xCu;
    if (id == 0x1103 && !pdev->escapeState.colorModel) return -1;
    return 0;
  }
  return -1;
}

LONG EscIdentify(Pdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out) {
  if (!pdev || !in) return kFailed;
  // The request is one 8-byte record: its own size as a DWORD, then the function word and the
  // argument word.
  if (inSize < 8 || ReadDword(in) != 8) return ESC_RESULT_BAD_SIZE;
  const WORD function = ReadWord(in + 4);
  const WORD argument = ReadWord(in + 6);
  switch (function) {
    case 1:
      pdev->escapeState.enabled = 1;
      return 1;
    case 2:
      pdev->escapeState.enabled = 0;
      return 1;
    case 3: {
      if (!out) return kFailed;
      // The caller's size word and the output both hold the 18 bytes.
      if (outSize != sizeof(AppEscapeAnswer) || ReadDword(out) != sizeof(AppEscapeAnswer))
        return ESC_RESULT_BAD_SIZE;
      AppEscapeRow row{};
      // The enabled flag is not consulted here, so a caller can ask about capabilities before
      // function 1.
      if (AppEscapeLookup(pdev, argument, &row) != 0) return ESC_RESULT_NOT_AVAILABLE;
      const AppEscapeAnswer answer{sizeof(AppEscapeAnswer), row.function, row.flags, row.a, row.b};
      std::memcpy(out, &answer, sizeof answer);
      return 1;
    }
    case 0x6585:
      if (!out || outSize < 4) return kFailed;
      std::memcpy(out, &kIdentifyMagic, sizeof kIdentifyMagic);
      return 1;
    default:
      return ESC_RESULT_UNKNOWN_FUNCTION;
  }
}

LONG EscColorModeOverride(Pdev* pdev, ULONG inSize, const BYTE* in) {
  if (!pdev || !in || inSize < 2) return kFailed;
  if (!Offered(pdev, 0x1103)) return 0;
  AppEscapeState& state = pdev->escapeState;
  const WORD code = ReadWord(in);
  if (code < 0x1201 || code > 0x1205) return ESC_RESULT_NOT_AVAILABLE;
  if (code <= 0x1202) {
    // Turning the override on or off is refused once the document has started; choosing a mode
    // with 0x1203 to 0x1205 has no such test but needs the override to be on.
    if (pdev->ddiFlags & DDI_DOCUMENT_STARTED) return ESC_RESULT_NOT_NOW;
    state.colorOverride = code == 0x1201 ? 1 : 0;
    if (code == 0x1201) state.overrides[kOvColorMode] = 0;
    return 1;
  }
  if (!state.colorOverride) return ESC_RESULT_NOT_NOW;
  // Indexed from 0x1203: that code gives mode 1, 0x1204 gives 2 and 0x1205 gives 0, the mode that
  // 0x1201 also starts with.
  static constexpr SHORT kModes[] = {1, 2, 0};
  state.overrides[kOvColorMode] = kModes[code - 0x1203];
  return 1;
}

LONG EscDuplexNupOverride(Pdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out) {
  if (!pdev || !in) return kFailed;
  if (!Offered(pdev, 0x1104)) return 0;
  if (inSize < 8 || ReadDword(in) != 8) return ESC_RESULT_BAD_SIZE;
  AppEscapeState& state = pdev->escapeState;
  const WORD function = ReadWord(in + 4);
  const WORD value = ReadWord(in + 6);
  switch (function) {
    case 0x1301: {
      if (!out || outSize < 2) return ESC_RESULT_BAD_SIZE;
      // Reports the effective setting, not an override still waiting to be applied. Duplex 2 is
      // answered as 0x1312, the same code that function 0x1302 accepts.
      const LONG duplex = Setting(pdev, kDuplex);
      if (duplex < 1 || duplex > 3) return kFailed;
      WriteWord(out, static_cast<WORD>(0x1310 + duplex));
      return 1;
    }
    case 0x1302:
      if (value == 0x1311) {
        state.overrides[kOvDuplex] = 1;
      } else if (value == 0x1312 || value == 0x1313) {
        if (!(static_cast<DWORD>(Setting(pdev, kFields)) & kDmDuplex)) return ESC_RESULT_NOT_NOW;
        state.overrides[kOvDuplex] = static_cast<SHORT>(value - 0x1310);
      } else if (value == 0x1314) {
        // -1 means no override: ApplyEscapeOverrides then leaves the setting as it is.
        state.overrides[kOvDuplex] = -1;
      } else {
        return ESC_RESULT_OUT_OF_RANGE;
      }
      return 1;
    case 0x1303: {
      if (!out || outSize < 2) return ESC_RESULT_BAD_SIZE;
      // With the poster booklet setting non-zero the pages per sheet are not read, and the answer
      // is 0.
      if (Setting(pdev, kPosterBooklet) != 0) {
        WriteWord(out, 0);
        return 1;
      }
      const LONG pages = Setting(pdev, kPagesPerSheet);
      if (pages != 1 && pages != 2 && pages != 4 && pages != 8 && pages != 16 && pages != 32) return kFailed;
      WriteWord(out, static_cast<WORD>(pages));
      return 1;
    }
    case 0x1304: {
      if (value == 0) {
        // Relies on the enum keeping the five layout words next to each other, from kOvPages to
        // kOvPosterGrid; the duplex and colour words stay untouched.
        for (int i = kOvPages; i <= kOvPosterGrid; ++i) state.overrides[i] = -1;
        return 1;
      }
      // The order is settled before anything is stored, so an unsupported count such as 3 leaves
      // the earlier overrides intact.
      SHORT order;
      switch (value) {
        case 1: order = 0; break;
        case 2: order = 1; break;
        case 4:
        case 8:
        case 16:
        case 32: order = 3; break;
        default: return ESC_RESULT_OUT_OF_RANGE;
      }
      state.overrides[kOvPages] = static_cast<SHORT>(value);
      state.overrides[kOvOrder] = order;
      state.overrides[kOvOrientation] = 1;
      state.overrides[kOvPosterGrid] = 0;
      state.overrides[kOvPosterBooklet] = -1;
      return 1;
    }
    default:
      return ESC_RESULT_NOT_AVAILABLE;
  }
}

LONG EscStoreAppData(Pdev* pdev, ULONG inSize, const BYTE* in) {
  if (!pdev || !in || inSize < 4) return kFailed;
  const DWORD length = ReadDword(in);
  if (length > 0xFFFC) return ESC_RESULT_BAD_SIZE;
  // The data must lie inside the input GDI handed over.
  if (static_cast<ULONGLONG>(length) + 4 > inSize) return ESC_RESULT_BAD_SIZE;
  EscapeStore* store = PdevEscapeStore(pdev, true);
  if (!store) return kFailed;
  // A length of 1 to 3 drops the block already held and still reports failure.
  if (length >= 1 && length <= 3) {
    if (store->appData) GlobalFree(store->appData);
    store->appData = nullptr;
    store->appDataLength = 0;
    return kFailed;
  }
  // A block of the same length is reused. Otherwise the length is zeroed before allocating, so a
  // failed allocation leaves an empty store rather than a length without data. Length 0 ends with
  // no block and succeeds.
  if (length != store->appDataLength || !store->appData) {
    if (store->appData) GlobalFree(store->appData);
    store->appDataLength = 0;
    store->appData = length ? static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, length)) : nullptr;
    if (length && !store->appData) return kFailed;
    store->appDataLength = length;
  }
  if (length) std::memcpy(store->appData, in + 4, length);
  return 1;
}

int ApplyEscapeOverrides(PDEVMODEW settings, LPVOID printerData, AppEscapeState* state) {
  if (!settings || !state) return -1;
  int result = 0;
  // Earlier overrides are undone first; otherwise their values would be saved as if they were the
  // document's own.
  if (state->saved) result = RestoreOverriddenSettings(settings, printerData, state);
  if (result != 0) return result;
  for (const Replaced& r : kReplaced) {
    // The stored values, not the effective ones: a switched-off setting
    // gets back what it held.
    state->savedValues[r.saved] = static_cast<WORD>(GetSettingAs(settings, printerData, r.setting, r.type));
    // An override of -1 skips the write, but the value has been saved all the same and Restore
    // will write it back.
    if (state->overrides[r.override] != -1 &&
        SetSettingAs(settings, printerData, r.setting, r.type, static_cast<int>(state->overrides[r.override])) != 0)
      result = -1;
  }
  state->savedValues[6] = static_cast<WORD>(GetSettingAs(settings, printerData, kColorSetting, SETTING_TYPE_WORD));
  // The colour setting is set to 0 whenever the override is on; the chosen mode stays in the
  // override word.
  if (state->colorOverride && SetSettingAs(settings, printerData, kColorSetting, SETTING_TYPE_WORD, 0) != 0)
    result = -1;
  // What was saved is put back at the end of the document, also after a
  // failed write.
  state->saved = 1;
  return result;
}

int RestoreOverriddenSettings(PDEVMODEW settings, LPVOID printerData, AppEscapeState* state) {
  if (!settings || !state) return -1;
  if (!state->saved) return 0;
  int result = 0;
  for (const Replaced& r : kReplaced) {
    // The saved words are unsigned, so a SHORT needs its sign back: 0xFFFF is restored as -1 for
    // duplex but as 65535 for a WORD setting.
    const int value = r.type == SETTING_TYPE_SHORT ? static_cast<SHORT>(state->savedValues[r.saved])
                                                    : state->savedValues[r.saved];
    if (SetSettingAs(settings, printerData, r.setting, r.type, value) != 0) result = -1;
  }
  if (SetSettingAs(settings, printerData, kColorSetting, SETTING_TYPE_WORD, static_cast<int>(state->savedValues[6])) != 0)
    result = -1;
  // Cleared even after a failed write, so a second call does nothing and returns 0.
  state->saved = 0;
  return result;
}
