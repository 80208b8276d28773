// Page 13 of the document sheet: the list of further settings. The list box
// shows every setting with its value; the combo box below edits the one
// chosen in the list. The scale switch (1324) brings the dmScale edit, the
// fax cover setting (1321) its own control; two buttons open the font
// dialog (4) and the about dialog (8).
#include "settings-list.h"

#include <windows.h>
#include <win/controls.h>
#include <win/ui.h>

#include <string>

#include <kemaro/drvcore/ddd-file.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "font-dialog.h"
#include "about-dialog.h"
#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Combined into the settings codes of the rows below; the two exceptions are the about button's
// 36900 and the closing placeholder of the list, which stand bare.
constexpr DWORD kFlags = ITEM_CODE_EVALUATE_BOTH;
// A named constant and not a literal, because the rows hold a pointer to their flags; a row with
// nullptr there has no flags of its own.
const DWORD kUntouched = ITEM_FLAG_READONLY_UNTOUCHED;

// The model database's table of fax lines: a model without any has no fax.
constexpr WORD kFaxLinesTable = 24;

}  // namespace

// The settings of the list. The sample models' stapling (320) stands with
// them, before the placeholder, as the page of further settings had it.
const DWORD kSettingsListCodes[] = {
    457 | kFlags,  1332 | kFlags, 1324 | kFlags, 1333 | kFlags, 440 | kFlags,  1321 | kFlags, 1331 | kFlags,
    1336 | kFlags, 1341 | kFlags, 8206 | kFlags, 1854 | kFlags, 1342 | kFlags, 1318 | kFlags, 1316 | kFlags,
    455 | kFlags,  454 | kFlags,  1293 | kFlags, 1294 | kFlags, 1284 | kFlags, 1302 | kFlags, 330 | kFlags,
    1319 | kFlags, 443 | kFlags,  345 | kFlags,  1325 | kFlags, 386 | kFlags,  1343 | kFlags, 320 | kFlags,
    PSEUDO_SETTING_NONE};
// Counts the placeholder too: 28 settings and PSEUDO_SETTING_NONE make 29. It follows the array by
// itself when a setting is added.
const LONG kSettingsListCount = static_cast<LONG>(sizeof kSettingsListCodes / sizeof kSettingsListCodes[0]);

