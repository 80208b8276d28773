// The device sheet's pages: the configuration page (5), its variant for
// models with capability 0x2000000 (46) with the identification dialog
// (47), and the options page (6). Each is a control table of the framework;
// the item handlers below replace or wrap the control types' handlers where
// a control does more than show its setting.
#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/ui.h>

#include <cstring>
#include <string>
#include <vector>

#include <kemaro/drvcore/default-settings.h>
#include <kemaro/drvcore/devmode-convert.h>
#include <kemaro/drvcore/job-user.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/option-items.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/generic-items.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "device-dialogs.h"
#include "device-pages.h"
#include "paper-source.h"

namespace {

constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
const DWORD kUntouched = ITEM_FLAG_READONLY_UNTOUCHED;
const DWORD kShowOnly = ITEM_FLAG_READONLY_SHOW_ONLY;

constexpr WORD kDeviceSetting = 5138;
// PasswordSwitchItemHandler saves and restores exactly this many bytes of the settings, and
// kPrinterDataBytes of the printer data. The two sizes have to match the blocks the context hands
// out, or a rollback would be partial or run past the end.
constexpr WORD kSettingsBytes = 5368;
constexpr WORD kPrinterDataBytes = 4472;
constexpr LONG kIdCombo = 1061;
constexpr LONG kIdEdit = 1343;
constexpr LONG kIdEditLabel = 1299;
constexpr LONG kMessageCaption = 265;
constexpr LONG kTrayList = 1739;
constexpr LONG kTraySizeCombo = 1743;
constexpr LONG kTrayDirectionCombo = 1744;
constexpr LONG kTrayTypeCombo = 1741;
constexpr LONG kUserTypeEdit = 1752;
constexpr LONG kUserTypeLabel = 1748;
constexpr LONG kAddressEdit = 1750;
constexpr LONG kOptionList = 1046;
// TrayPaperComboItemHandler disables the size entry with this value unless the tray already uses
// it.
constexpr WORD kCustomSize = 275;

// ---- the identification rows (pages 5 and 46, dialog 47) ----------------------------------

const DWORD kMode[] = {SETTING_ID_MODE | kBoth};
// One combo serves both source settings. Its handler makes one of them active according to the
// mode: the first for mode 0, the second for mode 1.
const DWORD kIdSource[] = {SETTING_ID_SOURCE_0 | kBoth, SETTING_ID_SOURCE_1 | kBoth};
// The candidates SelectIdTextSetting can answer with. An id missing here could not become active,
// because MakeActive changes nothing when the control does not list the setting.
const DWORD kIdText[] = {PSEUDO_SETTING_ID_TEXT, SETTING_ID_TEXT_0, SETTING_ID_TEXT_1, PSEUDO_SETTING_NONE};
const DWORD kDevice[] = {kDeviceSetting | kBoth};
const DWORD kPasswordSwitch[] = {SETTING_PASSWORD_SWITCH | kBoth};

// The ID edit: a text, empty allowed, at most 31 bytes until the active
// setting's range says otherwise.
NumericEditParams gIdTextParams{NUMERIC_TEXT | NUMERIC_EMPTY_OK_CUT_DECIMALS, 31, nullptr, nullptr,
                                NUMERIC_CHECK_KILLACTIVE | NUMERIC_CHECK_VALIDATE};
// The edit gets the address of this pointer, not of the parameters, so handlers must dereference
// twice. Page 5 and dialog 47 use the same slot, so a maxChars that IdTextItemHandler sets for one
// also holds for the other.
NumericEditSlot gIdTextSlot = &gIdTextParams;

const SubDialogRecord kIdDialog{DEVICE_ID_TEMPLATE, IdentificationDialogProc, DEVICE_ID_DIALOG, UI_NO_STRING, 0};
// Font substitution (23) and user paper sizes (24) come from their own folder.
SubDialogLink gFontSubLink{&kFontSubstitutionDialog, 0, 0};
SubDialogLink gUserPaperLink{&kUserPaperDialog, 0, 0};
SubDialogLink gIdDialogLink{&kIdDialog, 0, 0};
PushButtonParams gFontSubButton{PUSH_ACTION_SUB_DIALOG, &gFontSubLink};
PushButtonParams gUserPaperButton{PUSH_ACTION_SUB_DIALOG, &gUserPaperLink};
PushButtonParams gIdDialogButton{PUSH_ACTION_SUB_DIALOG, &gIdDialogLink};
PushButtonParams gDefaultsButton{PUSH_ACTION_DEFAULTS, nullptr};
// For the button on page 6 whose work is done entirely by its own item handler.
PushButtonParams gNoAction{PUSH_ACTION_NONE, nullptr};
PushButtonParams gOkButton{PUSH_ACTION_OK, nullptr};
PushButtonParams gCancelButton{PUSH_ACTION_CANCEL, nullptr};

// Declared early because the table below needs its address, while the body uses helpers defined
// after the tables.
LONG DevicePageInitItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params);

