// The range controls: the up-down control that steps the numeric edit
// beside it, the scroll bar and the trackbar. Each shows the value of its
// control's active setting as a position within the setting's range and
// hands a new position to ApplyItemChange; a refused value puts the old
// position back.
#include <windows.h>

#include <win/commctrl.h>
#include <win/controls.h>
#include <win/prsht.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// A setting with this id is turned away by ApplyValue before anything is converted or stored.
constexpr WORD kNeverApplied = 0xFFFF;

// A WM_NOTIFY with a null lParam counts as activation too; testing for null first keeps the header
// from being read through a null pointer.
bool IsActivation(UINT message, LPARAM lParam) {
  return message == WM_NOTIFY &&
         (!lParam || reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE));
}

bool Hidden(WORD state) { return state == ITEM_STATE_DISABLED || state == ITEM_STATE_HIDDEN; }

// Gives null when there is no context, no control, no control id or no such child in the dialog.
// The handlers test for this first and then do nothing.
HWND WindowOf(CallbackContext* context, const ControlDescriptor* control) {
  if (!context || !control || control->controlId == ITEM_NO_CONTROL) return nullptr;
  return GetDlgItem(context->window, control->controlId);
}

// The current value of the control's active setting, scaled to its
// displayed form when asked.
bool CurrentValue(CallbackContext* context, ControlDescriptor* control, bool scale, LONG* out) {
  SettingValue* value = GetSelectedSettingValue(context->window, control);
  if (!value) return false;
  LONG number = ReadTypedInt(value->valueType, &value->value);
  // Scaling works in place: number is both source and target, and the setting's own value stays as
  // it is.
  if (scale) ScaleSettingValue(SCALE_TO_DISPLAYED, value->settingId, value->valueType, &number, &number);
  *out = number;
  return true;
}

// Fills both ends so that minimum is never above maximum, which Clamp and ScrollMapping rely on.
// When it returns false the two numbers must not be used.
bool Range(CallbackContext* context, ControlDescriptor* control, bool scale, LONG* minimum, LONG* maximum) {
  if (!GetItemValueRange(context, control, minimum, maximum)) return false;
  if (scale) {
    const WORD id = GetSelectedSettingId(context->window, control);
    ScaleSettingValue(SCALE_TO_DISPLAYED, id, SETTING_TYPE_LONG, minimum, minimum);
    ScaleSettingValue(SCALE_TO_DISPLAYED, id, SETTING_TYPE_LONG, maximum, maximum);
  }
  // Runs after scaling, so the order holds for the numbers the caller gets, whichever way round
  // the ends came out.
  if (*minimum > *maximum) {
    LONG swap = *minimum;
    *minimum = *maximum;
    *maximum = swap;
  }
  return true;
}

// Needs minimum <= maximum. With 1 to 99, 0 gives 1 and 120 gives 99.
LONG Clamp(LONG value, LONG minimum, LONG maximum) {
  return value < minimum ? minimum : (value > maximum ? maximum : value);
}

// Applies a value in the displayed form; the ApplyItemChange result.
LONG ApplyValue(CallbackContext* context, ControlDescriptor* control, bool scale, LONG number) {
  SettingValue* value = GetSelectedSettingValue(context->window, control);
  if (!value || value->settingId == kNeverApplied) return 0;
  if (scale) ScaleSettingValue(SCALE_TO_STORED, value->settingId, value->valueType, &number, &number);
  // Cleared first, so that a type narrower than the slot leaves no stray bytes beside the stored
  // value.
  SETTING_VALUE slot = 0;
  StoreTypedValue(value->valueType, &slot, &number);
  // ApplyItemChange may allocate this list. After a change it is handed to CtxSetChanges; after
  // any other result it is freed here, so each path deals with it once.
  WORD* changed = nullptr;
  LONG result = ApplyItemChange(context, control, value, &slot, &changed);
  if (result == ITEM_CHANGE_CHANGED) {
    CtxSetChanges(context, 1, changed, control);
    CtxSetCommandResult(context, 1);
  } else if (changed) {
    GlobalFree(changed);
  }
  return result;
}

WORD SettingStateOf(CallbackContext* context, const ControlDescriptor* control) {
  // Stays in force if the call below leaves the state unset, so the control then counts as visible
  // and enabled.
  WORD state = ITEM_STATE_NORMAL;
  GetSelectionSettingState(context->window, control, &state, nullptr);
  return state;
}

// ---- up-down ----------------------------------------------------------------------------------

struct Buddy {
  ControlDescriptor* control = nullptr;
  NumericEditParams* params = nullptr;
  HWND window = nullptr;
};

