// The control types that show a value without editing text: push buttons
// (their actions are in button-actions.cpp), check boxes, radio buttons,
// static texts, file-name texts, the owner-drawn colour (icon) button and
// group boxes. Each shows its setting's current option and state on
// PSN_SETACTIVE and on the refresh message 2524; the check box and the
// radio buttons hand the user's click to ApplyItemChange and show the
// stored value again when the change is refused.
#include <windows.h>

#include <new>

#include <win/controls.h>
#include <win/prsht.h>

#include <kemaro/drvcore/conflict-checker.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>

#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/keyed-list.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"

namespace {

// The palette messages (the dispatch routes them to the controls).
constexpr UINT kQueryNewPalette = 0x030F;
constexpr UINT kPaletteChanged = 0x0311;

// PSN_SETACTIVE (a modal dialog's controls hear their activation as a
// notification without a header) and the refresh message.
bool IsRefresh(UINT message, LPARAM lParam) {
  if (message == UI_MSG_REFRESH) return true;
  return message == WM_NOTIFY &&
         (!lParam || reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE));
}

bool IsNotify(UINT message, LPARAM lParam, int code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(code);
}

HWND ControlWindow(const CallbackContext* context, const ControlDescriptor* control) {
  if (!context || !context->window || !control || control->controlId == ITEM_NO_CONTROL) return nullptr;
  return GetDlgItem(context->window, control->controlId);
}

// Applies the state of the control's active setting.
void ApplyState(CallbackContext* context, HWND window, const ControlDescriptor* control) {
  WORD state = ITEM_STATE_NORMAL;
  GetSelectionSettingState(context->window, control, &state, nullptr);
  ApplyItemStateToWindow(window, control, context->mayChange, state);
}

// Hands a new option to ApplyItemChange; 1 changed (reported), else 0.
LONG ApplyOption(CallbackContext* context, ControlDescriptor* control, const OptionItem* option) {
  SettingValue* value = GetSelectedSettingValue(context->window, control);
  if (!value || !option) return 0;
  WORD* changed = nullptr;
  LONG result = ApplyItemChange(context, control, value, &option->value, &changed);
  if (result == ITEM_CHANGE_CHANGED) {
    CtxSetChanges(context, 1, changed, control);
    CtxSetCommandResult(context, 1);
    return 1;
  }
  if (changed) GlobalFree(changed);
  return 0;
}

// The state the conflict checker gives the control's selected setting (no
// new value): the push button's and the group box's state.
bool CheckedSettingState(CallbackContext* context, const ControlDescriptor* control, WORD* state) {
  WORD id = GetSelectedSettingId(context->window, control);
  if (!id || !context->model || !context->settings || !context->printerData) return false;
  ConflictList* list = AllocConflictList();
  if (!list) return false;
  UiSession* ui = GetUiSession(context->window);
  ConflictContext conflicts{context->model->model, context->model->partner,
                            reinterpret_cast<PDEVMODEW>(context->settings), context->printerData};
  bool ran = CheckConflicts(CONFLICT_MODE_CHECK, ui ? ui->printer : nullptr, context->model, &conflicts, nullptr, id,
                            0, nullptr, list, nullptr, 0) == CONFLICT_OK;
  *state = static_cast<WORD>(list->kind);
  FreeConflictList(list);
  return ran;
}

void ShowCheckedState(CallbackContext* context, HWND window, const ControlDescriptor* control) {
  WORD state = ITEM_STATE_NORMAL;
  if (!CheckedSettingState(context, control, &state)) return;
  if (!context->mayChange && state != ITEM_STATE_NORMAL && state != ITEM_STATE_HIDDEN) state = ITEM_STATE_DISABLED;
  ShowEnableControl(window, state);
}

// ---- radio buttons ------------------------------------------------------------------

// The position of the button in its group's id list, or -1.
LONG RadioPosition(const RadioGroupParams* params, LONG controlId) {
  if (!params || !params->ids) return -1;
  for (LONG i = 0; i < params->count; ++i)
    if (params->ids[i] == controlId) return i;
  return -1;
}