// The number after each control id is the length of the setting array beside it, or -1 where there
// is none, so the array and its number have to change together. The last row has no control; it
// exists only to run DevicePageInitItemHandler.
ControlDescriptor gPage5Controls[] = {
    {3474, 1, kMode, CONTROL_TYPE_COMBO, nullptr, nullptr, 3473, 9300, nullptr},
    {kIdCombo, 2, kIdSource, CONTROL_TYPE_COMBO, IdSourceComboItemHandler, nullptr, 1298, 9060, &kShowOnly},
    {kIdEdit, 4, kIdText, CONTROL_TYPE_NUMERIC_EDIT, IdTextItemHandler, &gIdTextSlot, kIdEditLabel, 9061,
     &kShowOnly},
    {1064, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gFontSubButton, ITEM_NO_CONTROL,
     ITEM_NO_STRING, &kUntouched},
    {1065, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gUserPaperButton, ITEM_NO_CONTROL,
     ITEM_NO_STRING, &kUntouched},
    {UI_ID_RESTORE_DEFAULTS, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, DeviceDefaultsButtonItemHandler, &gDefaultsButton,
     ITEM_NO_CONTROL, ITEM_NO_STRING, &kUntouched},
    {1063, 1, kDevice, CONTROL_TYPE_COMBO, nullptr, nullptr, 1301, 9063, nullptr},
    {3476, 1, kPasswordSwitch, CONTROL_TYPE_CHECK_BOX, PasswordSwitchItemHandler, nullptr, 3476, 9064, &kUntouched},
    {ITEM_NO_CONTROL, -1, nullptr, CONTROL_TYPE_NONE, DevicePageInitItemHandler, nullptr, ITEM_NO_CONTROL,
     ITEM_NO_STRING, &kUntouched},
};
// Pairs of control id and help id, ended by a single 0. A label and its control share a help id,
// as 1298 and 1061 do with 40070.
const LONG kPage5Help[] = {1298, 40070, 1061, 40070, 1299, 40080, 1343, 40080, 1300, 40090, 1347, 40090,
                           1301, 40100, 1063, 40100, 3470, 40110, 1064, 4030,  1065, 4040,  1090, 1540,
                           3473, 40120, 3474, 40120, 3476, 41400, 0};

// In place of the ID combo and edit, this variant has button 3581, which opens dialog 47 through
// gIdDialogButton. It has neither the password switch nor the row that converts an old password
// field.
ControlDescriptor gPage46Controls[] = {
    {3474, 1, kMode, CONTROL_TYPE_COMBO, nullptr, nullptr, 3473, 9300, nullptr},
    {1064, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gFontSubButton, ITEM_NO_CONTROL,
     ITEM_NO_STRING, &kUntouched},
    {1065, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gUserPaperButton, ITEM_NO_CONTROL,
     ITEM_NO_STRING, &kUntouched},
    {UI_ID_RESTORE_DEFAULTS, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, DeviceDefaultsButtonItemHandler, &gDefaultsButton,
     ITEM_NO_CONTROL, ITEM_NO_STRING, &kUntouched},
    {1063, 1, kDevice, CONTROL_TYPE_COMBO, nullptr, nullptr, 1301, 9063, nullptr},
    {3581, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gIdDialogButton, ITEM_NO_CONTROL, ITEM_NO_STRING,
     &kUntouched},
};
const LONG kPage46Help[] = {3474, 42420, 3581, 42410, 1301, 40100, 1063, 40100, 3470, 40110,
                            1064, 4030,  1065, 4040,  1090, 1540,  0};

