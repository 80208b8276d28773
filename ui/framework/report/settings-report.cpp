// The settings check of the user interface: conflict resolution by the core,
// the test of the user-definable paper sizes against their margins with the
// repair of those that fail, the size-rule summary, and the report texts.
#include "kemaro/ui/settings-report.h"

#include <cstring>
#include <string>
#include <vector>

#include "exports/exports-internal.h"
#include "kemaro/drvcore/conflict-checker.h"
#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/positional-format.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

constexpr WORD kSettingOrientation = 7;
// 1 stands for the margins stored per user, any other value for the printer's margin table.
constexpr WORD kSettingMarginMode = 463;
constexpr UINT kStringUnit = 460;
constexpr UINT kStringLine = 706;
constexpr UINT kStringMarginsSet = 729;
constexpr UINT kStringTimes = 736;
constexpr int kLineChars = 512;
constexpr int kShortChars = 128;

// The answers of the paper-margin tests and the walk.
constexpr LONG kFits = 1;
// -1 leads VerifySettings to the repair, while 0 makes the whole check fail.
constexpr LONG kTooSmall = -1;
constexpr LONG kCannotRun = 0;

// What the margin tests need: the stores and the settings.
struct MarginStores {
  HANDLE printer = nullptr;
  const ConflictContext* context = nullptr;
  LPWSTR machinePath = nullptr;  // string 0 of model table 30
  PaperMarginTable* table = nullptr;

  // Frees on every early return of the callers. A copy of this struct would free the same memory
  // twice.
  ~MarginStores() {
    if (table) FreeMarginTable(table);
    FreeIfSet(machinePath);
  }
};

struct UserPaper {
  WORD code;
  WCHAR name[kShortChars];
};

struct Walk {
  UserPaper papers[VERIFY_MAX_USER_PAPERS] = {};
  LONG count = 0;
  WORD failing[VERIFY_MAX_USER_PAPERS] = {};  // paper codes, 0 = empty slot
};

// A text value's slot holds a pointer, not a number, so text is refused. `value` is left alone on
// failure.
bool ReadNumber(const ConflictContext* context, WORD id, LONG* value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, context->settings, context->printerData, &type, &length, &slot) != DEVICE_DATA_OK)
    return false;
  if (type == SETTING_TYPE_TEXT || type == SETTING_TYPE_LOGFONT) return false;
  *value = ReadTypedInt(type, &slot);
  return true;
}

// Leaves an empty string on failure and for a null text, which counts as read. Longer text is cut
// to chars - 1.
bool ReadText(const ConflictContext* context, WORD id, LPWSTR out, int chars) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  out[0] = 0;
  if (DeviceDataGetValue(id, context->settings, context->printerData, &type, &length, &slot) != DEVICE_DATA_OK ||
      type != SETTING_TYPE_TEXT)
    return false;
  if (auto* text = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(slot))) lstrcpynW(out, text, chars);
  return true;
}

int MarginOrder(LONG orientation) { return orientation == 2 ? MARGIN_ORDER_2 : MARGIN_ORDER_1; }

// Sum of the two margins along an axis (0 width, 1 height): with
// orientation 1 margins 0 and 2 lie along the width, 1 and 3 along the
// height; any other orientation swaps the pairs.
LONG MarginsAlong(const LONG set[4], LONG axis, LONG orientation) {
  // With {40, 50, 60, 70} and orientation 1, the width gets 40 + 60 = 100 and the height 50 + 70 =
  // 120. Orientation 2 swaps the two sums.
  const bool widthPair = (axis == 0) == (orientation == 1);
  return widthPair ? set[0] + set[2] : set[1] + set[3];
}

// The axis a margin of the set lies along.
LONG AxisOfMargin(LONG index, LONG orientation) {
  // Must agree with the pairs of MarginsAlong. Index 3 gives axis 1 (height) with orientation 1
  // and axis 0 with orientation 2.
  const bool evenIndex = index % 2 == 0;
  return evenIndex == (orientation == 1) ? 0 : 1;
}

