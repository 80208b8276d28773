// The user paper sizes dialog (dialog 24): the twenty user paper slots of
// the printer, each a spooler user form of a fixed name with its width and
// height, and a display name. OK registers the sizes as the spooler's forms
// and stores sizes and names in the printer data (settings 5889 + i,
// 5909 + i, 5929 + i) and in the working settings of the sheet.
#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/spooler.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device-dialog-frame.h"
#include "device-dialogs.h"
#include "kemaro/drvcore/admin-check.h"
#include "kemaro/drvcore/ddd-file.h"
#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/spooler-info.h"
#include "kemaro/drvcore/unit-conversion.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/generic-items.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/settings-report.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

using namespace device_dialogs;

// Resource string numbers used by the message boxes and labels. kCaption titles the warnings, and
// a name and access pair goes into LoadControlLabel together with kLabelSuffix and the formatted
// range.
constexpr LONG kCaption = 265;
constexpr LONG kWidthName = 372, kHeightName = 373;
constexpr LONG kWidthAccess = 9214, kHeightAccess = 9213;
constexpr LONG kLabelSuffix = 466;
constexpr LONG kRangeWarning = 700;
constexpr LONG kHeightBelowWidth = 377, kWidthAboveHeight = 379, kNotLargerThanMargins = 728;
// Formats for the size column of a list row; both take the width text first and the height text
// second.
constexpr LONG kSizeMm = 9254, kSizeInch = 9255;
constexpr LONG kNotStored = 9266;
// lstrcpynW and GetDlgItemTextW both count the terminator in the size they are given, so this
// constant is passed to them as it is.
constexpr int kNameChars = 33;  // 32 and the terminator
// The typing limit of the two length edits. The buffers that read them are kEditChars + 2 long,
// which leaves room for the terminator.
constexpr int kEditChars = 20;
constexpr int kTextChars = 256;

// Results of a validation.
constexpr LONG kValid = 1, kOutOfRange = -1, kHeightSmaller = -2, kWidthLarger = -3, kMarginMisfit = -4;

// One user paper slot. Its position in UserPaperState::entries is also its slot number, from which
// the setting ids are derived when it is stored, so entries must not be reordered or left out.
struct UserPaperEntry {
  WCHAR formName[USER_DEFINED_NAME_CHARS];
  WORD paperCode;
  // Kept in this unit whatever the dialog displays, so switching between millimetres and inches
  // does not change a stored size. A WORD holds at most 65535, which is 6553.5 mm.
  WORD width, height;  // tenths of a millimetre
  // An empty string means that the paper has no name; the check box is derived from that and there
  // is no separate flag.
  WCHAR name[kNameChars];
};

// The dialog's state, kept in the UI session while the dialog is open.
struct UserPaperState {
  // Filled once by BuildUserPaperList and not resized afterwards, so the pointers that
  // SelectedEntry hands out stay valid while the state lives.
  std::vector<UserPaperEntry> entries;
  // Taken from the model and shared by the slots. They stay 0 when the model has no custom-size
  // paper.
  LONG minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;  // tenths of a millimetre
  // Last position reported by each up-down, width first. The spin handler compares the new
  // position with it to find the direction of a step.
  LONG lastPosition[2] = {0, 0};  // up-downs 1029 and 1030
  // Set before a warning is shown, because the message box and the SetFocus after it can raise
  // EN_KILLFOCUS again and would start a second validation and a second warning.
  bool skip = false;              // the next focus-loss validation is skipped
  WORD unit = DISPLAYED_UNIT_MM;
  bool canWriteMachine = false;   // sizes may change
  bool admin = false;             // names may change
  bool showing = false;           // the dialog itself is setting the name edit's text
};

// Returns null before the list is built and after it is freed. The handlers test for that, since
// control messages can still arrive while the dialog is closing.
UserPaperState* StateOf(HWND window) {
  UiSession* ui = GetUiSession(window);
  return ui ? static_cast<UserPaperState*>(ui->userPaperSizes) : nullptr;
}

// The session holds the state as an untyped pointer, so the cast back to UserPaperState is needed
// for the destructor to run. Clearing the pointer makes a later call return without deleting
// twice.
void FreeUserPaperList(HWND window) {
  UiSession* ui = GetUiSession(window);
  if (!ui || !ui->userPaperSizes) return;
  delete static_cast<UserPaperState*>(ui->userPaperSizes);
  ui->userPaperSizes = nullptr;
}

LONG SelectedRow(HWND window) {
  const LRESULT row = SendDlgItemMessageW(window, USER_PAPER_ID_LIST, LB_GETCURSEL, 0, 0);
  // Without a selection the first row counts as selected, so the edits still belong to a slot as
  // long as the list has entries.
  return row == LB_ERR ? 0 : LONG(row);
}

// Uses the list box row directly as an index into entries. This holds only while the list box
// keeps the order in which FillUserPaperList adds the rows. Returns null without a state, with an
// empty list or for a row past the end.
UserPaperEntry* SelectedEntry(HWND window, UserPaperState* state) {
  if (!state || state->entries.empty()) return nullptr;
  const LONG row = SelectedRow(window);
  return row >= 0 && size_t(row) < state->entries.size() ? &state->entries[size_t(row)] : nullptr;
}

bool UnitFlags(HWND window, DWORD flags[2]) {
  // Cleared first, so a caller that ignores the result gets zeros if nothing is filled in, which
  // ListLength reads as millimetres. A non-zero flags[0] selects inches and a non-zero flags[1]
  // one decimal instead of two.
  flags[0] = flags[1] = 0;
  return GetUnitModeFlags(GetUiSession(window), flags) != FALSE;
}

// ---- the list -----------------------------------------------------------------------------

