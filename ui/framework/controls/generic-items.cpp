// Item handlers shared by the pages that show lengths: the millimetre/inch
// radio pair that switches the UI session's displayed unit, the unit labels
// beside the edits and the labels that show a length setting's name with its
// range; and the small helpers pages use to show a control by another
// control's value, to rebuild a setting's option list and to open the
// printer's web page.
#include <windows.h>

#include <win/controls.h>
#include <win/prsht.h>

#include <string>

#include <kemaro/drvcore/default-settings.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/paper-slots.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/generic-items.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Size of the unit text buffer in characters, terminator included. LoadStringW cuts a longer
// resource string to 31 characters.
constexpr int kUnitChars = 32;

// A WM_NOTIFY without a header counts as an activation, so the null test has to come before the
// notification code is read.
bool IsRefresh(UINT message, LPARAM lParam) {
  if (message == UI_MSG_REFRESH) return true;
  return message == WM_NOTIFY &&
         (!lParam || reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE));
}

// Passes the message on to the handler of the control's type, which the context supplies, and
// gives 0 when there is none. The item handlers below add their own work before or after this
// call.
LONG RunTypeHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                    ControlDescriptor* control, LPVOID params) {
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : 0;
}

// The zeroed buffer makes a failed load come back as an empty string, the same result as a missing
// resource module. SetUnitLabels takes empty as failure.
std::u16string UnitText(WORD unit) {
  WCHAR text[kUnitChars] = {};
  HMODULE resources = GetResourceModule();
  if (!resources) return {};
  LoadStringW(resources, unit == DISPLAYED_UNIT_INCH ? IDS_UNIT_INCHES : IDS_UNIT_MILLIMETRES, text, kUnitChars);
  return text;
}

// A bound in hundredths of an inch rounded half up to tenths of an inch
// (a multiple of 10), the sign kept.
LONG RoundToTenths(LONG value) {
  LONG magnitude = value < 0 ? -value : value;
  // The integer division drops the last digit once 5 is added: 844 becomes 849 and then 840, while
  // 845 becomes 850. Working on the magnitude turns -845 into -850, where a plain half up would
  // give -840.
  magnitude = (magnitude + 5) / 10 * 10;
  return value < 0 ? -magnitude : magnitude;
}

// Copies the formatted number into a string object and frees the formatter's buffer on success and
// failure alike. An empty result tells FormatDimensionRange that the number could not be
// formatted.
std::u16string NumberText(WORD decimals, LONG value) {
  LPWSTR text = nullptr;
  std::u16string result;
  if (FormatSettingNumber(&text, decimals, TRUE, SETTING_TYPE_LONG, &value) && text) result = text;
  FreeIfSet(text);
  return result;
}

}  // namespace

// ---- the unit radio pair and the unit labels -------------------------------------------

LONG UnitRadioItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params) {
  // The type handler goes first, so on a refresh the check marks set below from the session's unit
  // are the ones that stay.
  LONG result = RunTypeHandler(context, message, wParam, lParam, control, params);
  auto* pair = static_cast<const UnitRadioParams*>(params);
  UiSession* ui = context ? GetUiSession(context->window) : nullptr;
  // The first id is the millimetre button and the second the inch button, so a list with fewer
  // than two ids cannot be read.
  if (!ui || !pair || !pair->ids || pair->count < 2) return 1;
  const LONG millimetres = pair->ids[0], inches = pair->ids[1];
  if (IsRefresh(message, lParam)) {
    // CheckRadioButton wants the lower id first and clears the buttons in that id range before
    // checking one. With ids 1050 for millimetres and 1049 for inches the range passed is 1049 to
    // 1050.
    CheckRadioButton(context->window, millimetres < inches ? millimetres : inches,
                     millimetres < inches ? inches : millimetres,
                     ui->displayedUnit == DISPLAYED_UNIT_INCH ? inches : millimetres);
  } else if (message == WM_COMMAND) {
    // A click on a button of the pair: no setting changes, but every control
    // of the page shows its value again in the new unit.
    if (HIWORD(wParam) != BN_CLICKED) return result;
    WORD unit = LOWORD(wParam) == inches ? DISPLAYED_UNIT_INCH : DISPLAYED_UNIT_MM;
    SetDisplayedUnit(ui, unit);
    // GPTR zeroes the block, so the list of changed settings holds a single 0 word and names no
    // setting. The block is handed over with the report and not freed here. If the allocation
    // fails, the unit is still switched but no change is reported.
    if (auto* empty = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof(WORD)))) CtxSetChanges(context, 1, empty, control);
  }
  return result;
}