// The stored margins of a paper as a margin set.
bool StoredMarginSet(const MarginStores& stores, WORD code, BOOL perUser, LONG orientation, LONG set[4]) {
  LONG m[4] = {};
  if (LookupPaperMargins(stores.printer, code, m, stores.machinePath, stores.table, perUser,
                         MarginOrder(orientation)) != MARGIN_OK)
    return false;
  // The lookup's order differs from that of a set: {10, 20, 30, 40} becomes {40, 10, 30, 20}.
  // MarginsAlong then adds the lookup's values 2 and 3 as one pair, 0 and 1 as the other.
  const LONG reordered[4] = {m[3], m[0], m[2], m[1]};
  std::memcpy(set, reordered, sizeof reordered);
  return true;
}

// One paper, one axis, the margins from the stores.
LONG TestStoredMargins(const MarginStores& stores, WORD code, BOOL perUser, LONG axis, LONG length) {
  LONG orientation = 0;
  if (!ReadNumber(stores.context, kSettingOrientation, &orientation)) return kCannotRun;
  LONG set[4];
  if (!StoredMarginSet(stores, code, perUser, orientation, set)) return kCannotRun;
  // Margins equal to the length leave nothing to print on and count as too small: a sum of 100
  // fails on a length of 100, 99 fits.
  return MarginsAlong(set, axis, orientation) < length ? kFits : kTooSmall;
}

bool OpenStores(MarginStores* stores, HANDLE printer, ModelHandle* model, const ConflictContext* context) {
  stores->printer = printer;
  stores->context = context;
  // A missing path is tolerated and stays null; only the margin table is required. What was opened
  // before a failure is freed by the destructor of MarginStores.
  if (DddReadRegistryPath(model->model, MODEL_REGISTRY_MACHINE_KEY, &stores->machinePath) != DDD_OK)
    stores->machinePath = nullptr;
  stores->table = ReadMarginTable(printer);
  return stores->table != nullptr;
}

// The user-definable papers of the model: its paper records whose two size
// pairs differ, in record order, at most 20.
bool CollectUserPapers(ModelHandle* model, Walk* walk) {
  // Record numbers start at 1 and run until DDD_NOT_FOUND; any other bad status fails the whole
  // collection.
  for (WORD r = 1; walk->count < VERIFY_MAX_USER_PAPERS; ++r) {
    DddRecord* record = nullptr;
    const WORD status = DddReadRecord(FALSE, model->model, model->partner, DDD_KIND_PAPER, r, &record);
    if (status == DDD_NOT_FOUND) break;
    if (status != DDD_OK || !record) return false;
    const auto* paper = static_cast<const DddPaperRecord*>(record);
    if (paper->a1.x != paper->a2.x || paper->a1.y != paper->a2.y) {
      UserPaper& entry = walk->papers[walk->count++];
      entry.code = paper->key;
      if (paper->name) lstrcpynW(entry.name, paper->name, kShortChars);
    }
    DddFreeRecord(record, -1);
  }
  return true;
}

// Every user paper on its width, then its height: 1 all fit; -1 or 0 the
// last test that failed or could not run (which ends that paper's tests).
LONG WalkPaperMargins(const MarginStores& stores, Walk* walk, BOOL perUser) {
  LONG answer = kFits;
  for (LONG i = 0; i < walk->count; ++i) {
    const WORD code = walk->papers[i].code;
    SHORT width = 0, length = 0;
    if (!ConflictPaperSize(stores.context, code, &width, &length)) {
      answer = kCannotRun;
      continue;
    }
    for (LONG axis = 0; axis < 2; ++axis) {
      const LONG result = TestStoredMargins(stores, code, perUser, axis, axis == 0 ? width : length);
      if (result == kFits) continue;
      // A later result replaces an earlier one: paper 0 too small and then paper 1 unable to run
      // gives 0, the other way round -1.
      answer = result;
      if (result == kCannotRun) break;
      walk->failing[i] = code;
    }
  }
  return answer;
}

std::u16string Decimal(LONG value) {
  std::u16string text;
  for (char c : std::to_string(value)) text += static_cast<char16_t>(c);
  return text;
}

LPWSTR AllocText(size_t chars) { return static_cast<LPWSTR>(GlobalAlloc(GPTR, chars * sizeof(WCHAR))); }

std::u16string LoadText(HMODULE resources, UINT id) {
  WCHAR text[kLineChars] = {};
  if (resources) LoadStringW(resources, id, text, kLineChars);
  return text;
}