void ShowRadioGroup(CallbackContext* context, ControlDescriptor* control, const RadioGroupParams* params) {
  HWND window = context->window;
  LONG current = GetSelectedOptionIndex(window, control);
  WORD id = GetSelectedSettingId(window, control);
  if (HWND button = ControlWindow(context, control)) {
    LONG mine = RadioPosition(params, control->controlId);
    SendMessageW(button, BM_SETCHECK, mine >= 0 && mine == current ? BST_CHECKED : BST_UNCHECKED, 0);
    ApplyState(context, button, control);
  }
  // Options that cannot be chosen dim or hide their buttons.
  for (LONG i = 0; i < params->count; ++i) {
    WORD state = ITEM_STATE_NORMAL;
    if (!GetOptionStateInfo(window, id, i, &state, nullptr)) continue;
    HWND other = GetDlgItem(window, params->ids[i]);
    if (!other) continue;
    if (state == ITEM_STATE_DISABLED) {
      EnableWindow(other, FALSE);
    } else if (state == ITEM_STATE_HIDDEN) {
      EnableWindow(other, FALSE);
      ShowWindow(other, SW_HIDE);
    }
  }
}

// After a refused change every radio button of the setting shows the stored value.
void ShowAllRadios(CallbackContext* context, WORD settingId) {
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  if (!GetPageItemTable(context->window, context->dialogIndex, &controls, &count)) return;
  for (LONG i = 0; i < count; ++i)
    if (controls[i].controlType == CONTROL_TYPE_RADIO && controls[i].params &&
        GetSelectedSettingId(context->window, &controls[i]) == settingId)
      ShowRadioGroup(context, &controls[i], static_cast<const RadioGroupParams*>(controls[i].params));
}

// ---- colour buttons -----------------------------------------------------------------

// The kept window procedure of a colour button (keyed table 2 of its sheet
// session, key = control id), and the button's parameter block.
struct ColorButtonRecord {
  WNDPROC kept;
  ColorButtonParams* params;
  LONG controlId;
};

ColorButtonRecord* FindColorRecord(HWND dialog, LONG controlId) {
  return static_cast<ColorButtonRecord*>(FindControlData(dialog, COLOR_BUTTON_PROC_TABLE, controlId, 0));
}

// The option of the button's setting in the dialog that owns it.
const OptionItem* CurrentColorOption(HWND button, HWND dialog) {
  LONG index = UI_NO_DIALOG;
  SendMessageW(dialog, UI_MSG_QUERY_INDEX, 0, reinterpret_cast<LPARAM>(&index));
  const ControlDescriptor* control = FindItemByControlId(dialog, index, GetDlgCtrlID(button));
  if (!control) return nullptr;
  const OptionItemList* list = GetOptionListOfSelection(dialog, control);
  return ItemListGet(list, GetSelectedOptionIndex(dialog, control));
}

LRESULT CALLBACK ColorButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dialog = GetParent(button);
  ColorButtonRecord* record = FindColorRecord(dialog, GetDlgCtrlID(button));
  WNDPROC kept = record ? record->kept : nullptr;
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(button, &paint);
    RECT client{};
    GetClientRect(button, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const OptionItem* option = CurrentColorOption(button, dialog);
    if (option && option->icon) {
      HPALETTE old = option->palette ? SelectPalette(dc, option->palette, FALSE) : nullptr;
      if (old) RealizePalette(dc);
      DrawIcon(dc, 0, 0, option->icon);
      if (old) SelectPalette(dc, old, FALSE);
    }
    EndPaint(button, &paint);
    return 0;
  }
  if (message == WM_NCDESTROY && record) {
    // A dialog closed without PSN_APPLY or PSN_RESET: the record goes with the button.
    RemoveControlData(dialog, COLOR_BUTTON_PROC_TABLE, record->controlId, 0);
    delete record;
    SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kept));
    return kept ? CallWindowProcW(kept, button, message, wParam, lParam) : DefWindowProcW(button, message, wParam, lParam);
  }
  if (message == WM_SHOWWINDOW || !kept) return DefWindowProcW(button, message, wParam, lParam);
  return CallWindowProcW(kept, button, message, wParam, lParam);
}