LONG UnitLabelItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params) {
  if (context && control && IsRefresh(message, lParam)) {
    UiSession* ui = GetUiSession(context->window);
    // SetUnitLabels reads ids up to a 0, so the single label needs this terminator.
    const LONG ids[] = {control->controlId, 0};
    if (ui) SetUnitLabels(context->window, ui->displayedUnit, ids);
  }
  return RunTypeHandler(context, message, wParam, lParam, control, params);
}

// Ids without a control in the window are skipped and the result is still TRUE. FALSE means a
// missing argument or a unit text that could not be loaded.
BOOL SetUnitLabels(HWND window, WORD unit, const LONG* ids) {
  if (!window || !ids) return FALSE;
  std::u16string text = UnitText(unit);
  if (text.empty()) return FALSE;
  for (const LONG* id = ids; *id; ++id)
    if (HWND control = GetDlgItem(window, *id)) SetWindowTextW(control, text.c_str());
  return TRUE;
}

// ---- range labels ----------------------------------------------------------------------

BOOL FormatDimensionRange(HWND window, WORD settingId, LONG minimum, LONG maximum, WORD unit, LONG* decimals,
                          LPWSTR text, DWORD capacity) {
  if (!text || capacity == 0) return FALSE;
  if (unit == DISPLAYED_UNIT_INCH) {
    // The bounds must be in inch units before the rounding below, because RoundToTenths works on
    // hundredths of an inch.
    minimum = ToInchUnits(minimum, settingId);
    maximum = ToInchUnits(maximum, settingId);
    DWORD flags[2] = {};
    UiSession* ui = GetUiSession(window);
    if (ui && GetUnitModeFlags(ui, flags) && flags[1] && IsUserPaperSettingId(settingId)) {
      minimum = RoundToTenths(minimum);
      maximum = RoundToTenths(maximum);
    }
  }
  WORD places = 0;
  GetSettingDecimals(settingId, unit, &places);
  // Written before the texts are built, so the caller gets the number of places even when the
  // function later returns FALSE.
  if (decimals) *decimals = places;
  std::u16string low = NumberText(places, minimum), high = NumberText(places, maximum), units = UnitText(unit);
  if (low.empty() || high.empty()) return FALSE;
  LPWSTR formatted = nullptr;
  if (!LoadFormattedString(window, &formatted, static_cast<LONG>(capacity), IDS_RANGE_FORMAT, low.c_str(),
                           high.c_str(), units.c_str()) ||
      !formatted) {
    // A failed call may still have left a string behind, so it is freed on this path too.
    FreeIfSet(formatted);
    return FALSE;
  }
  // Copies at most capacity - 1 characters and always terminates, which is why a capacity of 0 is
  // refused at the top.
  lstrcpynW(text, formatted, static_cast<int>(capacity));
  FreeIfSet(formatted);
  return TRUE;
}

LONG RangeLabelItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params) {
  if (context && control && control->controlId != ITEM_NO_CONTROL && IsRefresh(message, lParam) &&
      GetItemSettingCount(control) > 0) {
    HWND window = context->window;
    WORD settingId = ITEM_CODE_SETTING(control->settings[0]);
    LONG minimum = 0, maximum = 0;
    UiSession* ui = GetUiSession(window);
    if (ui && GetItemValueRange(context, control, &minimum, &maximum)) {
      // The shown bounds start as the unscaled ones, so they hold a defined value even if the
      // scaling writes nothing.
      LONG shownMinimum = minimum, shownMaximum = maximum;
      ScaleSettingValue(SCALE_TO_DISPLAYED, settingId, SETTING_TYPE_LONG, &minimum, &shownMinimum);
      ScaleSettingValue(SCALE_TO_DISPLAYED, settingId, SETTING_TYPE_LONG, &maximum, &shownMaximum);
      WCHAR range[UI_LABEL_CHARS] = {};
      LONG decimals = 0;
      WCHAR label[UI_LABEL_CHARS] = {};
      // A setting the model database does not name keeps its label.
      if (FormatDimensionRange(window, settingId, shownMinimum, shownMaximum, ui->displayedUnit, &decimals, range,
                               UI_LABEL_CHARS) &&
          ComposeSettingLabel(window, label, settingId, control->accessKeyId, UI_STRING_LABEL_SUFFIX, range)) {
        if (HWND text = GetDlgItem(window, control->controlId)) SetWindowTextW(text, label);
      }
    }
  }
  return RunTypeHandler(context, message, wParam, lParam, control, params);
}

// ---- controls shown by another control -------------------------------------------------