// The model's custom-size papers give the slots' paper codes (in order) and
// the size limits (the last one wins); the spooler's forms the sizes, the
// working settings the names.
UserPaperState* BuildUserPaperList(HWND window, UiSession* ui) {
  auto* state = new (std::nothrow) UserPaperState;
  if (!state) return nullptr;
  std::vector<WORD> codes;
  if (ui->model && ui->model->model) {
    // Reads the paper records by number from 1 until one cannot be read; that is the only end of
    // the loop.
    for (WORD n = 1;; ++n) {
      DddRecord* record = nullptr;
      if (DddReadRecord(FALSE, ui->model->model, ui->model->partner, DDD_KIND_PAPER, n, &record) != DDD_OK ||
          !record)
        break;
      const auto* paper = static_cast<const DddPaperRecord*>(record);
      // A paper counts as custom-size when its two corner values differ in both directions: a1
      // holds the smallest size and a2 the largest. A paper with an equal width or height in both
      // is passed over.
      if (paper->a1.x != paper->a2.x && paper->a1.y != paper->a2.y) {
        codes.push_back(paper->key);
        state->minWidth = paper->a1.x;
        state->minHeight = paper->a1.y;
        state->maxWidth = paper->a2.x;
        state->maxHeight = paper->a2.y;
      }
      // The key and the limits have been copied by now, so nothing refers to the record after its
      // release.
      ModelReleaseRecord(record);
    }
  }
  LPBYTE settings = nullptr, printerData = nullptr;
  GetWindowSettingsBuffers(window, &settings, &printerData);
  for (WORD slot = 0; slot < USER_PAPER_SLOTS; ++slot) {
    UserPaperEntry entry{};
    // Ending the loop, rather than skipping the slot, keeps the index in entries equal to the slot
    // number.
    if (!MakeUserDefinedName(slot, entry.formName)) break;
    // Slots beyond the model's custom-size papers get code 0 but are still listed.
    entry.paperCode = slot < codes.size() ? codes[slot] : 0;
    // A4, 210.0 by 297.0 mm. It stays in place when the spooler has no form of this name or its
    // data cannot be read.
    entry.width = 2100;
    entry.height = 2970;
    DWORD needed = 0;
    // The first call passes no buffer and is expected to fail; it just reports the size needed for
    // the structure and the strings behind it. The second call fetches the form into a buffer of
    // that size.
    GetFormW(ui->printer, entry.formName, 1, nullptr, 0, &needed);
    // A size below the structure means that no form was reported, and the upper bound keeps an
    // implausible value from being allocated.
    if (needed >= sizeof(FORM_INFO_1W) && needed < 4096) {
      std::vector<BYTE> buffer(needed);
      if (GetFormW(ui->printer, entry.formName, 1, buffer.data(), needed, &needed)) {
        const auto* form = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
        // The spooler measures forms in thousandths of a millimetre: 210000 / 100 gives 2100,
        // which is 210.0 mm. RegisterUserPaperForms multiplies by 100 on the way back.
        entry.width = WORD(form->Size.cx / 100);
        entry.height = WORD(form->Size.cy / 100);
      }
    }
    auto name = settings ? reinterpret_cast<LPCWSTR>(GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData,
                                                                   WORD(USER_PAPER_NAME_SETTING(slot)),
                                                                   SETTING_TYPE_TEXT))
                         : nullptr;
    // Without working settings this ends the loop at slot 0 and leaves the list empty. A name
    // missing further on cuts the list there, again keeping index and slot equal.
    if (!name) break;
    lstrcpynW(entry.name, name, kNameChars);
    state->entries.push_back(entry);
  }
  state->unit = GetMeasurementSystem(ui) == 1 ? DISPLAYED_UNIT_INCH : DISPLAYED_UNIT_MM;
  // The two rights are asked for once and kept: this one governs the sizes and the forms, admin
  // the names. A user may have one without the other.
  state->canWriteMachine = CanWriteLocalMachine() != FALSE;
  state->admin = IsUserAdmin() != FALSE;
  return state;
}

// Formats in plain char and widens character by character, which is enough because the formats and
// the digits are ASCII. The flag two says whether the format takes b as well.
std::u16string Printf(const char* format, DWORD a, DWORD b = 0, bool two = false) {
  char text[32];
  if (two) {
    std::snprintf(text, sizeof text, format, unsigned(a), unsigned(b));
  } else {
    std::snprintf(text, sizeof text, format, unsigned(a));
  }
  return std::u16string(text, text + std::strlen(text));
}

// One length of a list row: whole millimetres, or inches with one or two
// decimals by the session's unit flags.
std::u16string ListLength(WORD value, const DWORD flags[2]) {
  // Whole millimetres are cut off, not rounded: 2159 tenths are listed as 215.
  if (!flags[0]) return Printf("%3u", value / 10u);
  DWORD whole = 0, fraction = 0;
  SplitDecimal(flags[1], DWORD(TenthMmToHundredthInch(value)), &whole, &fraction);
  // The two-decimal format pads the fraction with a zero, so 8 and 5 hundredths read 8.05 and not
  // 8.5.
  return Printf(flags[1] ? "%2u.%u" : "%2u.%02u", whole, fraction, true);
}

// Builds one row as form name, size and display name, separated by tabs that meet the tab stops
// set in FillUserPaperList. The unit comes from the session's flags and not from state->unit, so
// the radio buttons change the edits and ranges but not the list.
std::u16string RowText(HWND window, const UserPaperEntry& entry) {
  DWORD flags[2];
  UnitFlags(window, flags);
  const std::u16string width = ListLength(entry.width, flags), height = ListLength(entry.height, flags);
  LPWSTR size = nullptr;
  std::u16string sizeText;
  if (LoadFormattedString(window, &size, kTextChars, flags[0] ? kSizeInch : kSizeMm, width.c_str(), height.c_str()) &&
      size)
    sizeText = size;
  // LoadFormattedString hands over a string that has to be released here. If it fails, the size
  // column stays empty, but both tabs are still written and the name keeps its column.
  FreeIfSet(size);
  return std::u16string(entry.formName) + u"\t" + sizeText + u"\t" + entry.name;
}