// All members stay null when no numeric edit is found, so a caller that has checked window may use
// control. params needs its own check, since an edit can be found without any.
Buddy BuddyOf(CallbackContext* context, ControlDescriptor* upDown) {
  Buddy buddy;
  auto* edit = const_cast<ControlDescriptor*>(
      FindSiblingItemOfType(context, context->window, upDown, CONTROL_TYPE_NUMERIC_EDIT));
  if (!edit) return buddy;
  buddy.control = edit;
  // The edit's params point to a slot that holds the pointer, not to the parameters themselves,
  // hence the two steps.
  auto slot = static_cast<NumericEditSlot*>(edit->params);
  buddy.params = slot ? *slot : nullptr;
  buddy.window = WindowOf(context, edit);
  return buddy;
}

bool UpDownScaled(const UpDownParams* params) { return params && params->scale; }

// Activation passes setRange as true, a refresh only moves the position. The range goes first
// because the up-down limits a new position to the range it has at that moment.
void ShowUpDownPosition(CallbackContext* context, ControlDescriptor* control, UpDownParams* params, HWND upDown,
                        bool setRange) {
  const bool scale = UpDownScaled(params);
  LONG minimum = 0, maximum = 0, current = 0;
  // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, the reverse
  // of TBM_SETRANGE further down.
  if (setRange && Range(context, control, scale, &minimum, &maximum))
    SendMessageW(upDown, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(maximum), static_cast<WORD>(minimum)));
  if (CurrentValue(context, control, scale, &current)) SendMessageW(upDown, UDM_SETPOS, 0, MAKELPARAM(current, 0));
}

// ---- scroll bar -------------------------------------------------------------------------------

// Positions count from 0 when the range starts below 0; a bar of
// orientation 0 has its maximum at the top.
struct ScrollMapping {
  LONG minimum = 0, maximum = 0;
  bool topIsMaximum = false;
  // Zero for a range such as 1 to 99, which keeps its own numbers as positions; -10 for a range of
  // -10 to 30, so that positions run from 0 to 40.
  LONG shift() const { return minimum < 0 ? minimum : 0; }
  // Mirrors first, then shifts. With -10 to 30 and the maximum at the top, 25 becomes 30 - 10 - 25
  // = -5, and less the shift of -10 that is position 5.
  LONG toPosition(LONG value) const {
    LONG v = topIsMaximum ? maximum + minimum - value : value;
    return v - shift();
  }
  // Undoes toPosition in reverse order: position 5 in that range gives 5 - 10 = -5, then 30 - 10 +
  // 5 = 25. A change to one of the two must be matched in the other.
  LONG toValue(LONG position) const {
    LONG v = position + shift();
    return topIsMaximum ? maximum + minimum - v : v;
  }
};

// Works on stored values, never scaled ones, so callers must pair it with an unscaled
// CurrentValue. Without params the maximum is at the bottom or right.
bool MappingOf(CallbackContext* context, ControlDescriptor* control, const ScrollBarParams* params,
               ScrollMapping* mapping) {
  if (!Range(context, control, false, &mapping->minimum, &mapping->maximum)) return false;
  mapping->topIsMaximum = params && params->orientation == 0;
  return true;
}

void ShowScrollPosition(CallbackContext* context, ControlDescriptor* control, const ScrollBarParams* params, HWND bar) {
  ScrollMapping mapping;
  LONG current = 0;
  // A disabled or hidden setting leaves the thumb where it is. MappingOf has to succeed before the
  // mapping is used below.
  if (Hidden(SettingStateOf(context, control)) || !MappingOf(context, control, params, &mapping) ||
      !CurrentValue(context, control, false, &current))
    return;
  SetScrollPos(bar, SB_CTL, mapping.toPosition(Clamp(current, mapping.minimum, mapping.maximum)), TRUE);
}

// ---- trackbar ---------------------------------------------------------------------------------

bool TrackbarScaled(const TrackbarParams* params) { return params && params->scale; }

// No clamping is needed here, because the trackbar itself limits a position to its range.
void ShowTrackbarPosition(CallbackContext* context, ControlDescriptor* control, const TrackbarParams* params, HWND bar) {
  LONG current = 0;
  if (Hidden(SettingStateOf(context, control)) || !CurrentValue(context, control, TrackbarScaled(params), &current))
    return;
  SendMessageW(bar, TBM_SETPOS, TRUE, current);
}

}  // namespace