// The ID edit behaves as on page 5, but the source combo has its own handler. That one does no
// disabling, since IdentificationDialogActivation in the last row greys the controls for the whole
// dialog.
ControlDescriptor gDialog47Controls[] = {
    {kIdCombo, 2, kIdSource, CONTROL_TYPE_COMBO, IdSourceDialogComboItemHandler, nullptr, 1298, 9302, &kShowOnly},
    {kIdEdit, 4, kIdText, CONTROL_TYPE_NUMERIC_EDIT, IdTextItemHandler, &gIdTextSlot, kIdEditLabel, 9303,
     &kShowOnly},
    {3533, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gDefaultsButton, ITEM_NO_CONTROL, ITEM_NO_STRING,
     &kShowOnly},
    // OK asks every control whether it is valid first (the ID edit refuses an
    // empty ID on models with capability 0x2000000).
    {UI_ID_OK_BUTTON, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gOkButton, ITEM_NO_CONTROL, ITEM_NO_STRING,
     &kUntouched},
    {UI_ID_CANCEL_BUTTON, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gCancelButton, ITEM_NO_CONTROL,
     ITEM_NO_STRING, &kUntouched},
    {ITEM_NO_CONTROL, -1, nullptr, CONTROL_TYPE_NONE, IdentificationDialogActivation, nullptr, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
};
const LONG kDialog47Help[] = {3521, 42510, 1298, 40070, 1061, 40070, 1299, 40080, 1300, 40090, 1343, 40080,
                              1347, 40090, 3522, 42530, 3523, 42530, 3529, 42580, 3531, 42580, 3530, 42590,
                              3532, 42590, 3524, 42520, 3525, 42540, 3526, 42550, 3527, 42560, 3534, 1520,
                              3533, 1540,  1091, 1530,  1341, 7777,  0};

// ---- the options page (6) --------------------------------------------------------------------

#define OPTION_SETTINGS                                                                                             \
  4097 | kBoth, 4098 | kBoth, 4099 | kBoth, 4100 | kBoth, 4101 | kBoth, 4102 | kBoth, 4103 | kBoth, 4105 | kBoth,   \
      4106 | kBoth, 4107 | kBoth, 4108 | kBoth, 4109 | kBoth, 4110 | kBoth, 4111 | kBoth, 4112 | kBoth,            \
      4113 | kBoth, 4114 | kBoth, 4115 | kBoth, 4116 | kBoth, 4117 | kBoth, 4118 | kBoth, 4119 | kBoth,            \
      4120 | kBoth, 5154 | kBoth, 4121 | kBoth, 4122 | kBoth, 5158 | kBoth, 4127 | kBoth, 4123 | kBoth,            \
      4124 | kBoth, 4125 | kBoth, 4126 | kBoth, 4128 | kBoth, 4360 | kBoth, 4359 | kBoth, 4353 | kBoth,            \
      4354 | kBoth, 4355 | kBoth, 4357 | kBoth, 4356 | kBoth, 4358 | kBoth
// The option list and the value combo on page 6 both use this array, so a position means the same
// setting in either of them. Reordering it moves both together.
const DWORD kOptionSettings[] = {OPTION_SETTINGS};
static_assert(sizeof kOptionSettings / sizeof kOptionSettings[0] == 41, "the options page lists 41 settings");
#undef OPTION_SETTINGS

const DWORD kSelectedTray[] = {SETTING_SELECTED_TRAY | kBoth};
// These and the two arrays below run in parallel, one position per tray. The handlers in this file
// reach only the first five positions, through kTrayTable.
const DWORD kTraySizes[] = {6145 | kBoth, 6146 | kBoth, 6147 | kBoth, 6148 | kBoth, 6149 | kBoth,
                            6150 | kBoth, 6151 | kBoth, 6152 | kBoth, 6153 | kBoth, 6154 | kBoth,
                            6155 | kBoth, 6156 | kBoth, 6157 | kBoth, 6158 | kBoth, 6159 | kBoth};
const DWORD kTrayDirections[] = {6160 | kBoth, 6161 | kBoth, 6162 | kBoth, 6163 | kBoth, 6164 | kBoth,
                                 6165 | kBoth, 6166 | kBoth, 6167 | kBoth, 6168 | kBoth, 6169 | kBoth,
                                 6170 | kBoth, 6171 | kBoth, 6172 | kBoth, 6173 | kBoth, 6174 | kBoth};
const DWORD kTrayTypes[] = {6175 | kBoth, 6176 | kBoth, 6177 | kBoth, 6178 | kBoth, 6179 | kBoth,
                            6180 | kBoth, 6181 | kBoth, 6182 | kBoth, 6183 | kBoth, 6184 | kBoth,
                            6185 | kBoth, 6186 | kBoth, 6187 | kBoth, 6188 | kBoth, 6189 | kBoth};
// The first entry is what UserTypeNameItemHandler selects when the tray's paper type has no name
// setting of its own.
const DWORD kUserTypeNames[] = {PSEUDO_SETTING_NONE, 6401, 6402, 6403, 6404, 6405};
const DWORD kQueryButton[] = {36895};
const DWORD kAddress[] = {SETTING_DEVICE_ADDRESS};
const DWORD kPageLevel[] = {8210};
const DWORD kHiddenSettings[] = {4609, 4610, 4611, 4612, 4622, 4621, 4614, 4615, 4616, 4617, 4618, 4619, 4613};

OptionListParams gOptionListParams{OPTION_LIST_SETTINGS,
                                   OPTION_COLUMN_TAB_STOP | OPTION_COLUMN_TAB_TEXT,
                                   120,
                                   OPTION_ENTRY_DOUBLE_CLICK_STEP,
                                   nullptr,
                                   {.callback = nullptr},
                                   nullptr};
OptionListParams gTrayListParams{OPTION_LIST_OPTIONS,
                                 0,
                                 0,
                                 OPTION_ENTRY_STATE_MARKS | OPTION_ENTRY_DRAW_CALLBACK,
                                 nullptr,
                                 {.draw = &PaperSourceListItemHandler},
                                 nullptr};
// A user type name holds at most 24 and is checked both when the page loses activation and on
// validation. The address edit below has a limit of 22 and asks for neither check.
NumericEditParams gUserTypeParams{NUMERIC_TEXT | NUMERIC_NO_BLANK_OR_ZERO_FRACTION | NUMERIC_EMPTY_OK_CUT_DECIMALS,
                                  24, nullptr, nullptr, NUMERIC_CHECK_KILLACTIVE | NUMERIC_CHECK_VALIDATE};
NumericEditSlot gUserTypeSlot = &gUserTypeParams;
NumericEditParams gAddressParams{NUMERIC_TEXT, 22, nullptr, nullptr, 0};
NumericEditSlot gAddressSlot = &gAddressParams;

// Some rows depend on others: the value combo follows the selection of the option list, and the
// user type edit reads which setting the tray type combo has active. The row that is read stands
// above the row that reads it; keep that order when adding or moving rows.
ControlDescriptor gPage6Controls[] = {
    {kOptionList, 41, kOptionSettings, CONTROL_TYPE_LIST, nullptr, &gOptionListParams, ITEM_NO_CONTROL, ITEM_NO_STRING,
     nullptr},
    {3742, 41, kOptionSettings, CONTROL_TYPE_COMBO, OptionValueComboItemHandler, nullptr, 3741, 9088, nullptr},
    {1310, -1, nullptr, CONTROL_TYPE_NONE, PictureItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, &kUntouched},
    {kTrayList, 1, kSelectedTray, CONTROL_TYPE_LIST, TrayListItemHandler, &gTrayListParams, 1740, 9089, nullptr},
    {kTraySizeCombo, 15, kTraySizes, CONTROL_TYPE_COMBO, TrayPaperComboItemHandler, nullptr, 1745, 9090, nullptr},
    {kTrayDirectionCombo, 15, kTrayDirections, CONTROL_TYPE_COMBO, TrayPaperComboItemHandler, nullptr, 1746, 9091,
     nullptr},
    {kTrayTypeCombo, 15, kTrayTypes, CONTROL_TYPE_COMBO, TrayPaperComboItemHandler, nullptr, 1747, 9092, nullptr},
    {kUserTypeEdit, 6, kUserTypeNames, CONTROL_TYPE_NUMERIC_EDIT, UserTypeNameItemHandler, &gUserTypeSlot,
     ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1749, 1, kQueryButton, CONTROL_TYPE_PUSH_BUTTON, GetDeviceInformationItemHandler, &gNoAction, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
    {1738, 1, kQueryButton, CONTROL_TYPE_GROUP, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {kAddressEdit, 1, kAddress, CONTROL_TYPE_NUMERIC_EDIT, DeviceAddressItemHandler, &gAddressSlot, 1751,
     ITEM_NO_STRING, nullptr},
    {ITEM_NO_CONTROL, 1, kPageLevel, CONTROL_TYPE_NONE, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1189, 13, kHiddenSettings, CONTROL_TYPE_NONE, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
};
// Control ids ended by ITEM_NO_CONTROL, not by 0 as in the help lists.
const LONG kPage6ReadOnly[] = {1050, 3740, 1748, ITEM_NO_CONTROL};
const LONG kPage6Help[] = {1050, 5000,  1046, 5000,  3740, 50080, 3741, 50080, 3742, 50080, 1310, 5010,
                           1330, 5010,  1740, 50010, 1739, 50010, 1749, 50020, 1745, 50030, 1743, 50030,
                           1746, 50040, 1744, 50040, 1747, 50050, 1741, 50050, 1748, 50060, 1752, 50060,
                           1751, 50070, 1750, 50070, 1090, 1540,  0};

// Takes the array by reference so that its length is deduced. Passing a pointer does not compile,
// which keeps the row counts in the item tables right when rows are added.
template <size_t N>
constexpr LONG CountOf(const ControlDescriptor (&)[N]) {
  return static_cast<LONG>(N);
}

// ---- helpers ---------------------------------------------------------------------------------

LONG ChainToType(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                 LPVOID params) {
  // Handlers that wrap a control type call this at the point where the type's normal work should
  // happen. What they do before it prepares the active setting, and what they do after it has the
  // last word on the window. Without a type handler the answer is 0.
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : 0;
}

// Gives 0 for anything but WM_NOTIFY. A WM_NOTIFY without a header counts as PSN_SETACTIVE, so the
// null test must come before the dereference. PSN_SETACTIVE is -200 as an unsigned value, so it
// cannot be mistaken for that 0.
UINT NotifyCode(UINT message, LPARAM lParam) {
  if (message != WM_NOTIFY) return 0;
  return lParam ? reinterpret_cast<const NMHDR*>(lParam)->code : static_cast<UINT>(PSN_SETACTIVE);
}

bool IsSetActive(UINT message, LPARAM lParam) { return NotifyCode(message, lParam) == static_cast<UINT>(PSN_SETACTIVE); }
// A control has to show its setting anew in two cases: after settings changed, and when its page
// or dialog becomes active.
bool IsRefresh(UINT message, LPARAM lParam) { return message == UI_MSG_REFRESH || IsSetActive(message, lParam); }
// BN_CLICKED is 0, so the test for WM_COMMAND is essential; many other messages have a zero high
// word in wParam.
bool IsClick(UINT message, WPARAM wParam) { return message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED; }

// Answers false when there is no context or no session, so callers treat a capability they cannot
// test as absent.
bool HasCapability(CallbackContext* context, DWORD value) {
  UiSession* ui = context ? GetUiSession(CtxGetWindow(context)) : nullptr;
  return ui && TestModelCapability(ui, value);
}

bool ReadMode(CallbackContext* context, LONG* mode) { return CtxReadSettingValue(context, SETTING_ID_MODE, mode); }

// Chooses which of a control's listed settings it works on from now on. If the setting is not in
// the control's list, the previous selection stays.
void MakeActive(HWND window, const ControlDescriptor* control, WORD setting) {
  LONG position = 0;
  if (FindItemSetting(control, setting, &position)) SetItemSelection(window, control, position);
}

// A zero-terminated list of setting ids the caller hands to CtxSetChanges.
WORD* MakeChangedList(const std::vector<WORD>& ids) {
  // One element more than there are ids: GPTR zeroes the memory, and the untouched last WORD is
  // the terminator. Three ids take four WORDs. A failed allocation gives a null list.
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, (ids.size() + 1) * sizeof(WORD)));
  if (list)
    for (size_t i = 0; i < ids.size(); ++i) list[i] = ids[i];
  return list;
}

// Puts a text into an edit of the framework without it being taken as typed.
void ShowEditText(HWND window, const ControlDescriptor* control, LPCWSTR text) {
  HWND edit = GetDlgItem(window, control->controlId);
  if (!edit) return;
  NumericEditData* data = GetNumericEditData(window, control);
  // An edit control sends its change notification while SetWindowTextW is still running, so the
  // flag must be up before the call and can drop right after it. Without edit data the text is
  // still set, just unmarked.
  if (data) data->showing = 1;
  SetWindowTextW(edit, text);
  if (data) data->showing = 0;
}

// The tray rows: tray value, paper size, feed direction, paper type, width, length.
struct TrayRow {
  WORD tray, size, direction, type, width, length;
};
// Maps the selected tray to the settings that describe it. Tray 3, for example, has its size in
// 6147, its direction in 6162 and its type in 6177.
const TrayRow kTrayTable[] = {{1, 6145, 6160, 6175, 6190, 6205},
                              {269, 6146, 6161, 6176, 6191, 6206},
                              {3, 6147, 6162, 6177, 6192, 6207},
                              {270, 6148, 6163, 6178, 6193, 6208},
                              {271, 6149, 6164, 6179, 6194, 6209}};

// Null for a tray without a row; TrayPaperComboItemHandler then leaves the combo's active setting
// alone.
const TrayRow* FindTray(LONG tray) {
  for (const TrayRow& row : kTrayTable)
    if (row.tray == tray) return &row;
  return nullptr;
}

// ---- the page-level row of page 5 --------------------------------------------------------

// When the page opens with permission to change the printer, a printer data
// block that an older driver stored with the device password in its field
// is converted once: the password becomes the hash value, the field is
// cleared in the stored block and in the sheet's buffers.
LONG DevicePageInitItemHandler(CallbackContext* context, UINT message, WPARAM, LPARAM, ControlDescriptor*, LPVOID) {
  if (message != WM_INITDIALOG || !context || !CtxGetMayChange(context)) return 0;
  HWND window = CtxGetWindow(context);
  UiSession* ui = GetUiSession(window);
  SheetSession* sheet = GetSheetSession(window);
  LPBYTE printerData = CtxGetPrinterDataBlock(context);
  if (!ui || !ui->printer || !sheet || !printerData) return 0;
  // Works on a fresh copy of the stored block rather than on the sheet's buffer, so that changes
  // the user has not applied are not saved along with the conversion.
  std::vector<BYTE> stored(kPrinterDataBytes);
  if (!ReadPrinterDataBlock(ui->printer, stored.data(), ui->model)) return 0;
  // A zero answer ends the work here: nothing is saved and the buffers stay as they are.
  if (!ConvertDevicePasswordField(ui->printer, stored.data())) return 0;
  SavePrinterDataBlock(ui->printer, stored.data(), TRUE);
  // A snapshot that kept the old field could bring it back with a later save or show up as a
  // difference from the others, so each one present is cleared. The field is counted in 16-bit
  // units, hence the factor 2 for bytes.
  for (SettingsSnapshot* snapshot : {sheet->working, sheet->start, sheet->applied})
    if (snapshot && snapshot->printerData)
      std::memset(snapshot->printerData + DEVICE_PASSWORD_FIELD_OFFSET, 0, 2 * DEVICE_PASSWORD_FIELD_UNITS);
  // The context's block is cleared separately, so the result does not depend on whether it is the
  // same memory as one of the snapshots. Clearing it twice changes nothing.
  std::memset(printerData + DEVICE_PASSWORD_FIELD_OFFSET, 0, 2 * DEVICE_PASSWORD_FIELD_UNITS);
  return 0;
}

// True only if the prompt setting for the current mode is 0 and the edit exists and holds no
// characters. When the mode or prompt cannot be read the answer is false, so a failed read does
// not keep the user from closing the dialog. It looks at the window's text, not at the stored
// setting.
bool IsIdTextMissing(CallbackContext* context) {
  LONG mode = 0, prompt = 0;
  if (!ReadMode(context, &mode)) return false;
  if (!CtxReadSettingValue(context, mode == 0 ? SETTING_ID_PROMPT_0 : SETTING_ID_PROMPT_1, &prompt)) return false;
  if (prompt != 0) return false;
  HWND edit = GetDlgItem(CtxGetWindow(context), kIdEdit);
  return edit && GetWindowTextLengthW(edit) == 0;
}

}  // namespace

ItemTable g_DialogItems5 = {gPage5Controls, CountOf(gPage5Controls), 9999, kPage5Help, nullptr, 0};
ItemTable g_DialogItems46 = {gPage46Controls, CountOf(gPage46Controls), 9999, kPage46Help, nullptr, 0};
ItemTable g_DialogItems47 = {gDialog47Controls, CountOf(gDialog47Controls), 42570, kDialog47Help, nullptr, 0};
ItemTable g_DialogItems6 = {gPage6Controls, CountOf(gPage6Controls), 9999, kPage6Help, kPage6ReadOnly, 0};

INT_PTR CALLBACK ConfigurationPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, DEVICE_CONFIG_PAGE, UI_DIALOG_SHEET_PAGE);
}