// Refills the list, keeping its top row and the selection.
void FillUserPaperList(HWND window, UserPaperState* state, LONG select) {
  HWND list = GetDlgItem(window, USER_PAPER_ID_LIST);
  if (!list) return;
  // Read before the reset, which would lose it. Callers that keep the selection pass
  // SelectedRow(window), which is likewise evaluated before the list is emptied.
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  INT stops[2] = {70, 120};
  SendMessageW(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
  // Drawing is switched off while the rows are replaced to avoid flicker, and the list is
  // invalidated at the end because nothing was painted in between.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const UserPaperEntry& entry : state->entries) {
    const std::u16string row = RowText(window, entry);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
  }
  if (top != LB_ERR) SendMessageW(list, LB_SETTOPINDEX, top, 0);
  // Selecting by message sends no LBN_SELCHANGE, so UserPaperListItemHandler does not run. A
  // caller that moves to another slot has to show its size and name itself.
  SendMessageW(list, LB_SETCURSEL, select, 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// ---- lengths in the dialog's unit -------------------------------------------------------

struct Limits {
  // In the unit the edits show: tenths of a millimetre, or hundredths of an inch.
  LONG minWidth, maxWidth, minHeight, maxHeight;
};


Limits GetUserPaperLimits(HWND window, const UserPaperState* state) {
  Limits limits{state->minWidth, state->maxWidth, state->minHeight, state->maxHeight};
  if (state->unit != DISPLAYED_UNIT_INCH) return limits;
  DWORD flags[2];
  UnitFlags(window, flags);
  auto convert = [&](LONG v) {
    v = TenthMmToHundredthInch(v);
    // With one decimal in use the limit is rounded to a full tenth of an inch: 854 becomes 859 /
    // 10 * 10 = 850, and 855 becomes 860 / 10 * 10 = 860.
    return flags[1] ? (v + 5) / 10 * 10 : v;
  };
  return {convert(limits.minWidth), convert(limits.maxWidth), convert(limits.minHeight), convert(limits.maxHeight)};
}

// A slot's length as the edit shows it: in inches clamped to the limits.
LONG ShownLength(HWND window, const UserPaperState* state, LONG tenthMm, bool width) {
  if (state->unit != DISPLAYED_UNIT_INCH) return tenthMm;
  const Limits limits = GetUserPaperLimits(window, state);
  const LONG low = width ? limits.minWidth : limits.minHeight, high = width ? limits.maxWidth : limits.maxHeight;
  // Converting and rounding can move a length at the edge just past the converted limit, and the
  // clamp brings it back. std::max keeps the upper bound from falling below the lower one, which
  // std::clamp does not allow.
  return std::clamp(TenthMmToHundredthInch(tenthMm), low, std::max(low, high));
}

// The edit id also tells which pair of limits applies. If the text does not fit, the zeroed buffer
// leaves the edit empty.
void ShowLength(HWND window, const UserPaperState* state, int editId, LONG tenthMm) {
  WCHAR text[kEditChars + 2] = {};
  FormatTenths(ShownLength(window, state, tenthMm, editId == USER_PAPER_ID_WIDTH), text, kEditChars + 2, state->unit);
  SetDlgItemTextW(window, editId, text);
}

void ShowUserPaperSize(HWND window, const UserPaperState* state, const UserPaperEntry* entry) {
  if (!entry) return;
  ShowLength(window, state, USER_PAPER_ID_WIDTH, entry->width);
  ShowLength(window, state, USER_PAPER_ID_HEIGHT, entry->height);
}

void ShowUserPaperRanges(HWND window, const UserPaperState* state) {
  static const LONG kUnitLabels[] = {USER_PAPER_ID_WIDTH_UNIT, USER_PAPER_ID_HEIGHT_UNIT, 0};
  SetUnitLabels(window, state->unit, kUnitLabels);
  HMODULE resources = GetResourceModule();
  struct Range {
    LONG minimum, maximum, base, access, control;
  } const ranges[] = {
      {state->minWidth, state->maxWidth, kWidthName, kWidthAccess, USER_PAPER_ID_WIDTH_RANGE},
      {state->minHeight, state->maxHeight, kHeightName, kHeightAccess, USER_PAPER_ID_HEIGHT_RANGE},
  };
  for (const Range& r : ranges) {
    WCHAR range[UI_LABEL_CHARS] = {}, label[UI_LABEL_CHARS] = {};
    LONG decimals = 0;
    // Both ranges with the decimals of the width setting.
    if (FormatDimensionRange(window, WORD(USER_PAPER_WIDTH_SETTING(0)), r.minimum, r.maximum, state->unit, &decimals,
                             range, UI_LABEL_CHARS) &&
        LoadControlLabel(resources, label, r.base, r.access, kLabelSuffix, range))
      SetDlgItemTextW(window, r.control, label);
  }
}

void SetNameEditText(HWND window, UserPaperState* state, LPCWSTR text) {
  // Setting the text makes the edit send EN_CHANGE before SetDlgItemTextW returns. The flag lets
  // NameEditItemHandler tell this from typing, and it can be dropped straight after the call.
  state->showing = true;
  SetDlgItemTextW(window, USER_PAPER_ID_NAME, text);
  state->showing = false;
}

void EnableNameEdit(HWND window, BOOL enable) {
  EnableWindow(GetDlgItem(window, USER_PAPER_ID_NAME_LABEL), enable);
  EnableWindow(GetDlgItem(window, USER_PAPER_ID_NAME), enable);
}

void ShowUserPaperName(HWND window, UserPaperState* state, const UserPaperEntry* entry) {
  if (!entry) return;
  // No name: the box is cleared and the edit emptied and disabled, for an administrator too.
  // Ticking the box is then the way to enter a name.
  if (!entry->name[0]) {
    CheckDlgButton(window, USER_PAPER_ID_NAME_CHECK, BST_UNCHECKED);
    SetNameEditText(window, state, u"");
    EnableNameEdit(window, FALSE);
    return;
  }
  CheckDlgButton(window, USER_PAPER_ID_NAME_CHECK, BST_CHECKED);
  SetNameEditText(window, state, entry->name);
  EnableNameEdit(window, state->admin ? TRUE : FALSE);
}

void ShowUnitRadio(HWND window, const UserPaperState* state) {
  CheckRadioButton(window, USER_PAPER_ID_MM, USER_PAPER_ID_INCH,
                   state->unit == DISPLAYED_UNIT_INCH ? USER_PAPER_ID_INCH : USER_PAPER_ID_MM);
}

// ---- validation -------------------------------------------------------------------------

bool FitsMargins(CallbackContext* context, const UserPaperEntry& entry, LONG axis, LONG tenthMm) {
  return CheckPaperDimensionAgainstMargins(context, nullptr, entry.paperCode, axis, tenthMm, 1) != -1;
}

// Takes the value in the dialog's unit and writes it to the entry in tenths of a millimetre. It
// changes the entry alone; the callers refresh the edit and the list.
LONG StoreLength(const UserPaperState* state, UserPaperEntry* entry, bool width, LONG value) {
  LONG tenthMm = value;
  if (state->unit == DISPLAYED_UNIT_INCH) tenthMm = HundredthInchToTenthMm(value);
  const LONG low = width ? state->minWidth : state->minHeight, high = width ? state->maxWidth : state->maxHeight;
  // Clamped again after conversion, because the inch limits were themselves converted and possibly
  // rounded, so an accepted inch value can land just outside the millimetre limits. It also bounds
  // the value before the cast to WORD.
  tenthMm = std::clamp(tenthMm, low, std::max(low, high));
  (width ? entry->width : entry->height) = WORD(tenthMm);
  return kValid;
}

bool WithinLimits(LONG tenthMm, LONG low, LONG high) { return tenthMm >= low && tenthMm <= high; }

// The typed width (or height) of the selected slot against the limits, the
// other side and the paper's margins; stored when it passes.
LONG ValidateUserPaperLength(CallbackContext* context, UserPaperState* state, UserPaperEntry* entry, bool width) {
  HWND window = context->window;
  WCHAR text[kEditChars + 2] = {};
  GetDlgItemTextW(window, width ? USER_PAPER_ID_WIDTH : USER_PAPER_ID_HEIGHT, text, kEditChars + 2);
  const LONG value = ParseTenths(text, state->unit);
  const Limits limits = GetUserPaperLimits(window, state);
  const LONG low = width ? limits.minWidth : limits.minHeight, high = width ? limits.maxWidth : limits.maxHeight;
  // ParseTenths returns -1 for text it cannot read, so that gets the range warning as well.
  if (value < 0 || value < low || value > high) return kOutOfRange;
  if (width) {
    // The width may equal the height but not exceed it: with a height of 2970, a typed 300.0 is
    // 3000 and gives kWidthLarger. The stored height is converted first so that both are in the
    // dialog's unit. A height outside the model's limits, as a spooler form can bring, is not
    // compared, so it does not block the width.
    if (WithinLimits(entry->height, state->minHeight, state->maxHeight) &&
        ShownLength(window, state, entry->height, false) < value)
      return kWidthLarger;
  } else {
    // The same rule seen from the other side: the height may not fall below a width that lies
    // within the limits.
    if (WithinLimits(entry->width, state->minWidth, state->maxWidth) &&
        ShownLength(window, state, entry->width, true) > value)
      return kHeightSmaller;
  }
  const LONG tenthMm = state->unit == DISPLAYED_UNIT_INCH ? HundredthInchToTenthMm(value) : value;
  if (!FitsMargins(context, *entry, width ? 0 : 1, tenthMm)) return kMarginMisfit;
  return StoreLength(state, entry, width, value);
}

// Gives the limits in the dialog's unit. If the setting's name cannot be loaded, it stays an empty
// string and the warning still appears.
void ShowRangeWarning(HWND window, const UserPaperState* state, bool width) {
  const Limits limits = GetUserPaperLimits(window, state);
  WCHAR low[kEditChars + 2] = {}, high[kEditChars + 2] = {}, name[kTextChars] = {};
  FormatTenths(width ? limits.minWidth : limits.minHeight, low, kEditChars + 2, state->unit);
  FormatTenths(width ? limits.maxWidth : limits.maxHeight, high, kEditChars + 2, state->unit);
  if (HMODULE resources = GetResourceModule())
    LoadStringW(resources, UINT(width ? kWidthName : kHeightName), name, kTextChars);
  LPWSTR message = nullptr;
  if (LoadFormattedString(window, &message, kTextChars, kRangeWarning, name, low, high) && message)
    ShowStringMessageBox(window, kCaption, nullptr, MB_OK | MB_ICONWARNING, ITEM_NO_STRING, message);
  FreeIfSet(message);
}

void ShowValidationWarning(HWND window, const UserPaperState* state, LONG result, bool width) {
  switch (result) {
    case kWidthLarger:
      ShowStringMessageBox(window, kCaption, nullptr, MB_OK | MB_ICONWARNING, kWidthAboveHeight, nullptr);
      break;
    case kHeightSmaller:
      ShowStringMessageBox(window, kCaption, nullptr, MB_OK | MB_ICONWARNING, kHeightBelowWidth, nullptr);
      break;
    case kMarginMisfit:
      ShowStringMessageBox(window, kCaption, nullptr, MB_OK | MB_ICONWARNING, kNotLargerThanMargins, nullptr);
      break;
    default:
      ShowRangeWarning(window, state, width);
      break;
  }
}

// Validates the edit and shows what came of it; true when the value passed.
bool RunValidation(CallbackContext* context, UserPaperState* state, bool width) {
  HWND window = context->window;
  UserPaperEntry* entry = SelectedEntry(window, state);
  if (!entry) return true;
  const int editId = width ? USER_PAPER_ID_WIDTH : USER_PAPER_ID_HEIGHT;
  const LONG result = ValidateUserPaperLength(context, state, entry, width);
  if (result == kValid) {
    // Rewrites the edit from the stored value, which puts the text into its normal form: 210
    // becomes 210.0.
    ShowLength(window, state, editId, width ? entry->width : entry->height);
    FillUserPaperList(window, state, SelectedRow(window));
    return true;
  }
  // Has to come before the warning, since the focus changes start with the message box.
  state->skip = true;
  ShowValidationWarning(window, state, result, width);
  // The entry still holds the last accepted length, so this discards the rejected text before the
  // focus returns to the edit.
  ShowLength(window, state, editId, width ? entry->width : entry->height);
  SetFocus(GetDlgItem(window, editId));
  return false;
}

// ---- the up-downs -----------------------------------------------------------------------

LONG StepUserPaperLength(CallbackContext* context, UserPaperState* state, UserPaperEntry* entry, bool width,
                         LONG step) {
  HWND window = context->window;
  const int editId = width ? USER_PAPER_ID_WIDTH : USER_PAPER_ID_HEIGHT;
  WCHAR text[kEditChars + 2] = {};
  GetDlgItemTextW(window, editId, text, kEditChars + 2);
  LONG value = ParseTenths(text, state->unit);
  // Unreadable text is replaced by the stored length as the starting point, so the arrows still
  // work.
  if (value < 0) value = ShownLength(window, state, width ? entry->width : entry->height, width);
  value += step;
  const LONG tenthMm = state->unit == DISPLAYED_UNIT_INCH ? HundredthInchToTenthMm(value) : value;
  // A step that misfits the margins is reported right here and taken back, after which the old
  // value still goes through the checks below.
  if (!FitsMargins(context, *entry, width ? 0 : 1, tenthMm)) {
    ShowStringMessageBox(window, kCaption, nullptr, MB_OK | MB_ICONWARNING, kNotLargerThanMargins, nullptr);
    value -= step;
  }
  const Limits limits = GetUserPaperLimits(window, state);
  const bool otherValid = width ? WithinLimits(entry->height, state->minHeight, state->maxHeight)
                                : WithinLimits(entry->width, state->minWidth, state->maxWidth);
  const LONG other = ShownLength(window, state, width ? entry->height : entry->width, !width);
  if (width) {
    if (value < limits.minWidth) {
      value = limits.minWidth;
    } else if (value > limits.maxWidth) {
      // Past the maximum the width stops at the height if that is smaller, so the limit itself
      // does not cause a width warning. With a maximum of 3000 and a height of 2970, 3001 becomes
      // 2970.
      value = otherValid && other < limits.maxWidth ? other : limits.maxWidth;
    }
    // Inside the limits a step past the height is refused and the entry stays as it was: with both
    // sides at 2100, stepping the width to 2101 returns kWidthLarger.
    if (otherValid && other < value) return kWidthLarger;
  } else {
    if (value < limits.minHeight) {
      // The mirror case: below the minimum the height stops at the width if that is larger.
      value = otherValid && other > limits.minHeight ? other : limits.minHeight;
    } else if (value > limits.maxHeight) {
      value = limits.maxHeight;
    }
    if (otherValid && other > value) return kHeightSmaller;
  }
  StoreLength(state, entry, width, value);
  ShowLength(window, state, editId, width ? entry->width : entry->height);
  return kValid;
}

// ---- storing ----------------------------------------------------------------------------

bool WriteSize(WORD id, LPBYTE settings, LPBYTE printerData, WORD value) {
  return DeviceDataSetValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, SETTING_TYPE_WORD, 2, &value) ==
         DEVICE_DATA_OK;
}

bool WriteName(WORD id, LPBYTE settings, LPBYTE printerData, LPCWSTR name) {
  // For text the address of the string pointer is passed, not the string itself.
  return DeviceDataSetValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, SETTING_TYPE_TEXT, 30, &name) ==
         DEVICE_DATA_OK;
}