// The lines of the failing papers; false when a setting or text cannot be
// read or made.
bool FailingPaperLines(HMODULE resources, const ConflictContext* context, const Walk& walk, std::u16string* lines) {
  LONG defaults[4] = {};
  if (GetDefaultMarginsOrdered(defaults, MARGIN_ORDER_1) != MARGIN_OK) return false;
  LPWSTR number = nullptr;
  if (!FormatSettingNumber(&number, 1, FALSE, SETTING_TYPE_LONG, &defaults[3])) return false;
  const std::u16string unit = LoadText(resources, kStringUnit);
  const std::u16string marginText = std::u16string(number) + u" " + unit;
  FreeIfSet(number);
  const std::u16string times = LoadText(resources, kStringTimes);
  const std::u16string marginsSet = LoadText(resources, kStringMarginsSet);
  const std::u16string line = LoadText(resources, kStringLine);
  // Only the line pattern is required; the other texts may be empty and then just leave a gap.
  if (line.empty()) return false;

  for (LONG i = 0; i < walk.count; ++i) {
    const WORD code = walk.failing[i];
    if (!code) continue;
    WCHAR name[kShortChars] = {};
    // Sizes are in tenths of a millimetre, and the division below drops the rest: 2105 by 2974
    // shows as 210 and 297.
    LONG width = 0, length = 0;
    const WORD slot = UserPaperSlot(code);
    // A paper with a user slot takes its name and size from the settings under check; others take
    // the name kept in the walk and the size from ConflictPaperSize.
    if (slot < VERIFY_MAX_USER_PAPERS) {
      if (!ReadText(context, USER_PAPER_NAME_SETTING(slot), name, kShortChars) ||
          !ReadNumber(context, USER_PAPER_WIDTH_SETTING(slot), &width) ||
          !ReadNumber(context, USER_PAPER_LENGTH_SETTING(slot), &length))
        return false;
    } else {
      SHORT w = 0, l = 0;
      if (!ConflictPaperSize(context, code, &w, &l)) return false;
      lstrcpynW(name, walk.papers[i].name, kShortChars);
      width = w;
      length = l;
    }
    // "name (width x height unit) text", whole millimetres.
    const std::u16string paperText = std::u16string(name) + u" (" + Decimal(width / 10) + times +
                                     Decimal(length / 10) + unit + u") " + marginsSet;
    WCHAR formatted[kLineChars] = {};
    FormatPositional(formatted, kLineChars, line.c_str(), paperText.c_str(), marginText.c_str());
    *lines += formatted;
  }
  return true;
}

// Text 0 takes the lines: appended to a text it already holds, otherwise
// formatted by the message (or the lines alone for -3).
bool AddLinesToReport(HMODULE resources, SettingsReport* report, LONG messageId, const std::u16string& lines) {
  if (lines.empty()) return true;
  LPWSTR& first = report->texts[0];
  if (first) {
    const size_t had = lstrlenW(first);
    // One more for the terminator, which is copied along with the lines. The old text is freed
    // only after the new one is complete, so a failure leaves it in place.
    LPWSTR joined = AllocText(had + lines.size() + 1);
    if (!joined) return false;
    std::memcpy(joined, first, had * sizeof(WCHAR));
    std::memcpy(joined + had, lines.c_str(), (lines.size() + 1) * sizeof(WCHAR));
    GlobalFree(first);
    first = joined;
    return true;
  }
  if (messageId == VERIFY_MESSAGE_PLAIN) {
    first = AllocText(lines.size() + 1);
    if (!first) return false;
    std::memcpy(first, lines.c_str(), (lines.size() + 1) * sizeof(WCHAR));
    return true;
  }
  // The lines are the message's single argument; the 1024 extra characters leave room for the
  // message's own words.
  const ULONG_PTR args[1] = {reinterpret_cast<ULONG_PTR>(lines.c_str())};
  return FormatResourceText(resources, &first, static_cast<int>(lines.size()) + 1024, static_cast<UINT>(messageId),
                            args, 1) != FALSE;
}

// The margin mode of a repair from a window: 1 when the host of the window
// is one the library knows.
LONG HostMarginMode(HWND window) {
  UiSession* ui = GetUiSession(window);
  const WORD sheetMode = ui ? ui->sheetMode : 0;
  return DetectHostDialog(window, ui ? ui->printerName : nullptr, sheetMode) != HOST_UNRECOGNISED ? 1 : 0;
}