namespace {

// `codes` must be an array in scope and not a pointer, because the count comes from sizeof:
// kCodes1334 gives 1. The list, the value combo box and the value text are written out instead,
// since they take the exported array with kSettingsListCount.
#define ROW(id, codes, type, handler, params, label, key, flags) \
  {id, static_cast<LONG>(sizeof(codes) / sizeof((codes)[0])), codes, type, handler, params, label, key, flags}
// For a button that stands for no setting: the count is -1 and the codes are null, so a handler of
// such a row must not look into the codes.
#define BARE(id, type, handler, params, label, key, flags) {id, -1, nullptr, type, handler, params, label, key, flags}

const DWORD kCodes1334[] = {1334 | kFlags};
const DWORD kCodes1320[] = {1320 | kFlags};
const DWORD kCodes458[] = {458 | kFlags};
const DWORD kCodes456[] = {456 | kFlags};
const DWORD kCodes11[] = {SETTING_SCALE | kFlags};
const DWORD kCodes36900[] = {36900};

// The list's type handler receives these through the descriptor's params. They are one static
// object, not const, so every sheet in the process works with the same one.
OptionListParams kListParams{OPTION_LIST_SETTINGS,
                             OPTION_COLUMN_TAB_STOP | OPTION_COLUMN_TAB_TEXT,
                             110,
                             OPTION_ENTRY_DOUBLE_CLICK_STEP | OPTION_ENTRY_STATE_MARKS,
                             nullptr,
                             {.callback = nullptr},
                             nullptr};
// Names the list control, which ties the value text to the line chosen there.
FileNameTextParams kValueText{SETTINGS_ID_LIST};
NumericEditParams kScaleEdit{NUMERIC_NUMBER | NUMERIC_UNSIGNED, 3, nullptr, nullptr, NUMERIC_CHECK_ALWAYS};
// The scale row passes the address of this pointer, one level more than the other rows' params.
// ScaleEditItemHandler reads the length limit straight from kScaleEdit, so the slot and that read
// must keep meaning the same object.
NumericEditSlot kScaleSlot = &kScaleEdit;

const SubDialogRecord kFontDialog{FONT_DIALOG_TEMPLATE, FontDialogProc, FONT_DIALOG_INDEX, UI_NO_STRING, 0};
SubDialogLink kFontLink{&kFontDialog, 0, 0};
PushButtonParams kFontButton{PUSH_ACTION_SUB_DIALOG, &kFontLink};

// The about dialog (template 510) with its own procedure.
const SubDialogRecord kAboutDialog{510, AboutDlgProc, 8, UI_NO_STRING, 0};
// 36900 is also the code in kCodes36900, which the about button's row carries; change both
// together.
SubDialogLink kAboutLink{&kAboutDialog, 1, 36900};
PushButtonParams kAboutButton{PUSH_ACTION_SUB_DIALOG, &kAboutLink};
// No sub-dialog is linked because this action opens none.
PushButtonParams kDefaultsButton{PUSH_ACTION_DEFAULTS, nullptr};

// The list, the value combo box and the value text share one codes array, so a setting chosen in
// the list can be looked up in the combo box's own descriptor. Giving one of them a different
// array would leave settings that can be chosen but not edited. A row with a handler replaces the
// type's standard one, and that handler has to call ChainToType to get the standard behaviour
// back.
ControlDescriptor gPage13Controls[] = {
    ROW(SETTINGS_ID_BLACK_TEXT, kCodes1334, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 3290, 9024, nullptr),
    ROW(SETTINGS_ID_EDGES, kCodes1320, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1044, 9025, nullptr),
    ROW(SETTINGS_ID_HALFTONE, kCodes458, CONTROL_TYPE_COMBO, nullptr, nullptr, 3291, 9026, nullptr),
    ROW(SETTINGS_ID_GRAPHICS, kCodes456, CONTROL_TYPE_COMBO, nullptr, nullptr, 3296, 9029, nullptr),
    {SETTINGS_ID_LIST, kSettingsListCount, kSettingsListCodes, CONTROL_TYPE_LIST, SettingsListItemHandler,
     &kListParams, ITEM_NO_CONTROL, ITEM_NO_STRING, &kUntouched},
    {SETTINGS_ID_VALUE, kSettingsListCount, kSettingsListCodes, CONTROL_TYPE_COMBO, SettingValueComboItemHandler,
     nullptr, SETTINGS_ID_VALUE_LABEL, 9030, nullptr},
    {SETTINGS_ID_VALUE_TEXT, kSettingsListCount, kSettingsListCodes, CONTROL_TYPE_FILE_NAME, nullptr, &kValueText,
     ITEM_NO_CONTROL, ITEM_NO_STRING, &kUntouched},
    ROW(SETTINGS_ID_SCALE, kCodes11, CONTROL_TYPE_NUMERIC_EDIT, ScaleEditItemHandler, &kScaleSlot, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(SETTINGS_ID_SCALE_SPIN, kCodes11, CONTROL_TYPE_UP_DOWN, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    BARE(SETTINGS_ID_FONTS, CONTROL_TYPE_PUSH_BUTTON, FontDialogButtonItemHandler, &kFontButton, ITEM_NO_CONTROL,
         ITEM_NO_STRING, &kUntouched),
    ROW(SETTINGS_ID_ABOUT, kCodes36900, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kAboutButton, 3312, 9031, &kUntouched),
    BARE(SETTINGS_ID_DEFAULTS, CONTROL_TYPE_PUSH_BUTTON, SettingsListDefaultsItemHandler, &kDefaultsButton,
         ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
};

// Hands the message on to the standard handler of the control's type. The answer is 0 when the
// type has none, the same as for a message nobody handled.
LONG ChainToType(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                 LPVOID params) {
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : 0;
}

// True when the page's controls are to be filled anew: the page becomes active, a refresh is asked
// for, or a WM_NOTIFY comes with no header at all. The null test must stay first, as it also
// guards the read of the code.
bool IsShowAgain(UINT message, LPARAM lParam) {
  auto* header = reinterpret_cast<const NMHDR*>(lParam);
  return (message == WM_NOTIFY && (!header || header->code == static_cast<UINT>(PSN_SETACTIVE))) ||
         message == UI_MSG_REFRESH;
}

// Unlike IsShowAgain, a WM_NOTIFY without a header matches nothing here.
bool IsNotify(UINT message, LPARAM lParam, int code) {
  auto* header = reinterpret_cast<const NMHDR*>(lParam);
  return message == WM_NOTIFY && header && header->code == static_cast<UINT>(code);
}

// Changes are permitted when the sheet may change settings (or there is no
// UI session to say otherwise).
bool MayChange(HWND window) {
  UiSession* ui = GetUiSession(window);
  return !ui || ui->sheetMode != 0;
}

// Without a session or a loaded model the answer is no fax, whereas MayChange answers yes without
// a session.
bool HasFax(HWND window) {
  UiSession* ui = GetUiSession(window);
  return ui && ui->model && ui->model->model && DddReadItemValue(ui->model->model, kFaxLinesTable, 2, 0) != 0;
}

// Looked up by page and ID so that the handlers of the other controls can ask for the list's
// selection too, since their own `control` is a different descriptor.
const ControlDescriptor* ListControl(HWND window) {
  return FindItemByControlId(window, SETTINGS_LIST_PAGE_INDEX, SETTINGS_ID_LIST);
}

// The setting of the list's active line (0 when none).
WORD SelectedSetting(HWND window) {
  const ControlDescriptor* list = ListControl(window);
  return list ? GetSelectedSettingId(window, list) : 0;
}

// Controls missing from the template are skipped, so callers need not check.
void Show(HWND window, LONG id, WORD state) {
  if (HWND control = GetDlgItem(window, id)) ShowEnableControl(control, state);
}

// GPTR zeroes the memory, so the single WORD is 0 and names no setting. Null when the allocation
// fails; the caller hands the block to CtxSetChanges and does not free it itself.
WORD* EmptyChanges() { return static_cast<WORD*>(GlobalAlloc(GPTR, sizeof(WORD))); }

}  // namespace

ItemTable g_DialogItems13 = {gPage13Controls, sizeof gPage13Controls / sizeof gPage13Controls[0], 9999, nullptr,
                             nullptr, 0};

// The chosen line decides first: with another setting chosen the edit is hidden even if the switch
// is on. With the switch's line chosen, a switch value of 0 gives disabled, and 1 gives normal if
// changes are permitted and disabled if not.
WORD ScaleEditState(WORD selectedSetting, LONG scaleSwitch, BOOL mayChange) {
  if (selectedSetting != SETTING_SCALE_SWITCH) return ITEM_STATE_HIDDEN;
  return scaleSwitch == 0 || !mayChange ? ITEM_STATE_DISABLED : ITEM_STATE_NORMAL;
}

namespace {

// What the other controls show follows the line chosen in the list.
void UpdateListedControls(CallbackContext* context) {
  HWND window = CtxGetWindow(context);
  const WORD selected = SelectedSetting(window);
  // Stays 0 if the read fails, which leaves the scale edit disabled and not open for typing.
  LONG scaleSwitch = 0;
  CtxReadSettingValue(context, SETTING_SCALE_SWITCH, &scaleSwitch);
  const WORD state = ScaleEditState(selected, scaleSwitch, MayChange(window));
  // The setting's state is recorded as well as shown on the controls, so that later handling of
  // the setting and the visible controls agree.
  SetSettingState(window, SETTING_SCALE, state);
  for (LONG id : {SETTINGS_ID_SCALE_LABEL, SETTINGS_ID_SCALE_RANGE, SETTINGS_ID_SCALE, SETTINGS_ID_SCALE_SPIN})
    Show(window, id, state);
  Show(window, SETTINGS_ID_FAX_CONTROL, selected == SETTING_FAX_COVER ? ITEM_STATE_NORMAL : ITEM_STATE_HIDDEN);
  // The output check has its own place for editing, so the common value area gives way to it.
  if (HWND area = GetDlgItem(window, SETTINGS_ID_VALUE_AREA))
    ShowWindow(area, selected == SETTING_OUTPUT_CHECK ? SW_HIDE : SW_SHOW);
}

}  // namespace

// The order matters when the page is shown again. The fax state is set before the type handler
// runs, so that the list is built with it, and the other controls are updated afterwards, when the
// list's selection is settled.
LONG SettingsListItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  const bool showAgain = IsShowAgain(message, lParam);
  if (showAgain) {
    // Without fax the fax setting is not listed.
    SetSettingState(window, SETTING_FAX_COVER, HasFax(window) ? ITEM_STATE_NORMAL : ITEM_STATE_HIDDEN);
  }
  LONG result = 0;
  const bool doubleClick = message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK;
  // A double click steps the setting's value, so it is dropped, with result 0, when changes are
  // not permitted. Selecting lines still works then, and the values can be read.
  if (!doubleClick || MayChange(window)) result = ChainToType(context, message, wParam, lParam, control, params);
  if (showAgain) UpdateListedControls(context);
  // Another line chosen: the combo box and the controls of that setting
  // follow it.
  if (message == WM_COMMAND && LOWORD(wParam) == SETTINGS_ID_LIST && HIWORD(wParam) == LBN_SELCHANGE &&
      !CtxGetPendingFlag(context)) {
    // No value has changed, so an empty change list is reported to make the page follow the new
    // line. This is skipped while the pending flag is set. If the allocation fails, nothing is
    // reported.
    if (WORD* none = EmptyChanges()) CtxSetChanges(context, 1, none, control);
  }
  return result;
}

// The combo box's selection is moved to the list's setting before the type handler runs, because
// that handler fills the box for the selected setting. What depends on the finished box, the text
// for an uneditable setting and the disabling, comes after it.
LONG SettingValueComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  const bool showAgain = IsShowAgain(message, lParam);
  WORD selected = 0;
  // -1 means not found; it also stays when the list has no active line, since `selected` is then 0
  // and the search is skipped.
  LONG position = -1;
  if (showAgain && control) {
    selected = SelectedSetting(window);
    // The output check is edited in its own place: the combo box shows the
    // placeholder instead.
    const WORD edited = selected == SETTING_OUTPUT_CHECK ? PSEUDO_SETTING_NONE : selected;
    if (edited && FindItemSetting(control, edited, &position)) SetItemSelection(window, control, position);
  }
  const LONG result = ChainToType(context, message, wParam, lParam, control, params);
  if (showAgain && control) {
    HWND combo = GetDlgItem(window, SETTINGS_ID_VALUE);
    HWND label = GetDlgItem(window, SETTINGS_ID_VALUE_LABEL);
    // Asked after the type handler, from the combo box's own selection, so it is also true for the
    // output check, which was swapped for the placeholder above.
    const bool placeholder = GetSelectedSettingId(window, control) == PSEUDO_SETTING_NONE;
    // Emptying the box has to follow the type handler, which could otherwise fill it again. If the
    // text cannot be loaded, the label is set to an empty string and does not keep the previous
    // setting's name.
    if (position < 0) {
      // A setting the combo box cannot edit.
      if (combo) SendMessageW(combo, CB_RESETCONTENT, 0, 0);
      WCHAR text[256] = {};
      if (HMODULE module = GetResourceModule()) LoadStringW(module, IDS_SETTING_NOT_EDITABLE, text, 256);
      if (label) SetWindowTextW(label, text);
    } else if (!MayChange(window) && !placeholder) {
      // The placeholder is left out of this branch and keeps the state the type handler gave it.
      if (combo) ShowEnableControl(combo, ITEM_STATE_DISABLED);
      if (label) ShowEnableControl(label, ITEM_STATE_DISABLED);
    }
  }
  return result;
}

LONG ScaleEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  HWND edit = GetDlgItem(window, SETTINGS_ID_SCALE);
  // A stored scale outside its range cannot be left as it is: the typed
  // text is the stored value and lies outside the range.
  LONG minimum = 0, maximum = 0;
  // Any step that fails answers false, and the message then takes the normal path. If the range
  // were 25 to 400, a stored and typed 500 would answer true, but a typed 600 over a stored 500
  // would answer false and be left to the type handler. On true, `minimum` and `maximum` hold the
  // range for the warning.
  auto outOfRange = [&]() {
    if (!edit || !control || !GetNumericEditData(window, control)) return false;
    WCHAR typed[16] = {};
    if (GetWindowTextW(edit, typed, 16) > kScaleEdit.maxChars) return false;
    char ansi[16] = {};
    WideCharToMultiByte(CP_ACP, 0, typed, -1, ansi, 16, nullptr, nullptr);
    LONG value = 0, stored = 0;
    if (!ParseInt32Text(ansi, &value, FALSE) || !CtxReadSettingValue(context, SETTING_SCALE, &stored) ||
        value != stored || !GetItemValueRange(context, control, &minimum, &maximum))
      return false;
    return value < minimum || value > maximum;
  };
  if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS && outOfRange()) {
    LPCWSTR name = u"";
    if (OptionItemList* list = FindOptionList(context, SETTING_SCALE); list && list->text) name = list->text;
    // Sixteen characters are enough for any LONG: the longest, -2147483648, takes 11 and the
    // terminator.
    WCHAR low[16] = {}, high[16] = {};
    wsprintfW(low, u"%ld", minimum);
    wsprintfW(high, u"%ld", maximum);
    // Allocated by LoadFormattedString and freed here after the message box has closed.
    LPWSTR text = nullptr;
    if (LoadFormattedString(window, &text, 0, IDS_SCALE_RANGE, name, static_cast<LPCWSTR>(low),
                            static_cast<LPCWSTR>(high)) &&
        text) {
      ShowStringMessageBox(window, IDS_SETTINGS_CAPTION, nullptr, MB_OK | MB_ICONWARNING, UI_NO_STRING, text);
      GlobalFree(text);
    }
    // Set after the message box, which takes the focus itself while it is up. The type handler is
    // not called for this focus loss.
    SetFocus(edit);
    return 1;
  }
  // Leaving the page does not by itself take the focus from the edit. Moving it to the range text
  // makes the edit send EN_KILLFOCUS, and the branch above then shows the warning and brings the
  // focus back, so no second message is needed here.
  if (IsNotify(message, lParam, PSN_KILLACTIVE) && GetFocus() == edit && outOfRange()) {
    if (HWND range = GetDlgItem(window, SETTINGS_ID_SCALE_RANGE)) SetFocus(range);
    return 1;
  }
  const LONG result = ChainToType(context, message, wParam, lParam, control, params);
  if (IsShowAgain(message, lParam)) {
    // The state the list gave the scale.
    LONG scaleSwitch = 0;
    CtxReadSettingValue(context, SETTING_SCALE_SWITCH, &scaleSwitch);
    // The type handler may have shown the edit by its own rules, so the state is applied again. It
    // comes from the same function as in UpdateListedControls, so the two handlers agree whichever
    // runs last.
    const WORD state = ScaleEditState(SelectedSetting(window), scaleSwitch, MayChange(window));
    Show(window, SETTINGS_ID_SCALE, state);
    Show(window, SETTINGS_ID_SCALE_SPIN, state);
  }
  return result;
}

LONG FontDialogButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  if (message == WM_COMMAND) {
    // A font download switch without its font name keeps the dialog closed.
    HWND check = GetDlgItem(window, 3292), name = GetDlgItem(window, 3294);
    // Only an enabled, empty name beside a checked box stops the click; if either control is
    // missing, the button works as usual.
    if (check && name && SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED && IsWindowEnabled(name) &&
        GetWindowTextLengthW(name) == 0) {
      SetFocus(name);
      return 0;
    }
  }
  return ChainToType(context, message, wParam, lParam, control, params);
}

LONG SettingsListDefaultsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params) {
  // The type handler restores the defaults first, since the resolution settings must be matched to
  // the new values and not the old ones. The sync runs only for a command whose result is 1.
  const LONG result = ChainToType(context, message, wParam, lParam, control, params);
  if (message == WM_COMMAND && CtxGetCommandResult(context) == 1) SyncResolutionSettings(context, 443);
  return result;
}