// The sizes as the spooler's user forms and as settings of the printer and
// of the working settings; false when any of it failed.
bool RegisterUserPaperForms(UiSession* ui, UserPaperState* state, LPBYTE settings, LPBYTE workingData) {
  HANDLE printer = OpenPrinterForWriting(ui);
  if (!printer) return false;
  bool ok = true;
  for (UserPaperEntry& entry : state->entries) {
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    form.pName = entry.formName;
    // Tenths to thousandths of a millimetre: 2100 becomes 210000. The imageable area below covers
    // the whole sheet, so the form itself carries no margins.
    form.Size = {LONG(entry.width) * 100, LONG(entry.height) * 100};
    form.ImageableArea = {0, 0, LONG(entry.width) * 100, LONG(entry.height) * 100};
    // A form removed since the printer was installed is added again.
    if (!SetFormW(printer, entry.formName, 1, reinterpret_cast<LPBYTE>(&form)) &&
        !AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)))
      ok = false;
  }
  std::vector<BYTE> block(UI_PRINTER_DATA_BYTES);
  // The block is loaded, changed and saved as a whole, so the settings not touched here keep their
  // values.
  if (!LoadPrinterDataBlock(printer, block.data(), ui->model)) {
    ok = false;
  } else {
    bool written = true;
    for (size_t i = 0; i < state->entries.size() && written; ++i) {
      const UserPaperEntry& entry = state->entries[i];
      const WORD slot = WORD(i);
      // Each size goes into the working settings and into the loaded block. The first write that
      // fails ends the loop, and the block is then not saved.
      written = WriteSize(WORD(USER_PAPER_WIDTH_SETTING(slot)), settings, workingData, entry.width) &&
                WriteSize(WORD(USER_PAPER_LENGTH_SETTING(slot)), settings, workingData, entry.height) &&
                WriteSize(WORD(USER_PAPER_WIDTH_SETTING(slot)), settings, block.data(), entry.width) &&
                WriteSize(WORD(USER_PAPER_LENGTH_SETTING(slot)), settings, block.data(), entry.height);
    }
    if (!written || !SavePrinterDataBlock(printer, block.data(), TRUE)) ok = false;
  }
  ClosePrinter(printer);
  return ok;
}

