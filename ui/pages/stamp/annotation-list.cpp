// The annotation dialog's item list and the controls that follow it: list
// 1578 shows one row per annotation item (its name, on or off, and where it
// is printed); the check box below it and the position radios show the item
// of the row chosen in the list.
#include <windows.h>
#include <win/controls.h>
#include <win/prsht.h>

#include <string>

#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "stamp-internal.h"

namespace {

constexpr LONG kItemList = 1578;
constexpr WORD kFirstItem = 1296;
constexpr WORD kFirstPosition = 351;
constexpr LONG kItemCount = 6;
constexpr LONG kBoldBox = 1584;
// The controls drawn with the position group.
constexpr LONG kPositionLinked[] = {1609, 1610, 1611, 1612, 1613};

bool Hidden(WORD state) { return state == ITEM_STATE_DISABLED || state == ITEM_STATE_HIDDEN; }

// The part of an option text a row shows: what follows its last carriage
// return (the whole text without one).
std::u16string AfterLastReturn(LPCWSTR text) {
  std::u16string s = text ? std::u16string(text) : std::u16string();
  const size_t cr = s.rfind(u'\r');
  return cr == std::u16string::npos ? s : s.substr(cr + 1);
}

// The text of the current option of `settingId`; empty when it has none.
std::u16string CurrentOptionText(CallbackContext* context, WORD settingId, LONG* value) {
  OptionItem* option = nullptr;
  if (value) *value = 0;
  if (!GetCurrentOptionItem(context, settingId, &option) || !option) return {};
  const OptionItemList* list = FindOptionList(context, settingId);
  if (value && list) *value = ReadTypedInt(list->valueType, &option->value);
  return AfterLastReturn(option->text);
}

void ApplyLockToControl(CallbackContext* context, ControlDescriptor* control) {
  HWND dialog = CtxGetWindow(context);
  if (!dialog || !control || control->controlId == ITEM_NO_CONTROL || !GetAnnotationLock(dialog)) return;
  if (HWND window = GetDlgItem(dialog, control->controlId)) EnableWindow(window, FALSE);
}

}  // namespace

// The rows of list 1578: "name<tab>on or off<tab>position" for every item
// that is neither disabled nor hidden, the position only for an item that is
// printed. The row of the list's active item is selected; with no row the
// list says so (string 391).
BOOL BuildAnnotationListText(CallbackContext* context, ControlDescriptor* control, OptionListParams* params,
                             LONG variant) {
  HWND dialog = CtxGetWindow(context);
  HWND list = dialog && control ? GetDlgItem(dialog, control->controlId) : nullptr;
  if (!list || variant != OPTION_LIST_LIST_BOX) return FALSE;
  INT stops[2] = {135, 170};
  SendMessageW(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const LONG active = GetItemSelection(dialog, control);
  LRESULT selected = -1, rows = 0;
  for (LONG n = 0; n < GetItemSettingCount(control); ++n) {
    const DWORD* code = GetItemSettingCode(control, n);
    if (!code) continue;
    const WORD id = ITEM_CODE_SETTING(*code);
    WORD state = ITEM_STATE_NORMAL;
    if (!GetSettingState(dialog, id, &state, nullptr) || Hidden(state)) continue;
    const OptionItemList* options = GetOptionListOfItemSetting(dialog, control, n);
    if (!options) continue;
    LONG on = 0;
    const std::u16string value = CurrentOptionText(context, id, &on);
    std::u16string position;
    if (static_cast<BYTE>(on) == 1 && id >= kFirstItem && id < kFirstItem + kItemCount)
      position = CurrentOptionText(context, static_cast<WORD>(kFirstPosition + (id - kFirstItem)), nullptr);
    const std::u16string row = AfterLastReturn(options->text) + u"\t" + value + u"\t" + position;
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    if (at == LB_ERR || at == LB_ERRSPACE) return FALSE;
    if (options->listKind != OPTION_LIST_TEXT)
      SetOptionEntryMark(context, control, params, variant, n, GetItemOptionIndexAt(dialog, control, n),
                         static_cast<LONG>(at));
    if (n == active) selected = at;
    ++rows;
  }
  if (rows == 0) {
    WCHAR none[128] = {};
    if (LoadStringW(GetResourceModule(), IDS_NO_ANNOTATION, none, 128) <= 0) none[0] = 0;
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
    return TRUE;
  }
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  return TRUE;
}

// List 1578: a locked dialog takes no double click (it would switch the
// item on or off).
LONG AnnotationListItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params) {
  if (message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK && GetAnnotationLock(CtxGetWindow(context))) return 0;
  const LONG result = ChainStampType(context, message, wParam, lParam, control, params);
  if (IsStampRefresh(message, lParam)) ApplyLockToControl(context, control);
  return result;
}

// Check box 1369: the item of the row chosen in the list.
LONG AnnotationCheckItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                ControlDescriptor* control, LPVOID params) {
  HWND dialog = CtxGetWindow(context);
  const bool refresh = IsStampRefresh(message, lParam);
  if (refresh && dialog) SyncLinkedItemSelection(dialog, context, control, CtxGetPageIndex(context), kItemList);
  const LONG result = ChainStampType(context, message, wParam, lParam, control, params);
  if (refresh) ApplyLockToControl(context, control);
  return result;
}

// Radios 1603 to 1608: the position of the item chosen in the list.
LONG AnnotationPositionItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   ControlDescriptor* control, LPVOID params) {
  HWND dialog = CtxGetWindow(context);
  const bool refresh = IsStampRefresh(message, lParam);
  if (refresh && dialog) {
    const ControlDescriptor* list = FindItemByControlId(dialog, CtxGetPageIndex(context), kItemList);
    const WORD item = list ? GetSelectedSettingId(dialog, list) : 0;
    LONG position = 0;
    if (item >= kFirstItem && item < kFirstItem + kItemCount &&
        FindItemSetting(control, static_cast<WORD>(kFirstPosition + (item - kFirstItem)), &position))
      SetItemSelection(dialog, control, position);
  }
  const LONG result = ChainStampType(context, message, wParam, lParam, control, params);
  if (!refresh || !dialog) return result;
  if (CtxGetMayChange(context)) {
    WORD state = ITEM_STATE_NORMAL;
    if (UpdateControlState(dialog, control, &state)) {
      const bool locked = GetAnnotationLock(dialog) != FALSE;
      for (LONG id : kPositionLinked) {
        HWND linked = GetDlgItem(dialog, id);
        if (!linked) continue;
        ShowEnableControl(linked, state);
        if (locked) EnableWindow(linked, FALSE);
      }
    }
  }
  ApplyLockToControl(context, control);
  return result;
}

// The order, size, bold and italic controls: their type's behaviour, shown
// disabled while the dialog is locked.
LONG AnnotationItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params) {
  const LONG result = ChainStampType(context, message, wParam, lParam, control, params);
  if (control && control->controlId == kBoldBox) ShowWeightCheck(context, control, message, lParam);
  if (IsStampRefresh(message, lParam)) ApplyLockToControl(context, control);
  return result;
}

// Defaults (1614): the dialog's defaults, then the rest of the default
// face's font beside it.
LONG AnnotationDefaultsButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params) {
  const LONG result = ChainStampType(context, message, wParam, lParam, control, params);
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) WriteResolvedFont(context, ANNOTATION_FONT_KIND);
  return result;
}