// The failing papers get the default margins in the margin mode's store,
// and setting 463 takes the mode.
bool RepairMargins(const MarginStores& stores, const Walk& walk, LONG mode) {
  LONG orientation = 0;
  if (!ReadNumber(stores.context, kSettingOrientation, &orientation)) return false;
  // The defaults must be read and written in the same order, the one StoredMarginSet uses for this
  // orientation.
  const int order = MarginOrder(orientation);
  LONG defaults[4] = {};
  if (GetDefaultMarginsOrdered(defaults, order) != MARGIN_OK) return false;
  bool changedTable = false;
  for (LONG i = 0; i < walk.count; ++i) {
    const WORD code = walk.failing[i];
    if (!code) continue;
    // User margins are written paper by paper; table entries change in memory and are saved once
    // after the loop.
    if (mode == 1) {
      if (WriteUserMargins(stores.printer, stores.machinePath, code, defaults, order) != MARGIN_OK) return false;
    } else {
      if (SetMarginTableEntry(stores.printer, code, defaults, stores.table, order) != MARGIN_OK) return false;
      changedTable = true;
    }
  }
  if (changedTable && SaveMarginTable(stores.printer, stores.table) != MARGIN_OK) return false;
  const BYTE value = static_cast<BYTE>(mode);
  SETTING_VALUE slot = 0;
  if (!StoreTypedValue(SETTING_TYPE_BYTE, &slot, &value)) return false;
  // Writes to the context's settings, which in VerifySettings are the working copy. The margin
  // stores, by contrast, are changed at once.
  return SetSettingValue(kSettingMarginMode, stores.context->settings, stores.context->printerData, -1,
                         SETTING_TYPE_BYTE, &slot) != FALSE;
}

void FreeReportTexts(SettingsReport* report) {
  if (!report) return;
  for (LPWSTR& text : report->texts) {
    FreeIfSet(text);
    text = nullptr;
  }
  GlobalFree(report);
}

}  // namespace

// Runs up to three stages on copies: conflict resolution, margin repair, size rules. TRUE with a
// null report means there is nothing to tell; a non-null report must go to FreeVerifyReport. On
// FALSE the caller's buffers are unchanged.
BOOL VerifySettings(HMODULE resources, HANDLE printer, ModelHandle* model, LPBYTE settings, LPBYTE printerData,
                    BOOL start, DWORD checkFlags, BOOL repair, LONG messageId, const DWORD unitFlags[2],
                    HWND window, SettingsReport** report) {
  if (!report) return FALSE;
  *report = nullptr;
  if (!model || !settings || !printerData) return FALSE;
  if (!resources) resources = GetResourceModule();

  // The check works on a copy; the caller's buffers take the result only
  // when the whole check succeeded.
  std::vector<BYTE> work(settings, settings + FULL_SETTINGS_BUFFER_BYTES);
  // Both caller buffers are read and later written at these full sizes, so they must be at least
  // that long.
  std::vector<BYTE> data(printerData, printerData + PRINTER_DATA_BLOCK_BYTES);
  // Points into the two vectors, so neither may be resized from here on.
  ConflictContext context{model->model, model->partner, reinterpret_cast<PDEVMODEW>(work.data()), data.data()};
  DWORD noUnits[2] = {0, 0};
  if (!unitFlags) unitFlags = noUnits;

  auto* texts = static_cast<SettingsReport*>(GlobalAlloc(GPTR, sizeof(SettingsReport)));
  if (!texts) return FALSE;
  auto fail = [&] {
    FreeReportTexts(texts);
    return FALSE;
  };

  if (checkFlags & VERIFY_CONFLICTS) {
    LPWSTR text = nullptr;
    const WORD resolved = CheckAndResolve(start, resources, printer, &context, messageId, unitFlags, &text);
    if (resolved == RESOLVE_FAILED) {
      FreeIfSet(text);
      return fail();
    }
    // The report takes over the text only for RESOLVE_DONE; otherwise it is freed here.
    if (resolved == RESOLVE_DONE) texts->texts[0] = text;
    else FreeIfSet(text);
  }

  LONG storedMode = 0;
  // Read after the conflict stage, so it sees whatever that stage left in the copy.
  if (!ReadNumber(&context, kSettingMarginMode, &storedMode)) return fail();
  // With a window the host dialog decides the mode; without one the stored setting does, and then
  // only stored mode 1 is repaired.
  const LONG repairMode = window ? HostMarginMode(window) : storedMode;
  const bool repairs = repair && (window || storedMode == 1);

  if ((checkFlags & VERIFY_CONFLICTS) && repairs) {
    MarginStores stores;
    if (!OpenStores(&stores, printer, model, &context)) return fail();
    Walk walk;
    if (!CollectUserPapers(model, &walk)) return fail();
    // Tests the store that the stored mode names, while the repair writes to that of `repairMode`.
    // With stored mode 0 and a known host, table margins are tested, user margins are written and
    // setting 463 becomes 1.
    const LONG walked = WalkPaperMargins(stores, &walk, storedMode == 1);
    if (walked == kCannotRun) return fail();
    if (walked == kTooSmall) {
      if (!RepairMargins(stores, walk, repairMode)) return fail();
      std::u16string lines;
      if (!FailingPaperLines(resources, &context, walk, &lines)) return fail();
      if (!AddLinesToReport(resources, texts, messageId, lines)) return fail();
    }
  }

  if (checkFlags & VERIFY_SIZE_RULES) {
    LPWSTR text = nullptr;
    const WORD summary = ConflictSummary(resources, model, &context, unitFlags, &text);
    if (summary == RESOLVE_FAILED) {
      FreeIfSet(text);
      return fail();
    }
    // The summary goes into the second text only when the first is taken, so a single text always
    // sits at index 0.
    if (summary == RESOLVE_ASK && text) (texts->texts[0] ? texts->texts[1] : texts->texts[0]) = text;
    else FreeIfSet(text);
  }

  // The only place the caller's buffers change.
  std::memcpy(settings, work.data(), work.size());
  std::memcpy(printerData, data.data(), data.size());
  if (!texts->texts[0] && !texts->texts[1]) {
    GlobalFree(texts);
    return TRUE;
  }
  *report = texts;
  return TRUE;
}