// Kept apart from the sizes because names depend on another right. It loads the printer's block
// anew, so when it runs after RegisterUserPaperForms it starts from what that function saved and
// does not overwrite the new sizes.
bool StoreUserPaperNames(UiSession* ui, UserPaperState* state, LPBYTE settings, LPBYTE workingData) {
  HANDLE printer = OpenPrinterForWriting(ui);
  if (!printer) return false;
  bool ok = true;
  std::vector<BYTE> block(UI_PRINTER_DATA_BYTES);
  if (!LoadPrinterDataBlock(printer, block.data(), ui->model)) {
    ok = false;
  } else {
    bool written = true;
    for (size_t i = 0; i < state->entries.size() && written; ++i) {
      const WORD id = WORD(USER_PAPER_NAME_SETTING(WORD(i)));
      written = WriteName(id, settings, workingData, state->entries[i].name) &&
                WriteName(id, settings, block.data(), state->entries[i].name);
    }
    if (!written || !SavePrinterDataBlock(printer, block.data(), TRUE)) ok = false;
  }
  ClosePrinter(printer);
  return ok;
}

// The state is freed before the dialog ends. An EN_KILLFOCUS sent during closing then finds no
// state and starts no validation.
void EndUserPaper(HWND window, INT_PTR result) {
  FreeUserPaperList(window);
  EndDialog(window, result);
}

