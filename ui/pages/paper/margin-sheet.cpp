// The margin and shift sheet that the paper page's margin button opens: a
// nested sheet of the margin shift page (dialog 14), the edge page (29) and
// the paper margin page (28).
//
// The margin page keeps a working copy of the margins of every paper of
// its list (MarginWork). The edits change only that copy and the working
// settings; the copy goes to the margin store (per user, or the printer's
// table) when the sheet is applied, and is dropped when it is cancelled, so
// Cancel leaves the stored margins as they were.
#include <windows.h>
#include <win/commctrl.h>

#include <cstring>
#include <initializer_list>

#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/margin-store.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/settings-report.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "margin-sheet.h"
#include "paper-buttons.h"
#include "paper-services.h"

// The host window's class (the printer folder's defaults window or an
// application's sheet), from the exports.
WORD DetectHostDialog(HWND parent, LPCWSTR printerName, WORD sheetMode);

namespace {

constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
constexpr WORD kUserMargins = 387;
constexpr WORD kEdgeToEdge = 383;
// The paper whose margins the page shows, kept apart from the job's paper in setting 8.
// MarginPaperListItemHandler sets it to the job's paper on activation, after which the user can
// pick another one.
constexpr WORD kMarginPaper = 1824;
constexpr WORD kPaperSize = 8;
constexpr WORD kOrientation = 7;
// Tells InitMarginWork which store to read from; WriteMargins sets it to the store it wrote to.
constexpr WORD kPerUser = 463;
constexpr WORD kPaperKind = 10;
// Where the page keeps its working copy: the sheet session's data of kind 2.
constexpr LONG kWorkKind = 2;
constexpr ULONGLONG kWorkKey = 0x4D415247;  // "MARG"

// The position in this array is the margin index used by the working copy, the bounds and
// kMarginSlots. It is not in numeric order: index 1 is setting 1827 and index 2 is 1826.
const WORD kMarginSettings[4] = {1825, 1827, 1826, 1828};
// The 0 ends the list, since SetUnitLabels is given no count.
const LONG kUnitLabels[] = {1668, 1678, 1683, 1688, 0};

const DWORD kFixed = ITEM_FLAG_READONLY_UNTOUCHED;

// The unit radio pairs: the millimetre button, then the inch button.
const LONG kShiftUnitIds[] = {1757, 1758};
const LONG kEdgeUnitIds[] = {2782, 2785};
const LONG kMarginUnitIds[] = {1674, 1690};
UnitRadioParams kShiftUnits{2, kShiftUnitIds};
UnitRadioParams kEdgeUnits{2, kEdgeUnitIds};
UnitRadioParams kMarginUnits{2, kMarginUnitIds};

// Counts the codes with sizeof, so codes must be an array and not a pointer.
#define ROW(id, codes, type, handler, params, label, key, flags) \
  {id, sizeof codes / sizeof codes[0], codes, type, handler, params, label, key, flags}
// A count of -1 with null codes marks a row that has no setting of its own.
#define BARE(id, type, handler, params, label, key, flags) \
  {id, -1, nullptr, type, handler, params, label, key, flags}

// ---- dialog 14: the margin shift ---------------------------------------------

const DWORD kCodes267[] = {267 | kBoth};
const DWORD kCodes1283[] = {1283 | kBoth};
const DWORD kCodes268[] = {268 | kBoth};
const DWORD kCodes269[] = {269 | kBoth};
const DWORD kCodes36889[] = {36889 | kBoth};
NumericEditParams kShiftEdit{NUMERIC_NUMBER | NUMERIC_UNSIGNED | NUMERIC_FIXED_POINT | NUMERIC_LENGTH, 5, nullptr,
                             nullptr, NUMERIC_CHECK_ALWAYS};
// A copy, so that the two shift edits do not share one parameter block. It must stay below
// kShiftEdit, from which it is made.
NumericEditParams kSecondShiftEdit = kShiftEdit;
NumericEditSlot kShiftSlot = &kShiftEdit;
NumericEditSlot kSecondShiftSlot = &kSecondShiftEdit;

// Each shift value, 268 and 269, has four rows: edit, spin, unit label and range label. They
// belong together, so a change of the setting has to be made in all four.
ControlDescriptor gShiftControls[] = {
    ROW(1006, kCodes267, CONTROL_TYPE_COMBO, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1201, kCodes1283, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1201, 9072, nullptr),
    ROW(1204, kCodes268, CONTROL_TYPE_NUMERIC_EDIT, nullptr, &kShiftSlot, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1010, kCodes269, CONTROL_TYPE_NUMERIC_EDIT, nullptr, &kSecondShiftSlot, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    ROW(1029, kCodes268, CONTROL_TYPE_UP_DOWN, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1206, kCodes269, CONTROL_TYPE_UP_DOWN, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1208, kCodes268, CONTROL_TYPE_STATIC_TEXT, UnitLabelItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    ROW(1209, kCodes269, CONTROL_TYPE_STATIC_TEXT, UnitLabelItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    BARE(1199, CONTROL_TYPE_NONE, PictureItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(1205, CONTROL_TYPE_NONE, PictureItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1202, kCodes268, CONTROL_TYPE_STATIC_TEXT, RangeLabelItemHandler, nullptr, ITEM_NO_CONTROL, 9073, nullptr),
    ROW(1203, kCodes269, CONTROL_TYPE_STATIC_TEXT, RangeLabelItemHandler, nullptr, ITEM_NO_CONTROL, 9074, nullptr),
    {ITEM_NO_CONTROL, PAPER_PAGE_SETTING_COUNT, kPaperPageSettings, CONTROL_TYPE_NONE, nullptr, nullptr,
     ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    ROW(1756, kCodes36889, CONTROL_TYPE_GROUP, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1757, kCodes36889, CONTROL_TYPE_GROUP, UnitRadioItemHandler, &kShiftUnits, ITEM_NO_CONTROL, 9207, nullptr),
    ROW(1758, kCodes36889, CONTROL_TYPE_GROUP, UnitRadioItemHandler, &kShiftUnits, ITEM_NO_CONTROL, 9208, nullptr),
};

// ---- dialog 29: the edge page ---------------------------------------------------

const DWORD kCodes382[] = {382 | kBoth};
const DWORD kCodes459[] = {459 | kBoth};
const DWORD kCodes460[] = {460 | kBoth};
const DWORD kCodes461[] = {461 | kBoth};
const LONG kEdgeButtons[] = {2787, 2786};
RadioGroupParams kEdgeRadios{2, kEdgeButtons};
StaticTextParams kEdgeText1{STATIC_TEXT_STRING, 5053};
StaticTextParams kEdgeText2{STATIC_TEXT_STRING, 5054};
NumericEditParams kEdgeEdit{NUMERIC_NUMBER | NUMERIC_UNSIGNED | NUMERIC_FIXED_POINT | NUMERIC_LENGTH, 6, nullptr,
                            nullptr, NUMERIC_CHECK_ALWAYS};
NumericEditParams kEdgeEdit2 = kEdgeEdit;
NumericEditSlot kEdgeSlots[2] = {&kEdgeEdit, &kEdgeEdit2};

// The first row has no control and lets NestedPage29NotifyItemHandler show or hide the controls
// that depend on setting 459. The two icon rows carry setting 382, the one that selects their
// picture.
ControlDescriptor gEdgeControls[] = {
    BARE(ITEM_NO_CONTROL, CONTROL_TYPE_NONE, NestedPage29NotifyItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
         nullptr),
    ROW(1648, kCodes382, CONTROL_TYPE_COMBO, nullptr, nullptr, 1647, 9138, nullptr),
    ROW(1645, kCodes382, CONTROL_TYPE_NONE, NestedPage29IconItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    ROW(1646, kCodes382, CONTROL_TYPE_NONE, NestedPage29IconItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    BARE(1651, CONTROL_TYPE_STATIC_TEXT, nullptr, &kEdgeText1, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(1653, CONTROL_TYPE_STATIC_TEXT, nullptr, &kEdgeText2, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(2787, kCodes459, CONTROL_TYPE_RADIO, nullptr, &kEdgeRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(2786, kCodes459, CONTROL_TYPE_RADIO, nullptr, &kEdgeRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(2782, CONTROL_TYPE_GROUP, UnitRadioItemHandler, &kEdgeUnits, ITEM_NO_CONTROL, 9207, nullptr),
    BARE(2785, CONTROL_TYPE_GROUP, UnitRadioItemHandler, &kEdgeUnits, ITEM_NO_CONTROL, 9208, nullptr),
    ROW(2773, kCodes460, CONTROL_TYPE_STATIC_TEXT, RangeLabelItemHandler, nullptr, ITEM_NO_CONTROL, 9139, nullptr),
    ROW(2777, kCodes461, CONTROL_TYPE_STATIC_TEXT, RangeLabelItemHandler, nullptr, ITEM_NO_CONTROL, 9140, nullptr),
    ROW(2774, kCodes460, CONTROL_TYPE_NUMERIC_EDIT, nullptr, &kEdgeSlots[0], ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(2778, kCodes461, CONTROL_TYPE_NUMERIC_EDIT, nullptr, &kEdgeSlots[1], ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(2775, kCodes460, CONTROL_TYPE_UP_DOWN, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(2779, kCodes461, CONTROL_TYPE_UP_DOWN, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(2776, kCodes460, CONTROL_TYPE_STATIC_TEXT, UnitLabelItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    ROW(2780, kCodes461, CONTROL_TYPE_STATIC_TEXT, UnitLabelItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
};

// ---- dialog 28: the paper margins -----------------------------------------------

const DWORD kCodes387[] = {387 | kBoth};
const DWORD kCodes1824[] = {1824 | kBoth};
const DWORD kCodes1825[] = {1825 | kBoth};
const DWORD kCodes1826[] = {1826 | kBoth};
const DWORD kCodes1827[] = {1827 | kBoth};
const DWORD kCodes1828[] = {1828 | kBoth};
// Unlike the other edits these do not have NUMERIC_CHECK_ALWAYS: MarginEditItemHandler checks the
// range and the fit on the paper through ApplyMarginEdit.
NumericEditParams kMarginEdits[4] = {
    {NUMERIC_NUMBER | NUMERIC_UNSIGNED | NUMERIC_FIXED_POINT | NUMERIC_LENGTH, 5, nullptr, nullptr, 0},
    {NUMERIC_NUMBER | NUMERIC_UNSIGNED | NUMERIC_FIXED_POINT | NUMERIC_LENGTH, 5, nullptr, nullptr, 0},
    {NUMERIC_NUMBER | NUMERIC_UNSIGNED | NUMERIC_FIXED_POINT | NUMERIC_LENGTH, 5, nullptr, nullptr, 0},
    {NUMERIC_NUMBER | NUMERIC_UNSIGNED | NUMERIC_FIXED_POINT | NUMERIC_LENGTH, 5, nullptr, nullptr, 0},
};
// Indexed by margin index, not by row: the row of setting 1826 takes slot 2 and the row of 1827
// takes slot 1, in line with kMarginSettings.
NumericEditSlot kMarginSlots[4] = {&kMarginEdits[0], &kMarginEdits[1], &kMarginEdits[2], &kMarginEdits[3]};
PushButtonParams kMarginDefaults{PUSH_ACTION_DEFAULTS, nullptr};

// The notify row builds and drops the working copy and stands before the rows whose handlers need
// it. Edits and spins come in pairs per setting, and InitMarginWork looks up the MARGIN_ID_LEFT
// row here to get the bounds.
ControlDescriptor gMarginControls[] = {
    BARE(ITEM_NO_CONTROL, CONTROL_TYPE_NONE, PaperMarginNotifyItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
         nullptr),
    ROW(1658, kCodes387, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1658, 9038, nullptr),
    ROW(1361, kCodes1824, CONTROL_TYPE_LIST, MarginPaperListItemHandler, nullptr, 1660, 9039, nullptr),
    BARE(1674, CONTROL_TYPE_GROUP, MarginUnitItemHandler, &kMarginUnits, ITEM_NO_CONTROL, 9207, nullptr),
    BARE(1690, CONTROL_TYPE_GROUP, MarginUnitItemHandler, &kMarginUnits, ITEM_NO_CONTROL, 9208, nullptr),
    ROW(1666, kCodes1825, CONTROL_TYPE_NUMERIC_EDIT, MarginEditItemHandler, &kMarginSlots[0], ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1681, kCodes1826, CONTROL_TYPE_NUMERIC_EDIT, MarginEditItemHandler, &kMarginSlots[2], ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1676, kCodes1827, CONTROL_TYPE_NUMERIC_EDIT, MarginEditItemHandler, &kMarginSlots[1], ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1686, kCodes1828, CONTROL_TYPE_NUMERIC_EDIT, MarginEditItemHandler, &kMarginSlots[3], ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1667, kCodes1825, CONTROL_TYPE_UP_DOWN, MarginSpinItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    ROW(1677, kCodes1827, CONTROL_TYPE_UP_DOWN, MarginSpinItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    ROW(1682, kCodes1826, CONTROL_TYPE_UP_DOWN, MarginSpinItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    ROW(1687, kCodes1828, CONTROL_TYPE_UP_DOWN, MarginSpinItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    BARE(1661, CONTROL_TYPE_NONE, MarginIconItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(1662, CONTROL_TYPE_NONE, MarginIconItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(1663, CONTROL_TYPE_NONE, MarginIconItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(1664, CONTROL_TYPE_NONE, MarginIconItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1665, kCodes1825, CONTROL_TYPE_STATIC_TEXT, RangeLabelItemHandler, nullptr, ITEM_NO_CONTROL, 9040, nullptr),
    ROW(1680, kCodes1826, CONTROL_TYPE_STATIC_TEXT, RangeLabelItemHandler, nullptr, ITEM_NO_CONTROL, 9041, nullptr),
    ROW(1675, kCodes1827, CONTROL_TYPE_STATIC_TEXT, RangeLabelItemHandler, nullptr, ITEM_NO_CONTROL, 9042, nullptr),
    ROW(1685, kCodes1828, CONTROL_TYPE_STATIC_TEXT, RangeLabelItemHandler, nullptr, ITEM_NO_CONTROL, 9043, nullptr),
    BARE(1090, CONTROL_TYPE_PUSH_BUTTON, MarginDefaultsItemHandler, &kMarginDefaults, ITEM_NO_CONTROL, ITEM_NO_STRING,
         nullptr),
};

#undef ROW
#undef BARE

// ---- helpers --------------------------------------------------------------------

LONG Chain(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
           LPVOID params) {
  // The standard handling of the control's type. Handlers named in the tables call it to add to
  // that behaviour instead of replacing it; a type without a handler answers 0.
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : 0;
}

// Gives 0 for other messages and for a WM_NOTIFY without a header. The PSN codes compared with it
// are all nonzero, so 0 matches none of them.
UINT NotifyCode(UINT message, LPARAM lParam) {
  auto* header = reinterpret_cast<const NMHDR*>(lParam);
  return message == WM_NOTIFY && header ? header->code : 0;
}

// The framework broadcasts a page's activation as WM_NOTIFY without a header.
bool IsSetActive(UINT message, LPARAM lParam) {
  return message == WM_NOTIFY && (!lParam || NotifyCode(message, lParam) == static_cast<UINT>(PSN_SETACTIVE));
}

// A refresh counts too, because it may have changed the values the margin controls show.
bool IsActivation(UINT message, LPARAM lParam) { return message == UI_MSG_REFRESH || IsSetActive(message, lParam); }

bool Read(CallbackContext* context, WORD id, LONG* value) { return CtxReadSettingValue(context, id, value); }

// Reads the setting first to learn its stored type, so the value is written back in that same
// type. A setting that cannot be read is not written, and the result is false.
bool Write(CallbackContext* context, WORD id, LONG value) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return false;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, &type, &length, &slot) !=
      DEVICE_DATA_OK) {
    return false;
  }
  return WriteSettingLong(settings, printerData, id, type, value);
}

// Falls back to millimetres when the window has no session.
WORD DisplayedUnit(HWND window) {
  UiSession* ui = GetUiSession(window);
  return ui ? ui->displayedUnit : UI_UNIT_MILLIMETRES;
}

// The entry of the paper that setting 1824 names.
MarginEntry* CurrentEntry(CallbackContext* context, MarginWork* work) {
  // Null when there is no working copy, the setting cannot be read or the paper is not in the
  // list, so callers must test the result.
  LONG paper = 0;
  if (!work || !Read(context, kMarginPaper, &paper)) return nullptr;
  for (DWORD i = 0; i < work->count; ++i)
    if (work->entries[i].paperCode == static_cast<WORD>(paper)) return &work->entries[i];
  return nullptr;
}

// Searches the margins the printer model itself defines. A null work or an unknown paper gives
// null.
const MarginEntry* ModelEntry(const MarginWork* work, WORD paperCode) {
  for (WORD i = 0; work && i < work->modelCount; ++i)
    if (work->model[i].paperCode == paperCode) return &work->model[i];
  return nullptr;
}

// Also takes a half-built copy: InitMarginWork calls it when one of the arrays could not be
// allocated. The registry path is not freed because it is borrowed from the session.
void FreeMarginWork(MarginWork* work) {
  if (!work) return;
  if (work->model) GlobalFree(work->model);
  if (work->entries) GlobalFree(work->entries);
  GlobalFree(work);
}

// Detaches the copy from the window before freeing it, so GetMarginWork cannot hand out freed
// memory. Without a copy it does nothing, so opening, cancelling and applying may each call it.
void ReleaseMarginWork(HWND window) {
  MarginWork* work = GetMarginWork(window);
  if (!work) return;
  RemoveControlData(window, kWorkKind, ITEM_NO_CONTROL, kWorkKey);
  FreeMarginWork(work);
}

// The edit's text as a margin in tenths of a millimetre.
bool ReadMarginText(HWND edit, WORD settingId, WORD unit, LONG* value) {
  WCHAR text[32] = {};
  GetWindowTextW(edit, text, 32);
  WORD decimals = 0;
  // The number of decimals depends on the setting and the unit, so the same text can stand for
  // different lengths.
  GetSettingDecimals(settingId, unit, &decimals);
  LONG shown = 0;
  // An empty or unreadable text is refused here. With one decimal, 12.5 is handled as the whole
  // number 125 until it is converted to a length.
  if (!text[0] || !ParseFixedPoint(text, decimals, &shown)) return false;
  *value = LengthFromDisplayed(shown, settingId, unit);
  return true;
}

// Shows a margin in the displayed unit.
void ShowMarginText(HWND edit, WORD settingId, WORD unit, LONG value) {
  WORD decimals = 0;
  GetSettingDecimals(settingId, unit, &decimals);
  WCHAR text[32] = {};
  if (FormatFixedPoint(text, decimals, FALSE, 0x40, LengthToDisplayed(value, settingId, unit)))
    SetWindowTextW(edit, text);
}

// A bound of a margin as the warning shows it.
void FormatBound(LPWSTR out, LONG value, WORD settingId, WORD unit) {
  WORD decimals = 0;
  GetSettingDecimals(settingId, unit, &decimals);
  const LONG shown = LengthToDisplayed(value, settingId, unit);
  // The shown value is a whole number with the decimals built in: 125 with one decimal prints
  // 12.5, and 1205 with two prints 12.05, where %02ld keeps the zero.
  const LONG divisor = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
  if (decimals == 0) {
    wsprintfW(out, u"%ld", shown);
  } else {
    wsprintfW(out, decimals == 1 ? u"%ld.%01ld" : u"%ld.%02ld", shown / divisor, shown % divisor);
  }
}

void ShowUnitLabels(HWND window) {
  SetUnitLabels(window, DisplayedUnit(window), kUnitLabels);
}

// Whether the margins with margin `index` as `value` leave room on the
// paper (the settings report's paper check; without it only the range is
// checked).
bool FitsPaper(CallbackContext* context, const MarginEntry* entry, LONG index, LONG value) {
  // The check gets a copy of all four margins with the index and the new value beside it, so the
  // entry stays unchanged until the caller accepts the value.
  MarginSet set{};
  std::memcpy(set.margins, entry->margins, sizeof set.margins);
  return CheckPaperDimensionAgainstMargins(context, &set, entry->paperCode, index, value, 0) == 1;
}

void ShowDoesNotFit(HWND window) {
  ShowStringMessageBox(window, IDS_PRINTER_SETTINGS, nullptr, MB_OK | MB_ICONWARNING, IDS_MARGIN_DOES_NOT_FIT, nullptr);
}

// Tests and takes the margin typed into an edit: 1 taken, 0 refused (the
// edit shows its setting's value again and keeps the focus).
bool ApplyMarginEdit(CallbackContext* context, ControlDescriptor* control, MarginWork* work) {
  HWND window = CtxGetWindow(context);
  HWND edit = GetDlgItem(window, control->controlId);
  // A missing or disabled edit has nothing to check and counts as taken, so it cannot hold the
  // user on the page.
  if (!edit || !IsWindowEnabled(edit)) return true;
  const WORD setting = ITEM_CODE_SETTING(control->settings[0]);
  const LONG j = MarginIndex(setting);
  MarginEntry* entry = CurrentEntry(context, work);
  if (j < 0 || !entry) return false;
  const WORD unit = DisplayedUnit(window);
  LONG value = 0;
  const bool parsed = ReadMarginText(edit, setting, unit, &value);
  // Both bounds are allowed values. An unreadable text counts as out of range and leads to the
  // message that names the bounds.
  const bool inRange = parsed && value >= work->minimum[j] && value <= work->maximum[j];
  if (inRange && FitsPaper(context, entry, j, value)) {
    // Copy and setting change together: the copy is what WriteMargins stores, the setting is what
    // the controls and the refusal path below read.
    entry->margins[j] = value;
    Write(context, setting, value);
    return true;
  }
  // Refused: the edit goes back to the value in the working settings, which still hold the last
  // accepted margin.
  LONG current = 0;
  Read(context, setting, &current);
  ShowMarginText(edit, setting, unit, current);
  if (inRange) {
    ShowDoesNotFit(window);
  } else {
    WCHAR low[32] = {}, high[32] = {};
    FormatBound(low, work->minimum[j], setting, unit);
    FormatBound(high, work->maximum[j], setting, unit);
    // Supplies the margin's name for the message; without a list the name is left empty.
    const OptionItemList* list = FindWindowOptionList(window, setting);
    LPWSTR text = nullptr;
    if (LoadFormattedString(window, &text, 0, IDS_VALUE_OUT_OF_RANGE,
                            static_cast<LPCWSTR>(list && list->text ? list->text : u""), static_cast<LPCWSTR>(low),
                            static_cast<LPCWSTR>(high))) {
      ShowStringMessageBox(window, IDS_PRINTER_SETTINGS, nullptr, MB_OK | MB_ICONWARNING, UI_NO_STRING, text);
      GlobalFree(text);
    }
  }
  // Set after the message box has closed, so the focus ends up in the edit and not where the box
  // returns it.
  SetFocus(edit);
  // Keeps the copy equal to the value the edit now shows.
  entry->margins[j] = current;
  return false;
}

// Builds the working copy when the page opens.
MarginWork* InitMarginWork(CallbackContext* context) {
  HWND window = CtxGetWindow(context);
  UiSession* ui = GetUiSession(window);
  ModelHandle* model = CtxGetModelHandle(context);
  // The list's papers decide which entries exist, so the page's option lists must be ready before
  // this runs.
  const OptionItemList* papers = FindWindowOptionList(window, kMarginPaper);
  LONG orientation = 1;
  if (!ui || !model || !papers || papers->count <= 0 || !papers->items || !Read(context, kOrientation, &orientation)) {
    return nullptr;
  }
  const int order = orientation == 2 ? MARGIN_ORDER_2 : MARGIN_ORDER_1;
  // GPTR zeroes the structure: the array pointers start null for FreeMarginWork, and modelCount
  // and clear start at 0.
  auto* work = static_cast<MarginWork*>(GlobalAlloc(GPTR, sizeof(MarginWork)));
  if (!work) return nullptr;
  work->orientation = orientation;
  // Just the pointer is kept, so the session must outlive the working copy.
  work->registryPath = ui->registryPath;
  work->count = static_cast<DWORD>(papers->count);
  work->entries = static_cast<MarginEntry*>(GlobalAlloc(GPTR, work->count * sizeof(MarginEntry)));
  // The model's own margins of every paper record.
  WORD records = 0;
  // A first pass to size the array: records are numbered from 1 and the first one that cannot be
  // read ends the count.
  for (WORD n = 1;; ++n) {
    DddRecord* record = nullptr;
    if (DddReadRecord(TRUE, model->model, model->partner, kPaperKind, n, &record) != 0 || !record) break;
    DddFreeRecord(record, -1);
    records = n;
  }
  // A model without paper records still gets room for one entry, so a null pointer below means
  // that the allocation failed.
  work->model = static_cast<MarginEntry*>(GlobalAlloc(GPTR, (records ? records : 1) * sizeof(MarginEntry)));
  if (!work->entries || !work->model) {
    FreeMarginWork(work);
    return nullptr;
  }
  // The second pass fills the array. Should a read fail now, the loop ends and modelCount covers
  // just the entries that were filled.
  for (WORD n = 1; n <= records; ++n) {
    DddRecord* record = nullptr;
    if (DddReadRecord(TRUE, model->model, model->partner, kPaperKind, n, &record) != 0 || !record) break;
    DddPair leftTop{}, rightBottom{};
    DddPaperMargins(record, &leftTop, &rightBottom);
    // Three orders meet here: the record gives left, top, right, bottom; ConvertMarginOrder turns
    // that into the order for the orientation; StoredToDisplayed then sorts it by margin index.
    LONG stored[4] = {leftTop.x, leftTop.y, rightBottom.x, rightBottom.y}, caller[4] = {};
    ConvertMarginOrder(MARGIN_TO_CALLER, order, stored, caller);
    MarginEntry& entry = work->model[work->modelCount++];
    entry.paperCode = DddPaperValue(record);
    StoredToDisplayed(caller, entry.margins);
    DddFreeRecord(record, -1);
  }
  // The bounds of the margin settings, the defaults and edge to edge.
  const ControlDescriptor* left = FindItemInTable(gMarginControls, sizeof gMarginControls / sizeof gMarginControls[0],
                                                  MARGIN_ID_LEFT);
  LONG minimum = 0, maximum = 0;
  // One range, taken from the row of MARGIN_ID_LEFT, serves as the bounds of all four margins.
  if (!GetItemValueRange(context, left, &minimum, &maximum)) {
    FreeMarginWork(work);
    return nullptr;
  }
  LONG defaults[4] = {};
  // The local array keeps the stored order for the fallback in the loop below, while
  // work->defaults gets the margin index order.
  GetDefaultMarginsOrdered(defaults, order);
  StoredToDisplayed(defaults, work->defaults);
  for (int j = 0; j < 4; ++j) {
    work->minimum[j] = minimum;
    work->maximum[j] = maximum;
  }
  // Every paper's margins as the store has them now.
  LONG perUser = 0;
  Read(context, kPerUser, &perUser);
  // Read once for all papers instead of once per lookup, and freed after the loop.
  PaperMarginTable* table = ReadMarginTable(ui->printer);
  for (DWORD i = 0; i < work->count; ++i) {
    MarginEntry& entry = work->entries[i];
    // entries[i] belongs to item i of the paper list. MarginPaperListItemHandler relies on this
    // when it compares i with the list box's item data.
    entry.paperCode = static_cast<WORD>(ReadTypedInt(papers->valueType, &papers->items[i].value));
    LONG looked[4] = {};
    if (LookupPaperMargins(ui->printer, entry.paperCode, looked, ui->registryPath, table, perUser == 1, order) !=
        MARGIN_OK) {
      // A paper the store knows nothing about starts with the default margins.
      std::memcpy(looked, defaults, sizeof looked);
    }
    StoredToDisplayed(looked, entry.margins);
  }
  if (table) FreeMarginTable(table);
  return work;
}

// Writes the working copy to the margin store: per user or into the
// printer's table, as the sheet's host says. 1 done.
bool WriteMargins(CallbackContext* context, MarginWork* work) {
  HWND window = CtxGetWindow(context);
  UiSession* ui = GetUiSession(window);
  if (!ui) return false;
  // Decided by the host window at the time of applying, not by the flag the margins were read
  // with.
  const BOOL perUser =
      DetectHostDialog(ui->mainSession ? ui->mainSession->parent : nullptr, ui->printerName, ui->sheetMode) != 0;
  // After the defaults button the old margins are cleared first, so that clearing cannot remove
  // what is written below.
  if (work->clear && ClearMargins(ui->printer, perUser, work->registryPath) != MARGIN_OK) return false;
  LONG userMargins = 0;
  // With setting 387 off there is nothing to store and the apply goes on as a success; a clear
  // asked for has been done by then.
  if (!Read(context, kUserMargins, &userMargins) || userMargins != 1) return true;
  const int order = work->orientation == 2 ? MARGIN_ORDER_2 : MARGIN_ORDER_1;
  // The per-user store is written paper by paper and needs no table. For the printer the table is
  // required, and failing to read it fails the apply.
  PaperMarginTable* table = perUser ? nullptr : ReadMarginTable(ui->printer);
  if (!perUser && !table) return false;
  bool ok = true;
  // The first failure ends the loop. Per-user margins written before it stay written.
  for (DWORD i = 0; ok && i < work->count; ++i) {
    LONG stored[4] = {};
    DisplayedToStored(work->entries[i].margins, stored);
    ok = (perUser ? WriteUserMargins(ui->printer, work->registryPath, work->entries[i].paperCode, stored, order)
                  : SetMarginTableEntry(ui->printer, work->entries[i].paperCode, stored, table, order)) == MARGIN_OK;
  }
  // The printer's table is saved once, and only if each paper was set without error.
  if (ok && table) ok = SaveMarginTable(ui->printer, table) == MARGIN_OK;
  if (table) FreeMarginTable(table);
  // Records which store now holds the margins, so that the next InitMarginWork reads from the same
  // one.
  return ok && Write(context, kPerUser, perUser ? 1 : 0);
}

// The framework's PSN_APPLY handling of the page, which the margin
// writing runs before.
FrameworkHandler g_frameworkApply = nullptr;

// Writes the margins before the framework handles the apply. If writing fails, the framework
// handler is not run and the working copy is kept, so the user can correct something and apply
// again. Without a working copy the message goes straight to the framework.
INT_PTR PaperMarginApply(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id,
                         DispatchRecord* record) {
  MarginWork* work = GetMarginWork(window);
  if (work && record && !WriteMargins(record->context, work)) {
    // A dialog procedure gives its real answer through DWLP_MSGRESULT and returns nonzero to say
    // that it did; this answer keeps the sheet open on this page.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
    return 1;
  }
  const INT_PTR result = g_frameworkApply ? g_frameworkApply(window, message, wParam, lParam, id, record) : 0;
  // The working copy goes only after every control has seen the apply: a
  // control that found it gone would refuse the apply and keep the sheet
  // open.
  ReleaseMarginWork(window);
  return result;
}

// Column 0 holds the control id, so callers pass 1 or higher. A control not in the table gives 0,
// which means no icon.
LONG IconOf(const LONG table[][3], size_t rows, LONG controlId, LONG column) {
  for (size_t i = 0; i < rows; ++i)
    if (table[i][0] == controlId) return table[i][column];
  return 0;
}

// Icon callbacks answer 0 with an icon.
LONG MarginIconOf(CallbackContext* context, WORD, LONG controlId, LONG* iconId) {
  LONG orientation = 0;
  if (!Read(context, kOrientation, &orientation)) return 1;
  *iconId = MarginIconId(controlId, orientation);
  // Id 0 means that no icon fits and turns into the answer 1.
  return *iconId == 0;
}

// Picks the picture from settings 382 and 437. A value at or beyond the length of the option list
// has no picture and answers 1, as does a setting that cannot be read.
LONG EdgeIconOf(CallbackContext* context, WORD, LONG controlId, LONG* iconId) {
  LONG edge = 0, binding = 0;
  if (!Read(context, 382, &edge) || !Read(context, 437, &binding)) return 1;
  const OptionItemList* list = FindOptionList(context, 382);
  if (list && edge >= list->count) return 1;
  *iconId = EdgeIconId(controlId, edge, binding);
  return *iconId == 0;
}

}  // namespace

// Each table takes its row count from the array, so rows can be added without a change here.
ItemTable g_DialogItems14 = {gShiftControls, sizeof gShiftControls / sizeof gShiftControls[0], 1630, nullptr,
                             nullptr, 0};
ItemTable g_DialogItems29 = {gEdgeControls, sizeof gEdgeControls / sizeof gEdgeControls[0], 8040, nullptr, nullptr,
                             0};
ItemTable g_DialogItems28 = {gMarginControls, sizeof gMarginControls / sizeof gMarginControls[0], 9060, nullptr,
                             nullptr, 0};

// Gives 0 for an index outside 0 to 3. MarginIndex is the way back.
WORD MarginSetting(LONG index) { return index >= 0 && index < 4 ? kMarginSettings[index] : 0; }

// Gives -1 for a setting that is not one of the four margins; callers must check before indexing
// unless their row guarantees a margin setting.
LONG MarginIndex(WORD settingId) {
  for (LONG j = 0; j < 4; ++j)
    if (kMarginSettings[j] == settingId) return j;
  return -1;
}

// Turns the store's order into the margin index order: 10, 20, 30, 40 becomes 40, 10, 30, 20. The
// input is copied first, so both arguments may be the same array.
void StoredToDisplayed(const LONG s[4], LONG d[4]) {
  const LONG copy[4] = {s[0], s[1], s[2], s[3]};
  d[0] = copy[3];
  d[1] = copy[0];
  d[2] = copy[2];
  d[3] = copy[1];
}

// The exact inverse of StoredToDisplayed: 40, 10, 30, 20 becomes 10, 20, 30, 40 again. The two
// must be changed together, or margins would move to another side each time they are loaded and
// saved.
void DisplayedToStored(const LONG d[4], LONG s[4]) {
  const LONG copy[4] = {d[0], d[1], d[2], d[3]};
  s[0] = copy[1];
  s[1] = copy[3];
  s[2] = copy[2];
  s[3] = copy[0];
}

// Null before the page has built its copy, when building failed, and after an apply or a cancel,
// so each caller tests the result.
MarginWork* GetMarginWork(HWND page) {
  return static_cast<MarginWork*>(FindControlData(page, kWorkKind, ITEM_NO_CONTROL, kWorkKey));
}

// The orientation is also the column of the table, which is why values other than 1 and 2 are
// turned away first. Control 1662 with orientation 2 gives 881.
LONG MarginIconId(LONG controlId, LONG orientation) {
  static const LONG kIcons[][3] = {{1661, 876, 900}, {1662, 882, 881}, {1663, 884, 883}, {1664, 880, 879}};
  if (orientation != 1 && orientation != 2) return 0;
  return IconOf(kIcons, 4, controlId, orientation);
}

// The binding picks the column, and differently for the two controls: 2 or 3 takes the second
// column for 1645, 1 or 3 does so for 1646. Value 1 with binding 1 gives 875 and 898; with binding
// 3 it gives 1001 and 898.
LONG EdgeIconId(LONG controlId, LONG v, LONG binding) {
  static const LONG kFirst[5][2] = {{893, 1003}, {875, 1001}, {896, 1004}, {890, 1002}, {887, 1005}};
  static const LONG kSecond[5][2] = {{891, 892}, {897, 898}, {894, 895}, {888, 889}, {885, 886}};
  if (v < 0 || v > 4) return 0;
  if (controlId == 1645) return kFirst[v][binding == 2 || binding == 3];
  if (controlId == 1646) return kSecond[v][binding == 1 || binding == 3];
  return 0;
}

INT_PTR CALLBACK MarginShiftPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, MARGIN_SHIFT_PAGE_INDEX, UI_DIALOG_NESTED_PAGE);
}

INT_PTR CALLBACK NestedPage29Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, MARGIN_EDGE_PAGE_INDEX, UI_DIALOG_NESTED_PAGE);
}

// Looks up the framework's handler itself so that it can put PaperMarginApply in front of it for
// PSN_APPLY. Other messages are dispatched with the handler that was found.
INT_PTR CALLBACK PaperMarginPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LONG column = -1;
  FrameworkHandler handler = LookupMessageHandler(message, wParam, lParam, UI_DIALOG_NESTED_PAGE, &column);
  if (NotifyCode(message, lParam) == static_cast<UINT>(PSN_APPLY)) {
    // Must be set before the dispatch below, because PaperMarginApply calls it to finish the
    // apply.
    g_frameworkApply = handler;
    handler = PaperMarginApply;
  }
  return DispatchDialogMessage(window, message, wParam, lParam, MARGIN_PAGE_INDEX, UI_DIALOG_NESTED_PAGE, handler);
}

// Owns the lifetime of the working copy: WM_INITDIALOG builds it and attaches it to the window,
// and a cancel releases it. If building fails the page still opens, but without a copy the edit
// and spin handlers answer 1.
LONG PaperMarginNotifyItemHandler(CallbackContext* context, UINT message, WPARAM, LPARAM lParam, ControlDescriptor*,
                                  LPVOID) {
  HWND window = CtxGetWindow(context);
  if (message == WM_INITDIALOG) {
    // Drops a copy left from an earlier initialisation, which would otherwise be lost or found in
    // place of the new one.
    ReleaseMarginWork(window);
    MarginWork* work = InitMarginWork(context);
    if (!work) return 0;
    if (AddControlData(window, kWorkKind, ITEM_NO_CONTROL, kWorkKey, work) != 0) {
      // Not attached means that no later call could find the copy, so it is freed at once.
      FreeMarginWork(work);
      return 0;
    }
    ShowUnitLabels(window);
    return 0;
  }
  const UINT code = NotifyCode(message, lParam);
  if (IsSetActive(message, lParam)) {
    ShowUnitLabels(window);
  } else if (code == static_cast<UINT>(PSN_RESET)) {
    // Cancelled: the working copy goes and the store stays as it was. (After
    // an apply the apply itself releases it, once the margins are written.)
    ReleaseMarginWork(window);
  }
  return 0;
}

// On activation the list moves to the paper of the job, setting 8, if that paper has an entry.
// Otherwise the selection made by the standard handling stays.
LONG MarginPaperListItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                ControlDescriptor* control, LPVOID params) {
  // Runs first so that the list box is filled before an item is looked for and selected.
  const LONG result = Chain(context, message, wParam, lParam, control, params);
  if (!IsSetActive(message, lParam)) return result;
  HWND window = CtxGetWindow(context);
  MarginWork* work = GetMarginWork(window);
  LONG paper = 0;
  if (!work || !Read(context, kPaperSize, &paper)) return result;
  for (DWORD i = 0; i < work->count; ++i) {
    if (work->entries[i].paperCode != static_cast<WORD>(paper)) continue;
    Write(context, kMarginPaper, paper);
    // Makes the control take over the setting just written, before its list box selection is moved
    // to match.
    ReadItemSettings(context, control);
    HWND list = GetDlgItem(window, control->controlId);
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) {
      // Compares the item data, not the position, because the list box may show the papers in
      // another order than the entries.
      if (SendMessageW(list, LB_GETITEMDATA, k, 0) == static_cast<LRESULT>(i)) SendMessageW(list, LB_SETCURSEL, k, 0);
    }
    break;
  }
  return result;
}

// On activation or refresh shows the margin for the selected paper; when the edit is left, checks
// what was typed. An answer of 1 refuses. The rows that use this handler carry settings 1825 to
// 1828, so the margin index is valid here.
LONG MarginEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  MarginWork* work = GetMarginWork(window);
  if (!work) return 1;
  const WORD setting = ITEM_CODE_SETTING(control->settings[0]);
  const LONG j = MarginIndex(setting);
  HWND edit = GetDlgItem(window, control->controlId);
  LONG userMargins = 0;
  Read(context, kUserMargins, &userMargins);
  if (IsActivation(message, lParam)) {
    LONG value = 0;
    // With user margins on, the value comes from the working copy and can be edited.
    if (userMargins == 1) {
      if (MarginEntry* entry = CurrentEntry(context, work)) value = entry->margins[j];
      SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
    } else {
      // The model's margins for the paper, shown only.
      LONG edge = 0, paper = 0;
      Read(context, kEdgeToEdge, &edge);
      Read(context, kMarginPaper, &paper);
      const MarginEntry* entry = ModelEntry(work, static_cast<WORD>(paper));
      // Edge to edge printing shows 0 for each margin, and so does a paper the model has no record
      // for.
      value = edge == 1 ? 0 : entry ? entry->margins[j] : 0;
      SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    }
    // Written before the control is refreshed, so that the standard handling works with the new
    // value and not with that of the paper shown before.
    Write(context, setting, value);
    ReadItemSettings(context, control);
    const LONG result = Chain(context, message, wParam, lParam, control, params);
    // Last, so that this text stands whatever the standard handling put into the edit.
    ShowMarginText(edit, setting, DisplayedUnit(window), value);
    return result;
  }
  // Three ways out of the edit lead to the same check: losing the focus, leaving the page and an
  // explicit validation.
  const bool leaving = (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) ||
                       NotifyCode(message, lParam) == static_cast<UINT>(PSN_KILLACTIVE) ||
                       message == UI_MSG_VALIDATE;
  if (leaving) {
    // Read-only margins were not typed by the user, so there is nothing to test.
    if (userMargins != 1) return 0;
    // The standard handling is not called on this path; ApplyMarginEdit has read, tested and
    // stored the text itself.
    if (!ApplyMarginEdit(context, control, work)) return 1;
    CtxSetPendingFlag(context, 1);
    return 0;
  }
  return Chain(context, message, wParam, lParam, control, params);
}

// Tests the step of the arrows against the paper before the standard handling may take it. It
// answers 1 when there is no working copy or no entry for the selected paper.
LONG MarginSpinItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  MarginWork* work = GetMarginWork(window);
  if (!work) return 1;
  LONG userMargins = 0;
  Read(context, kUserMargins, &userMargins);
  HWND spin = GetDlgItem(window, control->controlId);
  if (IsActivation(message, lParam)) {
    const LONG result = Chain(context, message, wParam, lParam, control, params);
    // After the standard handling, so that the arrows end up off whenever the margins are
    // read-only.
    EnableWindow(spin, userMargins == 1);
    return result;
  }
  if (message != WM_VSCROLL) return Chain(context, message, wParam, lParam, control, params);
  const WORD setting = ITEM_CODE_SETTING(control->settings[0]);
  const LONG j = MarginIndex(setting);
  MarginEntry* entry = CurrentEntry(context, work);
  if (!entry || j < 0) return 1;
  // The value the spin would give, tested against the paper first.
  const LONG position = static_cast<SHORT>(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)));
  // The spin counts in the displayed unit, the working copy in tenths of a millimetre.
  const LONG value = LengthFromDisplayed(position, setting, DisplayedUnit(window));
  LONG result = 0;
  if (FitsPaper(context, entry, j, value)) {
    result = Chain(context, message, wParam, lParam, control, params);
  } else {
    // Puts the arrows back to the margin that still holds; otherwise the next step would start
    // from the refused value.
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(LengthToDisplayed(entry->margins[j], setting, DisplayedUnit(window)), 0));
    ShowDoesNotFit(window);
  }
  LONG current = 0;
  // On both paths the copy follows the setting, so a step the standard handling limited is stored
  // as it was limited.
  if (Read(context, setting, &current)) entry->margins[j] = current;
  return result;
}

// The labels are redrawn after the radio button's own handling, which may have changed the
// displayed unit they are read from.
LONG MarginUnitItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params) {
  const LONG result = UnitRadioItemHandler(context, message, wParam, lParam, control, params);
  HWND window = CtxGetWindow(context);
  if (GetMarginWork(window)) ShowUnitLabels(window);
  return result;
}

// The icon table knows orientations 1 and 2 only, so with more than two to choose from the icons
// are left alone.
LONG MarginIconItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID) {
  const OptionItemList* orientations = FindOptionList(context, kOrientation);
  if (orientations && orientations->count > 2) return 0;
  return UpdateItemIcon(context, message, wParam, lParam, control, MarginIconOf);
}

// Resets the working copy after the button's standard action. The margin store is not touched
// until the sheet is applied, so the reset can still be cancelled.
LONG MarginDefaultsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params) {
  const LONG result = Chain(context, message, wParam, lParam, control, params);
  if (message != WM_COMMAND) return result;
  MarginWork* work = GetMarginWork(CtxGetWindow(context));
  if (!work) return 1;
  // Tells WriteMargins to clear the stored margins before it writes the new ones.
  work->clear = 1;
  // Applies to each paper in the list, not just the selected one.
  for (DWORD i = 0; i < work->count; ++i) std::memcpy(work->entries[i].margins, work->defaults, sizeof work->defaults);
  CtxSetPendingFlag(context, 1);
  return result;
}

// Shows the controls of the edge page that belong to setting 459 being 1. It acts on activation
// and on a refresh in which 459 changed; other messages pass with 0.
LONG NestedPage29NotifyItemHandler(CallbackContext* context, UINT message, WPARAM, LPARAM lParam,
                                   ControlDescriptor*, LPVOID) {
  const bool activated = IsSetActive(message, lParam);
  if (!activated && !(message == UI_MSG_REFRESH && CtxIsSettingChanged(context, 459))) return 0;
  LONG value = 0;
  if (!Read(context, 459, &value)) return 0;
  HWND window = CtxGetWindow(context);
  for (LONG id : {2781, 2782, 2785, 2784, 2771, 2772}) {
    HWND control = GetDlgItem(window, id);
    if (!control) continue;
    ShowWindow(control, value == 1 ? SW_SHOW : SW_HIDE);
    // Disabled as well as hidden, so that they cannot be reached by an access key.
    EnableWindow(control, value == 1);
  }
  return 0;
}

// Serves both icon rows; EdgeIconOf tells them apart by the control id.
LONG NestedPage29IconItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 ControlDescriptor* control, LPVOID) {
  return UpdateItemIcon(context, message, wParam, lParam, control, EdgeIconOf);
}