INT_PTR CALLBACK ExtraDevicePageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, DEVICE_EXTRA_PAGE, UI_DIALOG_SHEET_PAGE);
}

// Reached through kIdDialog from the button on page 46, so it runs as a modal dialog with its own
// OK and Cancel instead of as a page of the sheet.
INT_PTR CALLBACK IdentificationDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, DEVICE_ID_DIALOG, UI_DIALOG_MODAL);
}

INT_PTR CALLBACK OptionsPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, DEVICE_OPTIONS_PAGE, UI_DIALOG_SHEET_PAGE);
}

// ---- the ID helpers --------------------------------------------------------------------------

WORD SelectIdTextSetting(LONG mode, LONG source, BOOL userHostOffered) {
  struct Row {
    LONG mode;
    LONG source;
    WORD text;
  };
  // Source 0 gives the generated user and host text in either mode; source 7 gives the typed text,
  // which each mode keeps in its own setting. So mode 1 with source 7 yields SETTING_ID_TEXT_1,
  // while a source of 3 matches no row and yields PSEUDO_SETTING_NONE.
  static const Row kIdTextTable[] = {{0, 0, PSEUDO_SETTING_ID_TEXT},
                                     {1, 0, PSEUDO_SETTING_ID_TEXT},
                                     {0, 7, SETTING_ID_TEXT_0},
                                     {1, 7, SETTING_ID_TEXT_1}};
  // Must precede the table search, which would accept source 0 even on a model that does not offer
  // the generated text.
  if (source == 0 && !userHostOffered) return PSEUDO_SETTING_NONE;
  for (const Row& row : kIdTextTable)
    if (row.mode == mode && row.source == source) return row.text;
  return PSEUDO_SETTING_NONE;
}