// ---- item handlers ------------------------------------------------------------------------

LONG UserPaperListItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                              LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (!context || message != WM_COMMAND || HIWORD(wParam) != LBN_SELCHANGE) return 1;
  HWND window = context->window;
  UserPaperState* state = StateOf(window);
  UserPaperEntry* entry = SelectedEntry(window, state);
  if (!entry) return 1;
  ShowUserPaperSize(window, state, entry);
  ShowUserPaperName(window, state, entry);
  return 1;
}

LONG LengthEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, bool width) {
  if (!IsControlMessage(message)) return 0;
  if (!context || message != WM_COMMAND || HIWORD(wParam) != EN_KILLFOCUS) return 1;
  UserPaperState* state = StateOf(context->window);
  if (!state) return 1;
  // The flag covers a single focus loss and is used up here, so the next one validates again.
  if (state->skip) {
    state->skip = false;
    return 1;
  }
  RunValidation(context, state, width);
  return 1;
}

LONG WidthEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*, LPVOID) {
  if (!IsControlMessage(message)) return 0;
  return LengthEditItemHandler(context, message, wParam, true);
}

LONG HeightEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                           LPVOID) {
  if (!IsControlMessage(message)) return 0;
  return LengthEditItemHandler(context, message, wParam, false);
}

LONG UserPaperSpinItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (!context || message != WM_VSCROLL || !control) return 1;
  HWND window = context->window;
  UserPaperState* state = StateOf(window);
  UserPaperEntry* entry = SelectedEntry(window, state);
  // Tested here in addition to the disabled up-downs, because a step writes straight to the entry.
  if (!entry || !state->canWriteMachine) return 1;
  const bool width = control->controlId == USER_PAPER_ID_WIDTH_SPIN;
  if (LOWORD(wParam) == SB_ENDSCROLL) {
    // The arrow was released, so the row is brought up to date with the steps just made.
    FillUserPaperList(window, state, SelectedRow(window));
    return 1;
  }
  if (LOWORD(wParam) != SB_THUMBPOSITION) return 1;
  (void)lParam;
  const LONG position = SHORT(HIWORD(wParam));
  LONG& last = state->lastPosition[width ? 0 : 1];
  // Only the direction matters, not the distance. From 5 to 6 gives -1 and from 5 to 4 gives 1.
  // Position 0 gives 1 and an unchanged non-zero position gives -1, so an up-down resting at an
  // end keeps stepping the same way.
  const LONG step = position >= last && position != 0 ? -1 : 1;
  last = position;
  const LONG result = StepUserPaperLength(context, state, entry, width, step);
  if (result == kValid) return 1;
  const int editId = width ? USER_PAPER_ID_WIDTH : USER_PAPER_ID_HEIGHT;
  // If a skip is still pending from an earlier warning, this failure shows no second box and just
  // clears the flag.
  if (state->skip) {
    state->skip = false;
  } else {
    state->skip = true;
    ShowValidationWarning(window, state, result == kMarginMisfit ? kOutOfRange : result, width);
  }
  ShowLength(window, state, editId, width ? entry->width : entry->height);
  SetFocus(GetDlgItem(window, editId));
  return 1;
}

LONG UserPaperUnitItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM,
                              ControlDescriptor* control, LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (!context || !control || !IsClick(message, wParam)) return 1;
  HWND window = context->window;
  UserPaperState* state = StateOf(window);
  if (!state) return 1;
  // The entries are not converted; the ranges and edits are redrawn from them in the new unit.
  state->unit = control->controlId == USER_PAPER_ID_INCH ? DISPLAYED_UNIT_INCH : DISPLAYED_UNIT_MM;
  ShowUserPaperRanges(window, state);
  ShowUserPaperSize(window, state, SelectedEntry(window, state));
  return 1;
}

LONG NameCheckItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                          LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (!context || !IsClick(message, wParam)) return 1;
  HWND window = context->window;
  UserPaperState* state = StateOf(window);
  UserPaperEntry* entry = SelectedEntry(window, state);
  if (!entry) return 1;
  // Only an administrator names papers: anyone else sees the box as it was.
  if (!state->admin) {
    // The click has already changed the box, so it is set back to match the stored name.
    CheckDlgButton(window, USER_PAPER_ID_NAME_CHECK, entry->name[0] ? BST_CHECKED : BST_UNCHECKED);
    return 1;
  }
  if (IsDlgButtonChecked(window, USER_PAPER_ID_NAME_CHECK) == BST_CHECKED) {
    EnableNameEdit(window, TRUE);
    SetNameEditText(window, state, entry->name);
  } else {
    // The name is dropped at once, so ticking the box again shows an empty edit and not the old
    // name.
    entry->name[0] = 0;
    SetNameEditText(window, state, u"");
    EnableNameEdit(window, FALSE);
    FillUserPaperList(window, state, SelectedRow(window));
  }
  return 1;
}

LONG NameEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor* control,
                         LPVOID) {
  if (!IsControlMessage(message)) return 0;
  // The control id is tested because the name's label is registered with this handler too.
  if (!context || !control || control->controlId != USER_PAPER_ID_NAME || message != WM_COMMAND ||
      HIWORD(wParam) != EN_CHANGE)
    return 1;
  HWND window = context->window;
  UserPaperState* state = StateOf(window);
  UserPaperEntry* entry = SelectedEntry(window, state);
  // What the dialog shows itself, and a disabled edit, change no name.
  if (!entry || state->showing || !state->admin || !IsWindowEnabled(GetDlgItem(window, USER_PAPER_ID_NAME))) return 1;
  WCHAR text[kNameChars] = {};
  GetDlgItemTextW(window, USER_PAPER_ID_NAME, text, kNameChars);
  // The limit is in bytes of the ANSI text, while EM_LIMITTEXT counts characters, so text the edit
  // accepts can still be too long here.
  const LONG bytes = CountAnsiCharacters(text);
  if (bytes < 0 || bytes > USER_PAPER_NAME_BYTES) {
    // Puts the last accepted name back. Replacing the text moves the caret to the start, so it is
    // then set behind the last character.
    SetNameEditText(window, state, entry->name);
    SendDlgItemMessageW(window, USER_PAPER_ID_NAME, EM_SETSEL, lstrlenW(entry->name), lstrlenW(entry->name));
    return 1;
  }
  lstrcpynW(entry->name, text, kNameChars);
  FillUserPaperList(window, state, SelectedRow(window));
  return 1;
}