// Realises the palette of the current option on the button's DC; TRUE when
// colours changed.
bool RealizeOptionPalette(HWND button, HWND dialog) {
  const OptionItem* option = CurrentColorOption(button, dialog);
  if (!option || !option->palette) return false;
  HDC dc = GetDC(button);
  if (!dc) return false;
  HPALETTE old = SelectPalette(dc, option->palette, FALSE);
  UINT changed = RealizePalette(dc);
  if (old) SelectPalette(dc, old, FALSE);
  ReleaseDC(button, dc);
  return changed != 0 && changed != GDI_ERROR;
}

void RestoreColorProc(HWND dialog, HWND button, LONG controlId) {
  ColorButtonRecord* record = FindColorRecord(dialog, controlId);
  if (!record) return;
  if (button && record->kept) SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record->kept));
  RemoveControlData(dialog, COLOR_BUTTON_PROC_TABLE, controlId, 0);
  delete record;
}

}  // namespace

// ---- push button --------------------------------------------------------------------

LONG PushButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       ControlDescriptor* control, LPVOID params) {
  if (!context || !control) return 0;
  if (IsRefresh(message, lParam)) {
    if (HWND button = ControlWindow(context, control)) ShowCheckedState(context, button, control);
    return 0;
  }
  // A press; the focus notifications of a BS_NOTIFY button run nothing.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    return RunPushButtonAction(context, message, wParam, lParam, control, static_cast<PushButtonParams*>(params));
  }
  return 0;
}

// ---- check box ----------------------------------------------------------------------

// Ticked stands for option 0 of the setting, clear for option 1. A value
// that is neither (not one of the options) shows the box indeterminate.
LONG CheckBoxHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                     ControlDescriptor* control, LPVOID params) {
  (void)params;
  HWND box = ControlWindow(context, control);
  if (!box) return 0;
  HWND window = context->window;
  if (IsRefresh(message, lParam)) {
    if (!GetOptionListOfSelection(window, control)) {
      // A setting the model does not have: nothing to show or choose (its
      // empty selection would read as option 0, a tick).
      SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
      EnableWindow(box, FALSE);
      return 0;
    }
    LONG option = GetSelectedOptionIndex(window, control);
    WPARAM check = option == 0 ? BST_CHECKED : option == 1 ? BST_UNCHECKED : BST_INDETERMINATE;
    SendMessageW(box, BM_SETCHECK, check, 0);
    ApplyState(context, box, control);
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  if (HIWORD(wParam) != BN_CLICKED) return 1;
  const OptionItemList* list = GetOptionListOfSelection(window, control);
  bool ticked = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (!ApplyOption(context, control, ItemListGet(list, ticked ? 0 : 1))) {
    // Refused: the stored value again.
    LONG option = GetSelectedOptionIndex(window, control);
    SendMessageW(box, BM_SETCHECK, option == 0 ? BST_CHECKED : option == 1 ? BST_UNCHECKED : BST_INDETERMINATE, 0);
  }
  return 0;
}

// ---- radio buttons ------------------------------------------------------------------

LONG RadioButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID params) {
  auto* group = static_cast<const RadioGroupParams*>(params);
  HWND button = ControlWindow(context, control);
  if (!button || !group || !group->ids) return 0;
  if (IsRefresh(message, lParam)) {
    ShowRadioGroup(context, control, group);
    return 0;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
  if (SendMessageW(button, BM_GETCHECK, 0, 0) != BST_CHECKED) return 0;
  LONG position = RadioPosition(group, control->controlId);
  const OptionItemList* list = GetOptionListOfSelection(context->window, control);
  if (position < 0 || !ItemListGet(list, position)) return 0;
  if (!ApplyOption(context, control, ItemListGet(list, position)))
    ShowAllRadios(context, GetSelectedSettingId(context->window, control));
  return 0;
}

// ---- static and file-name texts -----------------------------------------------------

LONG StaticTextHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       ControlDescriptor* control, LPVOID params) {
  (void)wParam;
  auto* block = static_cast<const StaticTextParams*>(params);
  HWND text = ControlWindow(context, control);
  if (!text || !block || !IsRefresh(message, lParam)) return 0;
  if (block->kind == STATIC_TEXT_OPTION) {
    const OptionItemList* list = GetOptionListOfSelection(context->window, control);
    const OptionItem* option = ItemListGet(list, GetSelectedOptionIndex(context->window, control));
    SetWindowTextW(text, option && option->text ? option->text : u"");
  } else if (block->kind == STATIC_TEXT_STRING && block->stringId > 0) {
    WCHAR buffer[256] = {};
    HMODULE resources = GetResourceModule();
    if (resources && LoadStringW(resources, static_cast<UINT>(block->stringId), buffer, 256) > 0)
      SetWindowTextW(text, buffer);
  }
  ApplyState(context, text, control);
  return 0;
}

