// The colour and position controls of the new-stamp and edit-stamp dialogs:
// the colour choice writes the text colour it stands for, Custom... asks
// for a colour of the person's own, and the position group shows its state
// on the controls that belong to it.
#include <windows.h>
#include <win/commdlg.h>
#include <win/prsht.h>

#include <initializer_list>

#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "stamp-internal.h"

namespace {

constexpr WORD kColorChoice = 300;
constexpr WORD kTextColor = 301;
constexpr WORD kCustomColor = 1855;
constexpr WORD kCustomChoice = 8;

bool WriteColor(PDEVMODEW settings, LPVOID printerData, WORD id, COLORREF color) {
  SETTING_VALUE slot = color;
  return SetSettingValue(id, settings, printerData, -1, SETTING_TYPE_DWORD, &slot) != FALSE;
}

}  // namespace

LONG ChainStampType(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                    ControlDescriptor* control, LPVOID params) {
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : 0;
}

bool IsStampRefresh(UINT message, LPARAM lParam) {
  if (message == UI_MSG_REFRESH) return true;
  if (message != WM_NOTIFY) return false;
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  return !header || header->code == static_cast<UINT>(PSN_SETACTIVE);
}

// Combo 1372: a fixed colour gives the text colour of the core's colour
// table; "Custom" takes the custom colour (1855).
LONG StampColorChoiceItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 ControlDescriptor* control, LPVOID params) {
  const LONG result = ChainStampType(context, message, wParam, lParam, control, params);
  if (message != WM_COMMAND || !CtxGetPendingFlag(context)) return result;
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return result;
  auto devmode = reinterpret_cast<PDEVMODEW>(settings);
  const auto choice = static_cast<WORD>(GetSettingAs(devmode, printerData, kColorChoice, SETTING_TYPE_WORD));
  COLORREF color = 0;
  if (choice == kCustomChoice)
    color = static_cast<COLORREF>(GetSettingAs(devmode, printerData, kCustomColor, SETTING_TYPE_DWORD));
  else if (!GetColorChoiceRgb(choice, &color, -1))
    return result;
  if (WriteColor(devmode, printerData, kTextColor, color)) AddChangedSettings(context, &kTextColor, 1);
  return result;
}

// Button 1424: the colour dialog, the custom colour preselected; the colour
// chosen becomes the custom colour and the text colour.
LONG StampColorItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
    return ChainStampType(context, message, wParam, lParam, control, params);
  HWND dialog = CtxGetWindow(context);
  const ItemTable* table = GetPageItemTableOf(dialog, CtxGetPageIndex(context));
  if (!dialog || !table) return 1;
  // Every control first takes what was typed into it; one that objects
  // keeps the dialog as it is.
  LONG objecting = CallItemHandlers(context, UI_MSG_VALIDATE, 0, 0, table->controls, table->count, 0);
  if (CtxGetPendingFlag(context)) {
    RevalidatePage(context, table->controls, table->count, CtxGetChangedList(context));
    CtxSetChanges(context, 0, nullptr, control);
  }
  if (objecting) return 1;
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return 1;
  auto devmode = reinterpret_cast<PDEVMODEW>(settings);
  COLORREF custom[16];
  custom[0] = static_cast<COLORREF>(GetSettingAs(devmode, printerData, kCustomColor, SETTING_TYPE_DWORD));
  for (int i = 1; i < 16; ++i) custom[i] = RGB(255, 255, 255);
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = dialog;
  choose.rgbResult = custom[0];
  choose.lpCustColors = custom;
  choose.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!ChooseColorW(&choose)) return 1;
  // The buffers again: the dialog's own loop may have run other handlers.
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return 1;
  devmode = reinterpret_cast<PDEVMODEW>(settings);
  if (WriteColor(devmode, printerData, kCustomColor, choose.rgbResult) &&
      WriteColor(devmode, printerData, kTextColor, choose.rgbResult)) {
    const WORD ids[] = {kTextColor, kCustomColor};
    AddChangedSettings(context, ids, 2);
  }
  return 1;
}

// Radio 1437 (the whole group of setting 303): the group's state also goes
// to the controls drawn with it.
LONG StampPositionItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID params) {
  const LONG result = ChainStampType(context, message, wParam, lParam, control, params);
  if (!IsStampRefresh(message, lParam) || !CtxGetMayChange(context)) return result;
  HWND dialog = CtxGetWindow(context);
  WORD state = 0;
  if (!dialog || !UpdateControlState(dialog, control, &state)) return result;
  for (int id : {1385, 1367, 1386, 1387, 1365})
    if (HWND linked = GetDlgItem(dialog, id)) ShowEnableControl(linked, state);
  return result;
}