BOOL BuildUserHostText(LPWSTR out, LONG byteLimit, const LONG* allowedSingle, const LONG* allowedDouble,
                       BOOL userOnly) {
  // The buffer must hold MAX_PATH characters, whatever byteLimit says, because the joined text is
  // copied first and shortened in place at the end.
  if (!out) return FALSE;
  out[0] = 0;
  // With both tables null no character check takes place and a name is replaced only when it
  // cannot be obtained. IdTextItemHandler calls it that way.
  const bool checked = allowedSingle || allowedDouble;
  auto passes = [&](LPCWSTR text) {
    return !checked || CheckTextCharacters(text, allowedSingle, allowedDouble, nullptr, nullptr, 0, 0);
  };
  WCHAR user[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  // User and host are replaced independently, so a bad user name still appears with the real host,
  // as in UnknownUser\PC1.
  if (!GetJobUserName(user, &size) || !passes(user)) lstrcpynW(user, u"UnknownUser", MAX_PATH);
  WCHAR host[MAX_PATH] = {};
  DWORD hostSize = MAX_PATH;
  if (!GetComputerNameW(host, &hostSize) || !passes(host)) lstrcpynW(host, u"UnknownHost", MAX_PATH);
  std::u16string text = user;
  if (!userOnly) text += u"\\" + std::u16string(host);
  // Two names of up to 259 characters and the backslash can make 519. Cutting to 259 leaves room
  // for the terminator that the copy below includes.
  if (text.size() >= MAX_PATH) text.resize(MAX_PATH - 1);
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  // The limit counts bytes in the ANSI code page, not characters, so a text with double-byte
  // characters may be cut sooner than its length suggests.
  return TruncateToAnsiBytes(byteLimit, out);
}

// ---- item handlers of the identification -------------------------------------------------

LONG IdSourceComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  if (!window || !GetUiSession(window) || !control || control->controlId == ITEM_NO_CONTROL ||
      !CtxGetPrinterDataBlock(context))
    return 0;
  LONG mode = 0;
  ReadMode(context, &mode);
  const bool refresh = IsRefresh(message, lParam);
  // Has to come before the chained call, so that the type's handler works with the source setting
  // of the current mode.
  if (refresh) MakeActive(window, control, mode != 0 ? SETTING_ID_SOURCE_1 : SETTING_ID_SOURCE_0);
  const LONG answer = ChainToType(context, message, wParam, lParam, control, params);
  // In mode 0 only someone who may change the printer can pick the source. This follows the
  // chained call so that nothing the type's handler does to the control during the refresh can
  // enable it again.
  if (refresh && mode == 0 && !CtxGetMayChange(context))
    ShowEnableControl(GetDlgItem(window, control->controlId), ITEM_STATE_DISABLED);
  return answer;
}