LONG UserPaperDefaultsHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                              LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (!context || !IsClick(message, wParam)) return 1;
  HWND window = context->window;
  UserPaperState* state = StateOf(window);
  if (!state) return 1;
  // Taking the focus from a length edit first lets its validation run before the values are
  // replaced. The skip flag that a warning may leave behind is cleared afterwards.
  SetFocus(GetDlgItem(window, USER_PAPER_ID_DEFAULTS));
  // Matches the UDM_SETPOS 0 at the end, so the next arrow press is compared with the position the
  // up-down really has.
  state->lastPosition[0] = state->lastPosition[1] = 0;
  state->skip = false;
  state->unit = GetMeasurementSystem(GetUiSession(window)) == 1 ? DISPLAYED_UNIT_INCH : DISPLAYED_UNIT_MM;
  for (UserPaperEntry& entry : state->entries) {
    // The default name is the form's own name. Names and sizes are reset separately, each only
    // with its right, and nothing reaches the printer until OK.
    if (state->admin) lstrcpynW(entry.name, entry.formName, kNameChars);
    if (state->canWriteMachine) {
      entry.width = 2100;
      entry.height = 2970;
    }
  }
  // The list returns to the first slot, so the size and name edits are filled again for that slot
  // below.
  FillUserPaperList(window, state, 0);
  ShowUserPaperSize(window, state, SelectedEntry(window, state));
  ShowUserPaperName(window, state, SelectedEntry(window, state));
  ShowUnitRadio(window, state);
  ShowUserPaperRanges(window, state);
  SendDlgItemMessageW(window, USER_PAPER_ID_WIDTH_SPIN, UDM_SETPOS, 0, 0);
  SendDlgItemMessageW(window, USER_PAPER_ID_HEIGHT_SPIN, UDM_SETPOS, 0, 0);
  return 1;
}

LONG UserPaperOkHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*, LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (!context || !IsClick(message, wParam)) return 1;
  HWND window = context->window;
  UserPaperState* state = StateOf(window);
  UiSession* ui = GetUiSession(window);
  if (!state || !ui) {
    EndUserPaper(window, IDOK);
    return 1;
  }
  HWND focus = GetFocus();
  // Pressing Enter triggers OK without taking the focus from the edit, so no focus-loss validation
  // has run and the typed value would be lost. If the check fails, the dialog stays open.
  if (focus == GetDlgItem(window, USER_PAPER_ID_WIDTH) || focus == GetDlgItem(window, USER_PAPER_ID_HEIGHT)) {
    if (!RunValidation(context, state, focus == GetDlgItem(window, USER_PAPER_ID_WIDTH))) return 1;
  }
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!GetWindowSettingsBuffers(window, &settings, &printerData)) return 1;
  // Stays true for a user with neither right, so OK then closes the dialog without writing
  // anything.
  bool stored = true;
  if (state->canWriteMachine) stored = RegisterUserPaperForms(ui, state, settings, printerData);
  // The names are stored only if the sizes succeeded or did not have to be written. After a
  // failure the dialog stays open with its entries, so OK can be tried again.
  if (stored && state->admin) stored = StoreUserPaperNames(ui, state, settings, printerData);
  if (!stored) {
    ShowStringMessageBox(window, kCaption, nullptr, MB_OK | MB_ICONWARNING, kNotStored, nullptr);
    return 1;
  }
  EndUserPaper(window, IDOK);
  return 1;
}

// Cancel stores nothing and leaves the sheet's settings as they came.
void CancelUserPaper(HWND window) {
  // Runs for the Cancel button and, through DeviceDialogCommandOf, from the dialog procedure, so
  // both ways out share the same steps.
  if (SheetSession* session = GetSheetSession(window)) RevertSheetSettings(session, TRUE);
  EndUserPaper(window, IDCANCEL);
}

LONG UserPaperCancelHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                            LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (!context || !IsClick(message, wParam)) return 1;
  CancelUserPaper(context->window);
  return 1;
}

constexpr LONG N = ITEM_NO_CONTROL, S = ITEM_NO_STRING;
// The dialog enables its controls itself, also on a sheet without permission.
const DWORD kFixed = ITEM_FLAG_READONLY_UNTOUCHED;
// Connects the controls to their handlers. The two up-downs share one handler, as do the two unit
// buttons, and tell themselves apart by controlId.
ControlDescriptor gControls[] = {
    {USER_PAPER_ID_LIST, -1, nullptr, CONTROL_TYPE_LIST, UserPaperListItemHandler, nullptr, N, 9149, &kFixed},
    {USER_PAPER_ID_WIDTH, -1, nullptr, CONTROL_TYPE_NUMERIC_EDIT, WidthEditItemHandler, nullptr, N, 9150, &kFixed},
    {USER_PAPER_ID_WIDTH_SPIN, -1, nullptr, CONTROL_TYPE_UP_DOWN, UserPaperSpinItemHandler, nullptr, N, S, &kFixed},
    {USER_PAPER_ID_HEIGHT, -1, nullptr, CONTROL_TYPE_NUMERIC_EDIT, HeightEditItemHandler, nullptr, N, 9151, &kFixed},
    {USER_PAPER_ID_HEIGHT_SPIN, -1, nullptr, CONTROL_TYPE_UP_DOWN, UserPaperSpinItemHandler, nullptr, N, S, &kFixed},
    {USER_PAPER_ID_MM, -1, nullptr, CONTROL_TYPE_RADIO, UserPaperUnitItemHandler, nullptr, N, 9207, &kFixed},
    {USER_PAPER_ID_INCH, -1, nullptr, CONTROL_TYPE_RADIO, UserPaperUnitItemHandler, nullptr, N, 9208, &kFixed},
    {USER_PAPER_ID_NAME_CHECK, -1, nullptr, CONTROL_TYPE_CHECK_BOX, NameCheckItemHandler, nullptr, N, 9152, &kFixed},
    {USER_PAPER_ID_NAME_LABEL, -1, nullptr, CONTROL_TYPE_STATIC_TEXT, NameEditItemHandler, nullptr, N, S, &kFixed},
    {USER_PAPER_ID_NAME, -1, nullptr, CONTROL_TYPE_NUMERIC_EDIT, NameEditItemHandler, nullptr, N, 9153, &kFixed},
    {USER_PAPER_ID_DEFAULTS, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, UserPaperDefaultsHandler, nullptr, N, S, &kFixed},
    {USER_PAPER_ID_OK, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, UserPaperOkHandler, nullptr, N, S, &kFixed},
    {USER_PAPER_ID_CANCEL, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, UserPaperCancelHandler, nullptr, N, S, &kFixed},
};