BOOL TestLinkedItemCondition(CallbackContext* context, HWND window, const ControlDescriptor* control,
                             const LinkedCondition* condition, BOOL* visible) {
  (void)control;
  // FALSE means the condition could not be tested and leaves *visible untouched. A condition that
  // is tested and not met returns TRUE with *visible set to FALSE.
  if (!context || !window || !condition || !visible) return FALSE;
  if (context->dialogIndex == UI_NO_DIALOG) return FALSE;
  const ControlDescriptor* linked = FindItemByControlId(window, context->dialogIndex, condition->linkedControlId);
  if (!linked) return FALSE;
  *visible = TRUE;
  SettingValue* value = GetSelectedSettingValue(window, linked);
  // A linked control without a current value does not hide anything.
  if (!value) return TRUE;
  // The linked control must currently stand for the setting the condition names. Its value counts
  // only when compare is 1; with another compare the matching setting is enough.
  if (value->settingId != static_cast<WORD>(condition->settingId)) {
    *visible = FALSE;
  } else if (condition->compare == 1) {
    // The condition's LONG is first stored in the linked value's own type, so that both sides of
    // the comparison have the same form.
    SETTING_VALUE wanted = 0;
    LONG number = condition->value;
    StoreTypedValue(value->valueType, &wanted, &number);
    if (CompareTypedValues(value->valueType, &value->value, &wanted) != 0) *visible = FALSE;
  }
  return TRUE;
}

BOOL ShowItemByLinkedCondition(CallbackContext* context, HWND window, const ControlDescriptor* control,
                               const LinkedCondition* condition) {
  BOOL visible = TRUE;
  if (!control || !TestLinkedItemCondition(context, window, control, condition, &visible)) return FALSE;
  // Reading the condition here relies on the test above, which has already refused a null one.
  for (LONG id : {control->controlId, condition->secondControlId}) {
    if (id == ITEM_NO_CONTROL) continue;
    HWND shown = GetDlgItem(window, id);
    if (!shown) continue;
    ShowWindow(shown, visible ? SW_SHOW : SW_HIDE);
    // Hiding alone would leave the control's access key working. Showing also enables the control
    // whatever its earlier state, so a disabled state that should last has to be applied after
    // this call.
    EnableWindow(shown, visible);
  }
  return TRUE;
}

// ---- option lists built again ----------------------------------------------------------

BOOL RefreshOptionList(HWND window, LONG dialogIndex, WORD settingId) {
  (void)dialogIndex;
  UiSession* ui = GetUiSession(window);
  KeyedList* cache = GetOptionListCache(ui);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!ui || !cache || !ui->model || !GetWindowSettingsBuffers(window, &settings, &printerData)) return FALSE;
  // Only a list that is already cached is built again; a setting without an entry returns FALSE
  // and gets none.
  auto* entry = static_cast<OptionListCacheEntry*>(KeyedListFind(cache, settingId, 0));
  if (!entry) return FALSE;
  DWORD flags[2] = {};
  GetUnitModeFlags(ui, flags);
  UnitSelector units{static_cast<BOOL>(flags[0]), static_cast<BOOL>(flags[1])};
  OptionItemList* built = BuildOptionList(ui->printer, ui->model, settingId, GetResourceModule(), nullptr, nullptr,
                                          reinterpret_cast<PDEVMODEW>(settings), printerData, &units);
  // The new list is built before anything is replaced, so a failure here leaves the cached list
  // and the option states as they were.
  if (!built) return FALSE;
  // The windows that hold the list keep their references to the new one.
  KeyedList* states = GetOptionStateTable(window);
  // The states are kept per option and must match the new number of options, so the old ones go
  // before a list of the new size is made.
  if (states) FreeOptionStateList(settingId, states, window);
  if (CreateOptionStateList(window, settingId, built->count > 0 ? built->count : 0) < 0) {
    // The cache has not taken the new list yet, so it is freed here and the entry keeps the old
    // one.
    ItemListFree(built);
    return FALSE;
  }
  // The old list goes only after every step that can fail. The entry itself stays in place and
  // owns the new list; option pointers taken from the old list must be fetched again.
  ItemListFree(entry->list);
  entry->list = built;
  return TRUE;
}

// ---- the printer web page button --------------------------------------------------------

LONG PrinterWebPageButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params) {
  LONG result = RunTypeHandler(context, message, wParam, lParam, control, params);
  if (message != WM_COMMAND) return result;
  // For a command the type handler's result is dropped: 0 reports that the page was opened, 1 that
  // it was not.
  return OpenPrinterWebPage(context) ? 0 : 1;
}
