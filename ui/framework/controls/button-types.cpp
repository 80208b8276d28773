// Buttons, check boxes, radio buttons, texts, colour buttons and group
// boxes. The radio button and check box show and apply their setting's
// value; the other types have no default behaviour yet.
#include <windows.h>

#include <win/controls.h>
#include <win/prsht.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"

namespace {

// ---- radio buttons and check boxes --------------------------------------------------

// The value a button stands for: a radio button its option, a check box
// the value when checked (its block's, else 1) or 0.
LONG ButtonValue(const ControlDescriptor* control, bool checked) {
  auto params = static_cast<const RadioButtonParams*>(control->params);
  if (control->controlType == CONTROL_TYPE_CHECK_BOX && !checked) return 0;
  return params ? params->value : 1;
}

bool IsActivation(UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG || message == UI_MSG_REFRESH) return true;
  return message == WM_NOTIFY &&
         (!lParam || reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE));
}

// Checks the button when the setting's value is its value, and shows the
// state of its option (a hidden or disabled option hides or disables it).
void ShowButton(CallbackContext* context, const ControlDescriptor* control) {
  HWND window = context->window;
  HWND button = GetDlgItem(window, control->controlId);
  const SettingValue* value = GetSelectedSettingValue(window, control);
  if (!button || !value) return;
  LONG current = ReadTypedInt(value->valueType, &value->value);
  bool checked = control->controlType == CONTROL_TYPE_CHECK_BOX ? current != 0 : current == ButtonValue(control, true);
  SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  WORD state = ITEM_STATE_NORMAL;
  GetSelectionSettingState(window, control, &state, nullptr);
  if (state == ITEM_STATE_NORMAL && control->controlType == CONTROL_TYPE_RADIO) {
    const OptionItemList* list = GetOptionListOfSelection(window, control);
    SETTING_VALUE slot = 0;
    LONG mine = ButtonValue(control, true);
    StoreTypedValue(value->valueType, &slot, &mine);
    LONG option = FindOptionIndex(list, &slot, value->valueType);
    WORD optionState = ITEM_STATE_NORMAL;
    if (option >= 0 && GetOptionStateInfo(window, value->settingId, option, &optionState, nullptr) &&
        (optionState == ITEM_STATE_HIDDEN || optionState == ITEM_STATE_DISABLED ||
         optionState == ITEM_STATE_SHOWN_DISABLED))
      state = optionState;
  }
  ApplyItemStateToWindow(button, control, context->mayChange, state);
}

// After a refused change every button of the setting shows the old value.
void ShowButtonsOfSetting(CallbackContext* context, WORD settingId) {
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  if (!GetPageItemTable(context->window, context->dialogIndex, &controls, &count)) return;
  for (LONG i = 0; i < count; ++i)
    if ((controls[i].controlType == CONTROL_TYPE_RADIO || controls[i].controlType == CONTROL_TYPE_CHECK_BOX) &&
        GetSelectedSettingId(context->window, &controls[i]) == settingId)
      ShowButton(context, &controls[i]);
}

LONG ButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                   LPVOID params) {
  (void)params;
  if (!context || !control || control->controlId == ITEM_NO_CONTROL) return 0;
  if (IsActivation(message, lParam)) {
    ShowButton(context, control);
    return 0;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
  HWND window = context->window;
  HWND button = GetDlgItem(window, control->controlId);
  SettingValue* value = GetSelectedSettingValue(window, control);
  if (!button || !value) return 0;
  bool checked = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (control->controlType == CONTROL_TYPE_RADIO && !checked) return 0;
  LONG wanted = ButtonValue(control, checked);
  SETTING_VALUE slot = 0;
  StoreTypedValue(value->valueType, &slot, &wanted);
  WORD* changed = nullptr;
  LONG result = ApplyItemChange(context, control, value, &slot, &changed);
  if (result == ITEM_CHANGE_CHANGED) {
    CtxSetChanges(context, 1, changed, control);
    CtxSetCommandResult(context, 1);
  } else {
    if (changed) GlobalFree(changed);
    ShowButtonsOfSetting(context, value->settingId);
  }
  return 0;
}

}  // namespace

LONG RadioButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID params) {
  return ButtonHandler(context, message, wParam, lParam, control, params);
}

LONG CheckBoxHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                     ControlDescriptor* control, LPVOID params) {
  return ButtonHandler(context, message, wParam, lParam, control, params);
}

#define KEMARO_NO_DEFAULT_HANDLER(name)                                                                  \
  LONG name(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control, \
            LPVOID params) {                                                                               \
    (void)context, (void)message, (void)wParam, (void)lParam, (void)control, (void)params;                 \
    return 0;                                                                                              \
  }
KEMARO_NO_DEFAULT_HANDLER(PushButtonHandler)
KEMARO_NO_DEFAULT_HANDLER(StaticTextHandler)
KEMARO_NO_DEFAULT_HANDLER(FileNameTextHandler)
KEMARO_NO_DEFAULT_HANDLER(ColorButtonHandler)
KEMARO_NO_DEFAULT_HANDLER(GroupHandler)