// Treats position as a step away from the current setting and adds that step to the number in the
// edit, if that is usable. With a setting of 10, a typed 20 and a new position of 11, the step is
// 1 and 21 is applied. Up-down position and range are in displayed form only when params ask for
// scaling.
LONG ApplySpinValue(CallbackContext* context, ControlDescriptor* upDown, UpDownParams* params, ControlDescriptor* edit,
                    LONG position) {
  if (!context || !upDown || !edit) return 0;
  HWND window = context->window;
  auto slot = static_cast<NumericEditSlot*>(edit->params);
  NumericEditParams* editParams = slot ? *slot : nullptr;
  HWND editWindow = WindowOf(context, edit);
  HWND spin = WindowOf(context, upDown);
  if (!editParams || !editWindow) return 0;
  const bool scale = UpDownScaled(params);
  LONG current = 0, minimum = 0, maximum = 0;
  if (!CurrentValue(context, upDown, scale, &current) || !Range(context, upDown, scale, &minimum, &maximum)) return 0;
  // No step was made, so nothing is applied and the edit is just shown afresh.
  if (position == current) {
    ShowNumericEditValue(context, edit, editParams);
    return ITEM_CHANGE_UNCHANGED;
  }
  SetFocus(editWindow);
  const WORD id = GetSelectedSettingId(window, upDown);
  const bool lengths = (editParams->flags & NUMERIC_LENGTH) != 0;
  // What the user typed counts when it is a valid number within the range.
  LONG base = current, typed = 0;
  if (ReadNumericEditValue(context, edit, &typed, nullptr, editParams, TRUE) == NUMERIC_READ_VALID) {
    // typed has to reach the same form as minimum and maximum before the comparison below: lengths
    // are converted to stored units, and a scaled edit beside an unscaled up-down has its number
    // scaled back.
    if (lengths) PrepareNumericEditFormat(window, NUMERIC_TO_STORED, id, SETTING_TYPE_LONG, typed, &typed, editParams);
    if (!scale && (editParams->unit && editParams->unit->scale))
      ScaleSettingValue(SCALE_TO_STORED, id, SETTING_TYPE_LONG, &typed, &typed);
    if (typed >= minimum && typed <= maximum) base = typed;
  }
  const LONG step = position - current;
  UiSession* ui = GetUiSession(window);
  LONG result = base + step;
  // The step is added to the displayed number and the sum converted back, replacing the plain sum
  // above. If the base shows as 250 hundredths, a step of 1 converts 251.
  if (lengths && ui && ui->displayedUnit == UI_UNIT_INCHES) {
    // In inches the step is one hundredth of an inch.
    LONG inches = 0, stored = 0;
    PrepareNumericEditFormat(window, NUMERIC_TO_DISPLAYED, id, SETTING_TYPE_LONG, base, &inches, editParams);
    PrepareNumericEditFormat(window, NUMERIC_TO_STORED, id, SETTING_TYPE_LONG, inches + step, &stored, editParams);
    result = stored;
  }
  // The base lies within the range but the step can leave it: 99 plus 1 in a range of 1 to 99
  // comes back to 99.
  result = Clamp(result, minimum, maximum);
  LONG applied = ApplyValue(context, upDown, scale, result);
  // Covers an unchanged value as well as a refused one: the arrows have already moved and the edit
  // may hold typed text, so both go back to the setting.
  if (applied != ITEM_CHANGE_CHANGED) {
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(current, 0));
    ShowNumericEditValue(context, edit, editParams);
  }
  return applied;
}

LONG UpDownHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                   LPVOID rawParams) {
  HWND upDown = WindowOf(context, control);
  if (!upDown) return 0;
  auto* params = static_cast<UpDownParams*>(rawParams);
  if (IsActivation(message, lParam)) {
    ShowUpDownPosition(context, control, params, upDown, true);
    return 0;
  }
  if (message == UI_MSG_REFRESH) {
    ShowUpDownPosition(context, control, params, upDown, false);
    UpdateControlState(context->window, control, nullptr);
    return 0;
  }
  if (message != WM_VSCROLL && message != WM_HSCROLL) return 0;
  // An up-down reports a new position with this code and then sends SB_ENDSCROLL, which must not
  // apply the value a second time.
  if (LOWORD(wParam) != SB_THUMBPOSITION) return 0;
  Buddy buddy = BuddyOf(context, control);
  if (!buddy.window || !buddy.params || (GetWindowLongW(buddy.window, GWL_STYLE) & ES_READONLY)) return 0;
  NumericEditData* data = GetNumericEditData(context->window, buddy.control);
  // Stays raised for the whole of ApplySpinValue, which moves the focus and rewrites the edit, and
  // is lowered whatever the result.
  if (data) data->spinning = 1;
  // The position is a signed 16-bit word; without the cast -5 would arrive as 65531.
  ApplySpinValue(context, control, params, buddy.control, static_cast<SHORT>(HIWORD(wParam)));
  if (data) data->spinning = 0;
  return 0;
}