// ---- the dialog procedure -----------------------------------------------------------------

INT_PTR UserPaperOnInitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id,
                              DispatchRecord* record) {
  auto* session = reinterpret_cast<SheetSession*>(lParam);
  SetWindowLongPtrW(window, DWLP_USER, lParam);
  UiSession* ui = session ? session->ui : nullptr;
  if (!ui) return TRUE;
  // Deletes a list that may remain from an earlier opening before the pointer is overwritten.
  FreeUserPaperList(window);
  UserPaperState* state = BuildUserPaperList(window, ui);
  ui->userPaperSizes = state;
  if (!state) return TRUE;
  ShowUserPaperRanges(window, state);
  LONG column = -1;
  // The usual handling of this message is called from here, once the state exists and before the
  // dialog fills its own controls.
  FrameworkHandler framework = LookupMessageHandler(message, wParam, lParam, UI_DIALOG_MODAL, &column);
  const INT_PTR result = framework ? framework(window, message, wParam, lParam, id, record) : TRUE;
  // Comes after the framework handler, so nothing that does to the controls can enable these
  // again.
  if (!state->canWriteMachine) {
    for (int control : {USER_PAPER_ID_WIDTH, USER_PAPER_ID_HEIGHT, USER_PAPER_ID_WIDTH_SPIN, USER_PAPER_ID_HEIGHT_SPIN})
      EnableWindow(GetDlgItem(window, control), FALSE);
  }
  FillUserPaperList(window, state, 0);
  SendDlgItemMessageW(window, USER_PAPER_ID_WIDTH, EM_LIMITTEXT, kEditChars, 0);
  SendDlgItemMessageW(window, USER_PAPER_ID_HEIGHT, EM_LIMITTEXT, kEditChars, 0);
  SendDlgItemMessageW(window, USER_PAPER_ID_NAME, EM_LIMITTEXT, USER_PAPER_NAME_BYTES, 0);
  ShowUserPaperSize(window, state, SelectedEntry(window, state));
  ShowUserPaperName(window, state, SelectedEntry(window, state));
  ShowUnitRadio(window, state);
  return result;
}

}  // namespace

ItemTable g_DialogItems24 = {gControls, sizeof gControls / sizeof gControls[0], 4270, nullptr, nullptr, 0};

// Returns tenths of a millimetre, or hundredths of an inch despite the name, and -1 for null,
// signs, spaces, commas or too many decimals. Empty text gives 0, not -1.
LONG ParseTenths(LPCWSTR text, WORD unit) {
  if (!text) return -1;
  const int decimals = unit == DISPLAYED_UNIT_INCH ? 2 : 1;
  LONG whole = 0;
  const WCHAR* c = text;
  for (; *c && *c != u'.'; ++c) {
    if (*c < u'0' || *c > u'9') return -1;
    whole = whole * 10 + (*c - u'0');
    // Stops long digit strings before the multiplication can overflow; 100000 * 100 still fits a
    // LONG.
    if (whole > 100000) return -1;
  }
  LONG fraction = 0;
  int digits = 0;
  if (*c == u'.') {
    for (++c; *c; ++c) {
      if (*c < u'0' || *c > u'9' || ++digits > decimals) return -1;
      fraction = fraction * 10 + (*c - u'0');
    }
  }
  // Pads missing decimals: 8.5 in inches has one digit, so 5 becomes 50 and the result is 8 * 100
  // + 50 = 850. In millimetres 210.5 gives 2105.
  for (; digits < decimals; ++digits) fraction *= 10;
  return whole * (decimals == 2 ? 100 : 10) + fraction;
}

// The reverse of ParseTenths with a fixed number of decimals: 850 becomes 8.50 in inches and 2105
// becomes 210.5 in millimetres. Negative values are written as 0.
BOOL FormatTenths(LONG value, LPWSTR text, int capacity, WORD unit) {
  if (!text || capacity <= 0) return FALSE;
  char out[32];
  if (value < 0) value = 0;
  if (unit == DISPLAYED_UNIT_INCH) {
    std::snprintf(out, sizeof out, "%ld.%ld%ld", long(value / 100), long(value / 10 % 10), long(value % 10));
  } else {
    std::snprintf(out, sizeof out, "%ld.%ld", long(value / 10), long(value % 10));
  }
  const int length = int(std::strlen(out));
  // The length excludes the terminator, so an equal capacity is already too small. In that case
  // the caller's buffer is left unchanged.
  if (length >= capacity) return FALSE;
  for (int i = 0; i <= length; ++i) text[i] = WCHAR(out[i]);
  return TRUE;
}

// Hands the messages to the common device dialog procedure with this dialog's init, cancel and
// clean-up functions. When OK or Cancel has already freed the state, the clean-up finds a null
// pointer and does nothing.
INT_PTR CALLBACK UserPaperDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DeviceDialogProc(window, message, wParam, lParam, USER_PAPER_DIALOG_INDEX, UserPaperOnInitDialog,
                          DeviceDialogCommandOf<CancelUserPaper>, FreeUserPaperList);
}

const SubDialogRecord kUserPaperDialog{USER_PAPER_DIALOG_TEMPLATE, UserPaperDlgProc, USER_PAPER_DIALOG_INDEX,
                                       UI_NO_STRING, 0};
