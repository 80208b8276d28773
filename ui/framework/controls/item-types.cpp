// The control types the framework carries itself: the combo box and list
// box of an enumerated setting. They fill their window from the setting's
// option list, show the current option, and hand a choice of the user to
// ApplyItemChange; a refused change shows the old option again.
#include <windows.h>

#include <win/controls.h>
#include <win/prsht.h>

#include "kemaro/ui/item-controls.h"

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

}  // namespace

ControlHandler FindControlTypeHandler(ULONGLONG controlType) {
  switch (controlType) {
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