LONG ScrollBarHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                      ControlDescriptor* control, LPVOID rawParams) {
  HWND bar = WindowOf(context, control);
  if (!bar) return 0;
  auto* params = static_cast<ScrollBarParams*>(rawParams);
  if (IsActivation(message, lParam)) {
    ScrollMapping mapping;
    // Passes the end that lies at the top first, which always has the smaller position. For -10 to
    // 30 with the maximum at the top, 30 maps to 0 and -10 to 40.
    if (MappingOf(context, control, params, &mapping))
      SetScrollRange(bar, SB_CTL, mapping.toPosition(mapping.topIsMaximum ? mapping.maximum : mapping.minimum),
                     mapping.toPosition(mapping.topIsMaximum ? mapping.minimum : mapping.maximum), TRUE);
    ShowScrollPosition(context, control, params, bar);
    return 0;
  }
  if (message == UI_MSG_REFRESH) {
    ShowScrollPosition(context, control, params, bar);
    return 0;
  }
  if (message != WM_VSCROLL && message != WM_HSCROLL) return 0;
  ScrollMapping mapping;
  LONG current = 0;
  if (!MappingOf(context, control, params, &mapping) || !CurrentValue(context, control, false, &current)) return 0;
  const LONG page = params ? params->pageStep : 1;
  // Towards the bottom (or right) end and towards the top (or left) end.
  const LONG down = mapping.topIsMaximum ? -1 : 1;
  LONG value = current;
  switch (LOWORD(wParam)) {
    case SB_TOP:
      value = mapping.topIsMaximum ? mapping.maximum : mapping.minimum;
      break;
    case SB_BOTTOM:
      value = mapping.topIsMaximum ? mapping.minimum : mapping.maximum;
      break;
    case SB_LINEDOWN:
      value = current + down;
      break;
    case SB_LINEUP:
      value = current - down;
      break;
    case SB_PAGEDOWN:
      value = current + down * page;
      break;
    case SB_PAGEUP:
      value = current - down * page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      value = mapping.toValue(static_cast<SHORT>(HIWORD(wParam)));
      break;
    default:
      return 0;
  }
  value = Clamp(value, mapping.minimum, mapping.maximum);
  // Also catches a step beyond either end, which the clamp has brought back to the current value.
  if (value == current) return 0;
  // A scroll bar control does not move its own thumb, so the position is set on both paths: to the
  // new value after a change, otherwise back to the setting's.
  if (ApplyValue(context, control, false, value) != ITEM_CHANGE_CHANGED) ShowScrollPosition(context, control, params, bar);
  else SetScrollPos(bar, SB_CTL, mapping.toPosition(value), TRUE);
  return 0;
}

LONG TrackbarHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                     LPVOID rawParams) {
  HWND bar = WindowOf(context, control);
  if (!bar) return 0;
  auto* params = static_cast<TrackbarParams*>(rawParams);
  const bool scale = TrackbarScaled(params);
  if (IsActivation(message, lParam)) {
    LONG minimum = 0, maximum = 0;
    if (Range(context, control, scale, &minimum, &maximum))
      SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(minimum), static_cast<WORD>(maximum)));
    if (params) {
      SendMessageW(bar, TBM_SETPAGESIZE, 0, params->pageSize);
      // A frequency of 0 leaves the control's own tick spacing in place.
      if (params->tickFrequency) SendMessageW(bar, TBM_SETTICFREQ, params->tickFrequency, 0);
    }
    ShowTrackbarPosition(context, control, params, bar);
    return 0;
  }
  if (message == UI_MSG_REFRESH) {
    ShowTrackbarPosition(context, control, params, bar);
    return 0;
  }
  if (message != WM_VSCROLL && message != WM_HSCROLL) return 0;
  switch (LOWORD(wParam)) {
    case TB_LINEUP:
    case TB_LINEDOWN:
    case TB_THUMBTRACK:
    // Page and Home or End moves have no case of their own; they are picked up here when
    // TB_ENDTRACK closes the key press or click.
    case TB_ENDTRACK: {
      // Asks the control, since wParam carries a position only for the thumb codes.
      LONG position = static_cast<LONG>(SendMessageW(bar, TBM_GETPOS, 0, 0));
      LONG current = 0;
      // TB_ENDTRACK usually follows a move that is already applied, so an equal position ends
      // here.
      if (CurrentValue(context, control, scale, &current) && current == position) return 0;
      // The trackbar has already moved its thumb, so only a refusal needs a correction.
      if (ApplyValue(context, control, scale, position) == ITEM_CHANGE_REFUSED)
        ShowTrackbarPosition(context, control, params, bar);
      return 0;
    }
    default:
      return 0;
  }
}
