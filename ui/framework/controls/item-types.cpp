// The control types the framework carries itself: the combo box and list
// box of an enumerated setting. They fill their window from the setting's
// option list, show the current option, and hand a choice of the user to
// ApplyItemChange; a refused change shows the old option again.
#include <windows.h>

#include <win/controls.h>
#include <win/prsht.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"

namespace {

struct ListMessages {
  UINT reset, add, setData, setSel, getSel, getData;
  WORD selChange;
};
constexpr ListMessages kCombo{CB_RESETCONTENT, CB_ADDSTRING,  CB_SETITEMDATA, CB_SETCURSEL,
                              CB_GETCURSEL,    CB_GETITEMDATA, CBN_SELCHANGE};
constexpr ListMessages kList{LB_RESETCONTENT, LB_ADDSTRING,  LB_SETITEMDATA, LB_SETCURSEL,
                             LB_GETCURSEL,    LB_GETITEMDATA, LBN_SELCHANGE};

const ListMessages& MessagesOf(const ControlDescriptor* control) {
  return control->controlType == CONTROL_TYPE_LIST ? kList : kCombo;
}

// Fills the window with the options whose state lets them be chosen; each
// entry's data is its option index.
void FillOptions(HWND window, HWND control, const ControlDescriptor* item, const ListMessages& m) {
  SendMessageW(control, m.reset, 0, 0);
  const OptionItemList* list = GetOptionListOfSelection(window, item);
  if (!list || !list->items) return;
  WORD id = GetSelectedSettingId(window, item);
  for (LONG i = 0; i < list->count; ++i) {
    WORD state = ITEM_STATE_NORMAL;
    GetOptionStateInfo(window, id, i, &state, nullptr);
    if (state == ITEM_STATE_HIDDEN) continue;
    LRESULT at = SendMessageW(control, m.add, 0, reinterpret_cast<LPARAM>(list->items[i].text ? list->items[i].text : u""));
    if (at >= 0) SendMessageW(control, m.setData, static_cast<WPARAM>(at), i);
  }
}

// Selects the entry of the current option.
void ShowCurrent(HWND window, HWND control, const ControlDescriptor* item, const ListMessages& m) {
  LONG option = GetSelectedOptionIndex(window, item);
  LRESULT count = SendMessageW(control, control ? (m.add == CB_ADDSTRING ? CB_GETCOUNT : LB_GETCOUNT) : 0, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(control, m.getData, static_cast<WPARAM>(i), 0) == option) {
      SendMessageW(control, m.setSel, static_cast<WPARAM>(i), 0);
      return;
    }
  SendMessageW(control, m.setSel, static_cast<WPARAM>(-1), 0);
}

void ShowState(CallbackContext* context, HWND control, const ControlDescriptor* item) {
  WORD state = ITEM_STATE_NORMAL;
  GetSelectionSettingState(context->window, item, &state, nullptr);
  ApplyItemStateToWindow(control, item, context->mayChange, state);
}

LONG OptionListHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       ControlDescriptor* control, LPVOID params) {
  (void)params;
  if (!context || !control || control->controlId == ITEM_NO_CONTROL) return 0;
  HWND window = context->window;
  HWND box = GetDlgItem(window, control->controlId);
  if (!box) return 0;
  const ListMessages& m = MessagesOf(control);
  switch (message) {
    case WM_NOTIFY:  // only the page's activation: the options may have changed
      if (lParam && reinterpret_cast<const NMHDR*>(lParam)->code != static_cast<UINT>(PSN_SETACTIVE)) return 0;
      [[fallthrough]];
    case WM_INITDIALOG:
      FillOptions(window, box, control, m);
      ShowCurrent(window, box, control, m);
      ShowState(context, box, control);
      return 0;
    case UI_MSG_REFRESH:
      (void)lParam;
      FillOptions(window, box, control, m);
      ShowCurrent(window, box, control, m);
      ShowState(context, box, control);
      return 0;
    case WM_COMMAND: {
      if (HIWORD(wParam) != m.selChange) return 0;
      LRESULT at = SendMessageW(box, m.getSel, 0, 0);
      if (at < 0) return 0;
      LONG option = static_cast<LONG>(SendMessageW(box, m.getData, static_cast<WPARAM>(at), 0));
      const OptionItemList* list = GetOptionListOfSelection(window, control);
      SettingValue* value = GetSelectedSettingValue(window, control);
      const OptionItem* choice = ItemListGet(list, option);
      if (!value || !choice) return 0;
      WORD* changed = nullptr;
      LONG result = ApplyItemChange(context, control, value, &choice->value, &changed);
      if (result == ITEM_CHANGE_CHANGED) {
        CtxSetChanges(context, 1, changed, control);
        CtxSetCommandResult(context, 1);
      } else {
        if (changed) GlobalFree(changed);
        ShowCurrent(window, box, control, m);  // refused: the old option again
      }
      return 0;
    }
    default:
      return 0;
  }
}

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

ControlHandler FindControlTypeHandler(ULONGLONG controlType) {
  switch (controlType) {
    case CONTROL_TYPE_RADIO:
    case CONTROL_TYPE_CHECK_BOX:
      return ButtonHandler;
    case CONTROL_TYPE_COMBO:
    case CONTROL_TYPE_LIST:
      return OptionListHandler;
    default:
      return nullptr;
  }
}

LONG GetOwnerDrawItemHeight(HWND window, ControlDescriptor* control) {
  (void)window;
  (void)control;
  return 16;
}