LONG FileNameTextHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         ControlDescriptor* control, LPVOID params) {
  (void)wParam;
  auto* block = static_cast<const FileNameTextParams*>(params);
  HWND text = ControlWindow(context, control);
  if (!text || !block || !IsRefresh(message, lParam)) return 0;
  HWND window = context->window;
  if (block->linkedControlId != ITEM_NO_CONTROL)
    SyncLinkedItemSelection(window, context, control, context->dialogIndex, block->linkedControlId);
  const OptionItemList* list = GetOptionListOfSelection(window, control);
  const OptionItem* option = nullptr;
  if (list && list->listKind == ITEM_LIST_RANGE_SHORT) {
    option = ItemListGet(list, 0);
  } else {
    option = ItemListGet(list, GetSelectedOptionIndex(window, control));
  }
  LPCWSTR shown = u"";
  if (option && option->text) {
    LPCWSTR last = nullptr;
    for (LPCWSTR c = option->text; *c; ++c)
      if (*c == u'\r') last = c;
    if (last) shown = last + 1;
  }
  SetWindowTextW(text, shown);
  ApplyState(context, text, control);
  return 0;
}

// ---- colour button ------------------------------------------------------------------

LONG ColorButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID params) {
  auto* block = static_cast<ColorButtonParams*>(params);
  HWND button = ControlWindow(context, control);
  if (!button || !block) return 0;
  HWND window = context->window;
  if (message == UI_MSG_CONTROL_A) {
    if (lParam) *reinterpret_cast<ColorButtonParams**>(lParam) = block;
    return 1;
  }
  if (IsNotify(message, lParam, PSN_RESET) || IsNotify(message, lParam, PSN_APPLY)) {
    RestoreColorProc(window, button, control->controlId);
    return 0;
  }
  if (message == kQueryNewPalette ||
      (message == kPaletteChanged && reinterpret_cast<HWND>(wParam) != button)) {
    if (RealizeOptionPalette(button, window)) InvalidateRect(button, nullptr, TRUE);
    return 0;
  }
  if (!IsRefresh(message, lParam)) return 0;
  if (block->mode == COLOR_BUTTON_ICON && !FindColorRecord(window, control->controlId)) {
    // First activation: one system icon of client area, and the button
    // draws the current option's icon itself.
    RECT frame{}, client{};
    GetWindowRect(button, &frame);
    GetClientRect(button, &client);
    int width = GetSystemMetrics(SM_CXICON) + (frame.right - frame.left) - (client.right - client.left);
    int height = GetSystemMetrics(SM_CYICON) + (frame.bottom - frame.top) - (client.bottom - client.top);
    SetWindowPos(button, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    auto* record = new (std::nothrow) ColorButtonRecord{nullptr, block, control->controlId};
    if (record && AddControlData(window, COLOR_BUTTON_PROC_TABLE, control->controlId, 0, record) == 0) {
      record->kept = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ColorButtonProc)));
    } else {
      delete record;
    }
  }
  RealizeOptionPalette(button, window);
  if ((block->stateFlags & COLOR_BUTTON_APPLY_STATE) && !(block->exceptionFlags & 1)) ApplyState(context, button, control);
  InvalidateRect(button, nullptr, TRUE);
  return 0;
}

// ---- group box ----------------------------------------------------------------------

LONG GroupHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                  LPVOID params) {
  (void)wParam;
  (void)params;
  HWND group = ControlWindow(context, control);
  if (group && IsRefresh(message, lParam)) ShowCheckedState(context, group, control);
  return 0;
}
