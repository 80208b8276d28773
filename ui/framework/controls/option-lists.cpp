// The option-list control types: the combo box and the list box showing a
// setting's option list.
#include <windows.h>

#include <win/controls.h>
#include <win/prsht.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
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

const ListMessages& MessagesOf(LONG variant) { return variant == OPTION_LIST_COMBO_BOX ? kCombo : kList; }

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

}  // namespace

LONG OptionListHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       ControlDescriptor* control, LPVOID params, LONG variant) {
  (void)params;
  if (!context || !control || control->controlId == ITEM_NO_CONTROL) return 0;
  HWND window = context->window;
  HWND box = GetDlgItem(window, control->controlId);
  if (!box) return 0;
  const ListMessages& m = MessagesOf(variant);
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

OptionListParams kOptionListPlain{OPTION_LIST_OPTIONS, 0, 0, 0, nullptr, {nullptr}, nullptr};
OptionListParams kOptionListMarked{OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_STATE_MARKS, nullptr, {nullptr}, nullptr};

LONG ComboBoxHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                     ControlDescriptor* control, LPVOID params) {
  return OptionListHandler(context, message, wParam, lParam, control, params, OPTION_LIST_COMBO_BOX);
}

LONG ListBoxHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                    ControlDescriptor* control, LPVOID params) {
  return OptionListHandler(context, message, wParam, lParam, control, params, OPTION_LIST_LIST_BOX);
}