LONG IdSourceDialogComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  LONG mode = -1;
  // Unlike the handler for page 5, this one touches the selection only when the mode was really
  // read and is 0 or 1; otherwise the combo keeps the setting it had.
  if (window && control && IsRefresh(message, lParam) && ReadMode(context, &mode)) {
    if (mode == 0) MakeActive(window, control, SETTING_ID_SOURCE_0);
    if (mode == 1) MakeActive(window, control, SETTING_ID_SOURCE_1);
  }
  return ChainToType(context, message, wParam, lParam, control, params);
}

LONG IdTextItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       ControlDescriptor* control, LPVOID params) {
  NumericEditParams* text = params ? *static_cast<NumericEditSlot*>(params) : nullptr;
  HWND window = CtxGetWindow(context);
  // Without parameters, window or control there is nothing to chain to sensibly, so the message
  // ends here with 1.
  if (!text || !window || !control) return 1;
  LONG mode = 0, source = -1;
  ReadMode(context, &mode);
  // Each mode has its own source setting, so the mode must be read first. The pair then decides
  // which text setting the edit stands for.
  CtxReadSettingValue(context, mode != 0 ? SETTING_ID_SOURCE_1 : SETTING_ID_SOURCE_0, &source);
  const bool refresh = IsRefresh(message, lParam);
  WORD setting = SelectIdTextSetting(mode, source, HasCapability(context, DEVICE_CAP_USER_HOST_ID));
  if (refresh) {
    MakeActive(window, control, setting);
    LONG minimum = 0, maximum = 0;
    // The range is that of the active setting, so MakeActive must have run. The pseudo settings
    // are left out, and for them maxChars keeps its last value: 31 at the start, or the maximum of
    // the text setting shown before.
    if (setting != PSEUDO_SETTING_NONE && setting != PSEUDO_SETTING_ID_TEXT &&
        GetItemValueRange(context, control, &minimum, &maximum) && maximum > 0)
      text->maxChars = maximum;
    // EM_LIMITTEXT restricts only what the user types. Text set by the program is not cut by it,
    // which is why BuildUserHostText gets the same limit below.
    if (setting != PSEUDO_SETTING_NONE)
      SendDlgItemMessageW(window, control->controlId, EM_LIMITTEXT, static_cast<WPARAM>(text->maxChars), 0);
  }
  // Stops the validation before the type's handler sees it: the user gets the warning, and the
  // answer 1 reports the control as not valid.
  if (message == UI_MSG_VALIDATE && HasCapability(context, DEVICE_CAP_ID_DIALOG) && IsIdTextMissing(context)) {
    ShowStringMessageBox(window, kMessageCaption, nullptr, MB_OK | MB_ICONWARNING, IDS_DEVICE_ID_MISSING, nullptr);
    return 1;
  }
  const LONG answer = ChainToType(context, message, wParam, lParam, control, params);
  // The text and the read-only state are set after the chained call, because the type's handler
  // knows nothing of the generated text.
  if (refresh) {
    HWND edit = GetDlgItem(window, control->controlId);
    if (setting == PSEUDO_SETTING_ID_TEXT) {
      WCHAR made[MAX_PATH] = {};
      // With DEVICE_CAP_ID_DIALOG the text is the user name alone; otherwise user anna on host PC1
      // gives anna\PC1.
      BuildUserHostText(made, text->maxChars, nullptr, nullptr, HasCapability(context, DEVICE_CAP_ID_DIALOG));
      ShowEditText(window, control, made);
      SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    } else {
      if (setting == PSEUDO_SETTING_NONE) ShowEditText(window, control, u"");
      // Needed on each refresh, since the edit may still be read-only from an earlier choice of
      // the generated text.
      SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
    }
    // Without permission the text is locked in mode 0 only; in mode 1 the user can still enter an
    // ID.
    if (!CtxGetMayChange(context) && mode == 0 && setting != PSEUDO_SETTING_NONE) {
      EnableWindow(edit, FALSE);
      EnableWindow(GetDlgItem(window, kIdEditLabel), FALSE);
    }
  }
  return answer;
}