// Status 1 means an index outside 0 and 1; null with status 0 means there is no such text. The
// pointer belongs to the report and ends with FreeVerifyReport.
LPCWSTR GetVerifyReportText(const SettingsReport* report, LONG index, LONG* status) {
  LONG ignored = 0;
  if (!status) status = &ignored;
  if (index < 0 || index > 1) {
    *status = 1;
    return nullptr;
  }
  *status = 0;
  return report ? report->texts[index] : nullptr;
}

// Also clears the caller's pointer, so a second call finds nothing to free.
void FreeVerifyReport(SettingsReport** report) {
  if (!report) return;
  FreeReportTexts(*report);
  *report = nullptr;
}

// With source 0, `value` is a margin tried at position `index` (0 to 3) against the paper's size.
// With source 1 it is a paper dimension tried against the stored margins, and `index` is the axis:
// 0 width, 1 height. Answers 1, -1 or 0 as the walk does.
LONG CheckPaperDimensionAgainstMargins(CallbackContext* context, const MarginSet* margins, WORD paperCode,
                                       LONG index, LONG value, SHORT source) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return kCannotRun;
  UiSession* ui = GetUiSession(CtxGetWindow(context));
  ModelHandle* model = ui ? ui->model : CtxGetModelHandle(context);
  if (!model) return kCannotRun;
  ConflictContext conflict{model->model, model->partner, reinterpret_cast<PDEVMODEW>(settings), printerData};
  LONG mode = 0, orientation = 0;
  if (!ReadNumber(&conflict, kSettingMarginMode, &mode) || !ReadNumber(&conflict, kSettingOrientation, &orientation))
    return kCannotRun;

  if (source == 0) {
    if (!margins || index < 0 || index > 3) return kCannotRun;
    LONG set[4];
    std::memcpy(set, margins->margins, sizeof set);
    // Replaces one margin in a local copy. With orientation 1, four margins of 50 and a width of
    // 2000, trying 1949 at index 0 gives 1999 and fits; 1950 gives 2000 and does not.
    set[index] = value;
    SHORT width = 0, length = 0;
    if (!ConflictPaperSize(&conflict, paperCode, &width, &length)) return kCannotRun;
    const LONG axis = AxisOfMargin(index, orientation);
    return MarginsAlong(set, axis, orientation) < (axis == 0 ? width : length) ? kFits : kTooSmall;
  }
  if (source != 1 || index < 0 || index > 1) return kCannotRun;
  MarginStores stores;
  if (!OpenStores(&stores, ui ? ui->printer : nullptr, model, &conflict)) return kCannotRun;
  return TestStoredMargins(stores, paperCode, mode == 1, index, value);
}