LONG DeviceDefaultsButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  if (!window || !control) return 0;
  // With permission the type's handler restores the defaults as usual. Everything below is for
  // users without it and never chains, so the full reset cannot start from here.
  if (CtxGetMayChange(context) == 1) return ChainToType(context, message, wParam, lParam, control, params);
  LONG mode = 0;
  const bool modeRead = ReadMode(context, &mode);
  HWND button = GetDlgItem(window, control->controlId);
  if (IsClick(message, wParam)) {
    LPBYTE settings = nullptr, printerData = nullptr;
    UiSession* ui = GetUiSession(window);
    if (!CtxGetSettingsBuffers(context, &settings, &printerData) || !settings || !printerData || !ui) return 1;
    // A user without permission resets just these settings. The source is added only in mode 1,
    // because in mode 0 it is not the user's to change.
    std::vector<WORD> ids = {SETTING_ID_TEXT_1, 5148, 5161};
    if (modeRead && mode == 1) ids.push_back(SETTING_ID_SOURCE_1);
    // The context's model goes first; the session's model stands in when the context has none.
    ModelHandle* model = CtxGetModelHandle(context) ? CtxGetModelHandle(context) : ui->model;
    for (WORD id : ids)
      if (!ApplySettingDefault(model, reinterpret_cast<PDEVMODEW>(settings), id, printerData)) return 1;
    // Reported once, after all defaults are in the buffers, so that whoever reacts to the list
    // finds every value already in place.
    CtxSetChanges(context, 1, MakeChangedList(ids), control);
    SetFocus(button);
  }
  // Runs for any message that gets this far, so the button stays grey in mode 0 even if something
  // enabled it in between.
  if (modeRead && mode == 0) EnableWindow(button, FALSE);
  return 0;
}

LONG PasswordSwitchItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params) {
  if (!IsClick(message, wParam)) return ChainToType(context, message, wParam, lParam, control, params);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData) || !settings || !printerData) return 2;
  // The copies must be taken before the chained call, since that call already carries the click
  // into the settings. Both blocks are kept because the rollback covers more than the switch
  // itself.
  std::vector<BYTE> savedSettings(settings, settings + kSettingsBytes);
  std::vector<BYTE> savedPrinterData(printerData, printerData + kPrinterDataBytes);
  const LONG answer = ChainToType(context, message, wParam, lParam, control, params);
  HWND window = CtxGetWindow(context);
  // The dialog receives the context itself and works on it directly. That is sound because the
  // call is modal: it returns before this handler and its context go away.
  const INT_PTR result = DialogBoxParamW(GetResourceModule(), MAKEINTRESOURCEW(DEVICE_PASSWORD_TEMPLATE), window,
                                         DevicePasswordDlgProc, reinterpret_cast<LPARAM>(context));
  if (result != 1) {
    // Cancelled (or the dialog could not be shown): the switch and every
    // setting it changed go back; the page shows the settings again.
    std::memcpy(settings, savedSettings.data(), kSettingsBytes);
    std::memcpy(printerData, savedPrinterData.data(), kPrinterDataBytes);
    CtxSetChanges(context, 1, MakeChangedList({SETTING_PASSWORD_SWITCH}), control);
  }
  return answer;
}

LONG IdentificationDialogActivation(CallbackContext* context, UINT message, WPARAM, LPARAM lParam,
                                    ControlDescriptor*, LPVOID) {
  HWND window = CtxGetWindow(context);
  LONG mode = -1;
  // Only the case without permission in mode 0 goes on. The mode must have been read successfully,
  // so a failed read greys nothing.
  if (!window || !IsSetActive(message, lParam) || CtxGetMayChange(context) || !ReadMode(context, &mode) || mode != 0)
    return 0;
  // Addressed by id and not through the table, because several of these controls have no row in
  // it. Ids that the template does not contain are skipped.
  for (LONG id : {1061, 1343, 1347, 3523, 3531, 3532, 3525, 3526, 3527, 3521, 3524, 3533, 3534})
    if (HWND item = GetDlgItem(window, id)) ShowEnableControl(item, ITEM_STATE_DISABLED);
  return 0;
}

// ---- item handlers of the options page ---------------------------------------------------

LONG TrayListItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         ControlDescriptor* control, LPVOID params) {
  // The type's handler comes first, so that the list has its entries before one is selected.
  const LONG answer = ChainToType(context, message, wParam, lParam, control, params);
  HWND window = CtxGetWindow(context);
  if (!window || !control || !IsSetActive(message, lParam)) return answer;
  // The first entry is the fallback; it remains selected if the search below finds no usable tray.
  SendDlgItemMessageW(window, control->controlId, LB_SETCURSEL, 0, 0);
  OptionItemList* list = FindOptionList(context, SETTING_SELECTED_TRAY);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!list || !CtxGetSettingsBuffers(context, &settings, &printerData)) return answer;
  // Looks for the first tray that is neither disabled nor hidden and makes it the selected one,
  // each time the page becomes active. If the first entry is disabled and the second is tray 269,
  // then 269 is stored, and the size combo goes on to show setting 6146.
  for (LONG i = 0; i < ItemListCount(list); ++i) {
    WORD state = ITEM_STATE_NORMAL;
    if (!GetOptionStateInfo(window, SETTING_SELECTED_TRAY, i, &state, nullptr) || state == ITEM_STATE_DISABLED ||
        state == ITEM_STATE_HIDDEN)
      continue;
    OptionItem* item = ItemListGet(list, i);
    if (!item) break;
    LONG tray = ReadTypedInt(list->valueType, &item->value);
    // The list's values can have another type than the setting, so the number is read by the
    // list's type and packed again as a WORD.
    SETTING_VALUE slot = 0;
    StoreTypedValue(SETTING_TYPE_WORD, &slot, &tray);
    SetSettingValue(SETTING_SELECTED_TRAY, reinterpret_cast<PDEVMODEW>(settings), printerData, -1, SETTING_TYPE_WORD,
                    &slot);
    // The value went straight into the buffers, so the control has to read its setting again to
    // show it. The answer is 0 if that worked and 1 if not, instead of the type handler's answer.
    return ReadItemSettings(context, control) ? 0 : 1;
  }
  return answer;
}

LONG TrayPaperComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  LONG tray = 0;
  if (window && control && IsRefresh(message, lParam) && CtxReadSettingValue(context, SETTING_SELECTED_TRAY, &tray)) {
    if (const TrayRow* row = FindTray(tray)) {
      // Three combos share this handler and differ only by control id; any id but the size and
      // direction combos takes the paper type. With tray 270 selected they get 6148, 6163 and
      // 6178.
      const WORD setting = control->controlId == kTraySizeCombo        ? row->size
                           : control->controlId == kTrayDirectionCombo ? row->direction
                                                                       : row->type;
      MakeActive(window, control, setting);
      LONG current = 0;
      OptionItemList* list = FindOptionList(context, setting);
      // A custom size that the tray already has stays selectable, so the combo can show it. With
      // any other current size the entry is disabled and cannot be newly chosen here.
      if (control->controlId == kTraySizeCombo && list && CtxReadSettingValue(context, setting, &current) &&
          current != kCustomSize) {
        for (LONG i = 0; i < ItemListCount(list); ++i) {
          OptionItem* item = ItemListGet(list, i);
          if (item && ReadTypedInt(list->valueType, &item->value) == kCustomSize)
            SetOptionState(window, setting, i, ITEM_STATE_DISABLED);
        }
      }
    }
  }
  return ChainToType(context, message, wParam, lParam, control, params);
}

LONG UserTypeNameItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  const bool refresh = IsRefresh(message, lParam);
  if (!window || !control || !refresh) return ChainToType(context, message, wParam, lParam, control, params);
  const ControlDescriptor* combo = FindItemByControlId(window, CtxGetPageIndex(context), kTrayTypeCombo);
  // Relies on the type combo having switched to the selected tray already;
  // TrayPaperComboItemHandler does that during its own refresh.
  WORD typeSetting = combo ? GetSelectedSettingId(window, combo) : 0;
  LONG paperType = -1;
  WORD nameSetting = 0;
  // Each step needs the one before it: the active type setting, its value, then the name setting
  // belonging to that value. If any fails, the edit falls back to PSEUDO_SETTING_NONE.
  const bool match = typeSetting && CtxReadSettingValue(context, typeSetting, &paperType) &&
                     GetUserPaperTypeNameSetting(paperType, &nameSetting);
  MakeActive(window, control, match ? nameSetting : PSEUDO_SETTING_NONE);
  const LONG answer = ChainToType(context, message, wParam, lParam, control, params);
  HWND edit = GetDlgItem(window, control->controlId);
  HWND label = GetDlgItem(window, kUserTypeLabel);
  WORD state = ITEM_STATE_NORMAL;
  // When the tray's paper type is itself hidden, a name for it has no place on the page, so the
  // edit and its label go too.
  if (typeSetting && GetSettingState(window, typeSetting, &state, nullptr) && state == ITEM_STATE_HIDDEN) {
    ShowWindow(edit, SW_HIDE);
    ShowWindow(label, SW_HIDE);
    return answer;
  }
  // Undoes the hiding from an earlier refresh, for example after another tray was selected.
  ShowWindow(edit, SW_SHOW);
  ShowWindow(label, SW_SHOW);
  // The name can be edited only while the tray uses a type that has a name setting. For other
  // types the edit stays visible but grey.
  EnableWindow(edit, match);
  EnableWindow(label, match);
  if (!match) ShowEditText(window, control, u"");
  return answer;
}

LONG OptionValueComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 ControlDescriptor* control, LPVOID params) {
  HWND window = CtxGetWindow(context);
  // Before the chained call, so that the combo already stands for the option selected in the list
  // when its type's handler fills it.
  if (window && control && IsRefresh(message, lParam))
    SyncLinkedItemSelection(window, context, control, CtxGetPageIndex(context), kOptionList);
  return ChainToType(context, message, wParam, lParam, control, params);
}

LONG DeviceAddressItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID params) {
  // Only a refresh caused by a tray-related change resets the address. Activating the page does
  // not, so the address survives switching between pages.
  if (message == UI_MSG_REFRESH && control && IsTrayRelatedChange(CtxGetChangedList(context))) {
    LPBYTE settings = nullptr, printerData = nullptr;
    if (CtxGetSettingsBuffers(context, &settings, &printerData)) {
      static const char16_t kEmpty[] = u"";
      // A text setting takes its value as an address packed into the slot, unlike the numeric
      // settings, whose value is stored there directly.
      SETTING_VALUE slot = static_cast<SETTING_VALUE>(reinterpret_cast<ULONG_PTR>(kEmpty));
      SetSettingValue(SETTING_DEVICE_ADDRESS, reinterpret_cast<PDEVMODEW>(settings), printerData, -1,
                      SETTING_TYPE_TEXT, &slot);
      // Brings the control in line with the buffer before the type's handler below deals with the
      // refresh.
      ReadItemSettings(context, control);
    }
  }
  return ChainToType(context, message, wParam, lParam, control, params);
}
