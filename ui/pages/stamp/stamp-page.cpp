// The stamp page (document page 17) and its dialogs: the new-stamp and
// edit-stamp dialogs (one template, two tables) and the annotation dialog.
// Every one is a table of the framework; the handlers below add what the
// control types do not: the stamp list loads the chosen stamp from the
// user's store, Delete removes a user stamp, the stamp dialogs' OK stores
// the stamp under its name, and the page reconciles the document's stamp
// with the store when it opens.
#include <windows.h>
#include <win/controls.h>
#include <win/prsht.h>

#include <cstring>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/stamp-store.h>

#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "stamp-internal.h"

INT_PTR CALLBACK StampDialog18Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK StampDialog19Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AnnotationDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

// The settings every stamp control shows again after another stamp was loaded.
constexpr WORD kStampRefreshIds[] = {297, 299, 301, 1855, 1287, 302, 303, 1288, 300, 304, 300, 305, 306,
                                     307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318, 319};

bool IsClick(UINT message, WPARAM wParam) { return message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED; }

// The stamp name: 32 characters and the terminator (66 bytes).
constexpr int kNameBufferChars = 33;
constexpr int kNameBytes = 32;
constexpr LONG kDefaultsButton = 1406;

// The stamp name of the working settings (empty when it cannot be read).
void ReadName(CallbackContext* context, WCHAR (&name)[33]) {
  std::memset(name, 0, sizeof name);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return;
  auto text = reinterpret_cast<LPCWSTR>(
      GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData, 297, SETTING_TYPE_TEXT));
  for (int i = 0; text && text[i] && i < 32; ++i) name[i] = text[i];
}

LONG LoadNamedStamp(CallbackContext* context, bool none) {
  WCHAR name[33];
  ReadName(context, name);
  if (none) name[0] = 0;
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return -1;
  return WriteStampEntry(name[0] ? name : nullptr, CtxGetWindow(context),
                         name[0] ? STAMP_LOAD_USER : STAMP_LOAD_CLEARED, CtxGetModelHandle(context),
                         reinterpret_cast<PDEVMODEW>(settings), printerData);
}

void RefreshStampControls(CallbackContext* context) {
  AddChangedSettings(context, kStampRefreshIds, sizeof kStampRefreshIds / sizeof kStampRefreshIds[0]);
}

void RefreshStampSelection(CallbackContext* context) {
  RefreshStampList(CtxGetWindow(context));
  const WORD ids[] = {297, 298};
  AddChangedSettings(context, ids, 2);
}

// ---- page 17 -------------------------------------------------------------------------

// The page's own steps, on its row without a window: at WM_INITDIALOG the
// hidden button and the reconciliation of the document's stamp.
LONG StampPageNotifyItemHandler(CallbackContext* context, UINT message, WPARAM, LPARAM lParam, ControlDescriptor*,
                                LPVOID) {
  HWND page = CtxGetWindow(context);
  if (message == WM_NOTIFY && page) {
    // The font lists of the dialogs exist while the page is active (the
    // activation reaches the rows without a header).
    const UINT code = lParam ? reinterpret_cast<const NMHDR*>(lParam)->code : static_cast<UINT>(PSN_SETACTIVE);
    // They outlive the page's deactivation when a dialog opens over it
    // (the push button deactivates the page first), and go when the sheet
    // closes: Cancel, or OK (an Apply that keeps the sheet open keeps them).
    if (code == static_cast<UINT>(PSN_SETACTIVE))
      BuildStampFontControl(page);
    else if (code == static_cast<UINT>(PSN_RESET) ||
             (code == static_cast<UINT>(PSN_APPLY) && reinterpret_cast<const PSHNOTIFY*>(lParam)->lParam))
      FreeStampFontControl(page);
  }
  if (message == WM_INITDIALOG && page) {
    if (HWND hidden = GetDlgItem(page, 1547)) {
      ShowWindow(hidden, SW_HIDE);
      EnableWindow(hidden, FALSE);
    }
    ApplyStampEdit(page, context);
  }
  return 0;
}

LONG StampListItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params) {
  HWND page = CtxGetWindow(context);
  if (message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK) {
    HWND edit = page ? GetDlgItem(page, 1359) : nullptr;
    if (edit && IsWindowEnabled(edit)) PostMessageW(page, WM_COMMAND, MAKEWPARAM(1359, BN_CLICKED),
                                                    reinterpret_cast<LPARAM>(edit));
    return 0;
  }
  const LONG result = ChainStampType(context, message, wParam, lParam, control, params);
  if ((message == WM_COMMAND || message == WM_VKEYTOITEM) && CtxGetPendingFlag(context)) {
    // The list's first row is "no stamp" (option 0, never hidden): its
    // value is its shown text, so it is told by its place, and the stamp
    // is cleared.
    HWND list = GetDlgItem(page, control->controlId);
    const bool none = list && SendMessageW(list, LB_GETCURSEL, 0, 0) == 0;
    if (LoadNamedStamp(context, none) == 0) RefreshStampControls(context);
  }
  return result;
}

LONG StampDeleteItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            ControlDescriptor* control, LPVOID params) {
  if (!IsClick(message, wParam)) return ChainStampType(context, message, wParam, lParam, control, params);
  HWND page = CtxGetWindow(context);
  HANDLE printer = StampPrinter(page);
  WCHAR name[33];
  ReadName(context, name);
  if (!name[0] || FindStamp(printer, name, CtxGetModelHandle(context)) != STAMP_OK) return 1;
  if (StampMessage(page, IDS_STAMP_DELETE, name, MB_OKCANCEL | MB_ICONWARNING) != IDOK) return 1;
  if (DeleteStamp(printer, name, CtxGetModelHandle(context)) != STAMP_OK) return 1;
  LPBYTE settings = nullptr, printerData = nullptr;
  if (CtxGetSettingsBuffers(context, &settings, &printerData))
    WriteStampEntry(nullptr, page, STAMP_LOAD_CLEARED, CtxGetModelHandle(context),
                    reinterpret_cast<PDEVMODEW>(settings), printerData);
  RefreshStampSelection(context);
  RefreshStampControls(context);
  SetFocus(GetDlgItem(page, 1361));
  return 1;
}

// New and Edit: the push button opens its dialog; the page's list follows
// what the dialog stored.
LONG StampEditButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            ControlDescriptor* control, LPVOID params) {
  UiSession* ui = GetUiSession(CtxGetWindow(context));
  if (IsClick(message, wParam) && ui) ui->stampPageEdit = 1;
  const LONG result = ChainStampType(context, message, wParam, lParam, control, params);
  if (IsClick(message, wParam)) {
    // The new-stamp dialog's name buffer ends with the dialog.
    if (ui && ui->stampNameBuffer) {
      GlobalFree(ui->stampNameBuffer);
      ui->stampNameBuffer = nullptr;
    }
    RefreshStampSelection(context);
    RefreshStampControls(context);
  }
  return result;
}

LONG AnnotationButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params) {
  if (IsClick(message, wParam))
    if (UiSession* ui = GetUiSession(CtxGetWindow(context))) ui->stampPageEdit = 1;
  return ChainStampType(context, message, wParam, lParam, control, params);
}

// ---- dialogs 18 and 19 -------------------------------------------------------------------

// Dialog 18 starts from the built-in default stamp and keeps its name: the
// name follows the typed text while it is still that one.
LONG StampDialogNotifyItemHandler(CallbackContext* context, UINT message, WPARAM, LPARAM lParam, ControlDescriptor*,
                                  LPVOID) {
  HWND dialog = CtxGetWindow(context);
  UpdateStampStyleFonts(dialog, message, lParam, 1435, 1436);
  if (message != WM_INITDIALOG || !dialog) return 0;
  if (CtxGetPageIndex(context) == STAMP_NEW_DIALOG_INDEX) {
    WCHAR title[64] = {};
    if (LoadStringW(GetResourceModule(), IDS_NEW_STAMP_TITLE, title, 64) > 0) SetWindowTextW(dialog, title);
    LPBYTE settings = nullptr, printerData = nullptr;
    if (CtxGetSettingsBuffers(context, &settings, &printerData) &&
        WriteStampEntry(nullptr, dialog, STAMP_LOAD_BUILT_IN, CtxGetModelHandle(context),
                        reinterpret_cast<PDEVMODEW>(settings), printerData) == 0) {
      UiSession* ui = GetUiSession(dialog);
      if (ui && !ui->stampNameBuffer)
        ui->stampNameBuffer = static_cast<LPWSTR>(GlobalAlloc(GPTR, kNameBufferChars * sizeof(WCHAR)));
      if (ui && ui->stampNameBuffer) {
        WCHAR name[33];
        ReadName(context, name);
        lstrcpynW(ui->stampNameBuffer, name, kNameBufferChars);
      }
    }
  } else {
    WCHAR title[64] = {};
    if (LoadStringW(GetResourceModule(), IDS_EDIT_STAMP_TITLE, title, 64) > 0) SetWindowTextW(dialog, title);
  }
  // A face the font list does not hold (a font not on this computer) gives
  // way to the font it resolves to.
  if (!FaceIsListed(context, 305)) WriteResolvedFont(context, STAMP_FONT_KIND);
  return 0;
}

// The annotation dialog's font, as the stamp dialogs' at their start.
LONG AnnotationNotifyItemHandler(CallbackContext* context, UINT message, WPARAM, LPARAM lParam, ControlDescriptor*,
                                 LPVOID) {
  UpdateStampStyleFonts(CtxGetWindow(context), message, lParam, 1584, 1585);
  if (message == WM_INITDIALOG && CtxGetWindow(context) && !FaceIsListed(context, 358))
    WriteResolvedFont(context, ANNOTATION_FONT_KIND);
  return 0;
}

// The first 32 bytes of `text` in the ANSI code page, a double-byte
// character never split; back in UTF-16.
void AnsiCut(LPCWSTR text, WCHAR (&name)[kNameBufferChars]) {
  std::memset(name, 0, sizeof name);
  char bytes[65 * 2 + 1] = {};
  const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof bytes - 1, nullptr, nullptr);
  int end = length > 0 ? length - 1 : 0;  // without the terminator
  if (end > kNameBytes) {
    int at = 0;
    while (at < kNameBytes) {
      const int step = IsDBCSLeadByte(static_cast<BYTE>(bytes[at])) ? 2 : 1;
      if (at + step > kNameBytes) break;
      at += step;
    }
    end = at;
  }
  if (end > 0) MultiByteToWideChar(CP_ACP, 0, bytes, end, name, kNameBufferChars - 1);
}

// In the new-stamp dialog the name follows the text typed while the name
// is still the one the dialog opened with (the person has not named the
// stamp). Leaving the text for Defaults keeps the name.
void NameFollowsText(CallbackContext* context) {
  HWND dialog = CtxGetWindow(context);
  UiSession* ui = GetUiSession(dialog);
  if (!dialog || !ui || !ui->stampNameBuffer || CtxGetPageIndex(context) != STAMP_NEW_DIALOG_INDEX) return;
  HWND focus = GetFocus();
  if (focus && focus == GetDlgItem(dialog, kDefaultsButton)) return;
  WCHAR current[kNameBufferChars];
  ReadName(context, current);
  if (lstrcmpW(current, ui->stampNameBuffer) != 0) return;
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return;
  auto devmode = reinterpret_cast<PDEVMODEW>(settings);
  auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(devmode, printerData, 299, SETTING_TYPE_TEXT));
  if (!text) return;
  WCHAR name[kNameBufferChars];
  AnsiCut(text, name);
  if (!name[0]) return;  // an emptied text leaves the name
  SETTING_VALUE slot = reinterpret_cast<ULONG_PTR>(name);
  if (!SetSettingValue(297, devmode, printerData, kNameBufferChars * sizeof(WCHAR), SETTING_TYPE_TEXT, &slot))
    return;
  const WORD id = 297;
  AddChangedSettings(context, &id, 1);
}

// The name (1369) and text (1388) edits: what was typed becomes the
// setting when the edit loses the focus, and on OK (the framework's change
// path takes no free text for a setting without an option list).
bool StoreTypedText(CallbackContext* context, ControlDescriptor* control) {
  HWND dialog = CtxGetWindow(context);
  HWND edit = dialog ? GetDlgItem(dialog, control->controlId) : nullptr;
  if (!edit || !IsWindowEnabled(edit) || control->settingCount < 1) return false;
  const WORD id = ITEM_CODE_SETTING(control->settings[0]);
  const int limit = id == 297 ? 32 : 64;
  WCHAR typed[65] = {};
  GetWindowTextW(edit, typed, limit + 1);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return false;
  auto devmode = reinterpret_cast<PDEVMODEW>(settings);
  auto current = reinterpret_cast<LPCWSTR>(GetSettingAs(devmode, printerData, id, SETTING_TYPE_TEXT));
  if (current && !lstrcmpW(current, typed)) return false;
  SETTING_VALUE slot = reinterpret_cast<ULONG_PTR>(typed);
  if (!SetSettingValue(id, devmode, printerData, -1, SETTING_TYPE_TEXT, &slot)) return false;
  AddChangedSettings(context, &id, 1);
  return true;
}

// Shows the setting's text in the edit.
void ShowStoredText(CallbackContext* context, ControlDescriptor* control) {
  HWND dialog = CtxGetWindow(context);
  HWND edit = dialog ? GetDlgItem(dialog, control->controlId) : nullptr;
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!edit || control->settingCount < 1 || !CtxGetSettingsBuffers(context, &settings, &printerData)) return;
  const WORD id = ITEM_CODE_SETTING(control->settings[0]);
  auto text = reinterpret_cast<LPCWSTR>(
      GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData, id, SETTING_TYPE_TEXT));
  SetWindowTextW(edit, text ? text : u"");
  EnableWindow(edit, CtxGetMayChange(context) != 0);
}

LONG StampTextItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID) {
  HWND dialog = CtxGetWindow(context);
  const WORD id = control && control->settingCount > 0 ? ITEM_CODE_SETTING(control->settings[0]) : 0;
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageW(dialog, control->controlId, EM_LIMITTEXT, id == 297 ? 32 : 64, 0);
      break;
    case WM_NOTIFY: {
      // A modal dialog's activation comes without a header.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->code == static_cast<UINT>(PSN_SETACTIVE)) ShowStoredText(context, control);
      break;
    }
    case UI_MSG_REFRESH:
      if (!CtxGetChangedList(context) || CtxIsSettingChanged(context, id)) ShowStoredText(context, control);
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_KILLFOCUS && StoreTypedText(context, control) && id == 299)
        NameFollowsText(context);
      break;
    case UI_MSG_VALIDATE:
      StoreTypedText(context, control);
      break;
    default:
      break;
  }
  return 0;
}

// Defaults (1406): the built-in stamp of the name (the edit dialog) or the
// default stamp (the new-stamp dialog), under the name the dialog shows.
LONG StampDefaultsButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                ControlDescriptor* control, LPVOID params) {
  if (!IsClick(message, wParam)) return ChainStampType(context, message, wParam, lParam, control, params);
  HWND dialog = CtxGetWindow(context);
  if (!dialog) return 1;
  // The focus first: an edit left now keeps what was typed into it.
  SetFocus(GetDlgItem(dialog, kDefaultsButton));
  WCHAR name[kNameBufferChars];
  ReadName(context, name);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return 1;
  auto devmode = reinterpret_cast<PDEVMODEW>(settings);
  const bool editing = CtxGetPageIndex(context) == STAMP_EDIT_DIALOG_INDEX;
  if (WriteStampEntry(editing ? name : nullptr, dialog, STAMP_LOAD_BUILT_IN, CtxGetModelHandle(context), devmode,
                      printerData) != 0)
    return 1;
  SETTING_VALUE slot = reinterpret_cast<ULONG_PTR>(name);
  SetSettingValue(297, devmode, printerData, kNameBufferChars * sizeof(WCHAR), SETTING_TYPE_TEXT, &slot);
  RefreshStampControls(context);
  return 1;
}

// OK stores the stamp under its name when the dialog is left with OK.
LONG StampOkButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params) {
  if (message != UI_MSG_VALIDATE || CtxGetLeaveMode(context) != 1)
    return ChainStampType(context, message, wParam, lParam, control, params);
  HWND dialog = CtxGetWindow(context);
  HANDLE printer = StampPrinter(dialog);
  ModelHandle* model = CtxGetModelHandle(context);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return 0;
  StampRecord record{};
  if (!ReadStampEntry(dialog, model, reinterpret_cast<PDEVMODEW>(settings), printerData, &record)) return 0;
  const WORD exists = StampExists(printer, record.name, model);
  if (exists == STAMP_OK) {
    SaveStamp(printer, &record, model);
    return 0;
  }
  if (exists == STAMP_FULL) {
    StampMessage(dialog, IDS_STAMP_STORE_FULL, nullptr, MB_OK | MB_ICONWARNING);
    SetFocus(GetDlgItem(dialog, 1369));
    return 1;
  }
  if (exists == STAMP_TAKEN) {
    LPBYTE saved = nullptr, savedData = nullptr;
    bool editing = false;
    if (CtxGetPageIndex(context) == STAMP_EDIT_DIALOG_INDEX &&
        GetWindowSavedSettingsBuffers(dialog, &saved, &savedData)) {
      auto text = reinterpret_cast<LPCWSTR>(
          GetSettingAs(reinterpret_cast<PDEVMODEW>(saved), savedData, 297, SETTING_TYPE_TEXT));
      editing = text && !lstrcmpiW(text, record.name);
    }
    if (IsBuiltInStampName(record.name)) {
      // A built-in stamp is never replaced by a user stamp of its name.
      StampMessage(dialog, IDS_STAMP_REPLACE, record.name, MB_OK | MB_ICONWARNING);
      SetFocus(GetDlgItem(dialog, 1369));
      return 1;
    }
    if (editing || StampMessage(dialog, IDS_STAMP_REPLACE, record.name, MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
      SaveStamp(printer, &record, model);
      return 0;
    }
    SetFocus(GetDlgItem(dialog, 1369));
    return 1;
  }
  return 0;
}

// ---- tables ------------------------------------------------------------------------------

constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
const DWORD k298[] = {298 | kBoth};
const DWORD k299[] = {299};
const DWORD kNew[] = {36865};
const DWORD kEdit[] = {36866};
const DWORD kDelete[] = {36867};
const DWORD k1286[] = {1286 | kBoth};
const DWORD kAnnotationButton[] = {36876};

const SubDialogRecord kNewStampDialog{STAMP_DIALOG_TEMPLATE, StampDialog18Proc, STAMP_NEW_DIALOG_INDEX,
                                      IDS_NEW_STAMP_TITLE, 0};
const SubDialogRecord kEditStampDialog{STAMP_DIALOG_TEMPLATE, StampDialog19Proc, STAMP_EDIT_DIALOG_INDEX,
                                       IDS_EDIT_STAMP_TITLE, 0};
const SubDialogRecord kAnnotationDialog{ANNOTATION_DIALOG_TEMPLATE, AnnotationDlgProc, ANNOTATION_DIALOG_INDEX,
                                        UI_NO_STRING, 0};
const SubDialogLink kNewLink{&kNewStampDialog, 0, 0};
const SubDialogLink kEditLink{&kEditStampDialog, 0, 0};
const SubDialogLink kAnnotationLink{&kAnnotationDialog, 0, 0};
PushButtonParams gNewButton{PUSH_ACTION_SUB_DIALOG, const_cast<SubDialogLink*>(&kNewLink)};
PushButtonParams gEditButton{PUSH_ACTION_SUB_DIALOG, const_cast<SubDialogLink*>(&kEditLink)};
PushButtonParams gAnnotationButton{PUSH_ACTION_SUB_DIALOG, const_cast<SubDialogLink*>(&kAnnotationLink)};
PushButtonParams gOkButton{PUSH_ACTION_OK, nullptr};
PushButtonParams gCancelButton{PUSH_ACTION_CANCEL, nullptr};
PushButtonParams gDefaultsButton{PUSH_ACTION_DEFAULTS, nullptr};
PushButtonParams gNothingButton{PUSH_ACTION_NONE, nullptr};
RadioButtonParams gChecked{1};

ControlDescriptor gPageControls[] = {
    {ITEM_NO_CONTROL, 1, k299, CONTROL_TYPE_NONE, StampPageNotifyItemHandler, nullptr, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
    {1361, 1, k298, CONTROL_TYPE_LIST, StampListItemHandler, nullptr, 1363, ITEM_NO_STRING, nullptr},
    {1358, 1, kNew, CONTROL_TYPE_PUSH_BUTTON, StampEditButtonHandler, &gNewButton, ITEM_NO_CONTROL, ITEM_NO_STRING,
     nullptr},
    {1359, 1, kEdit, CONTROL_TYPE_PUSH_BUTTON, StampEditButtonHandler, &gEditButton, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
    {1360, 1, kDelete, CONTROL_TYPE_PUSH_BUTTON, StampDeleteItemHandler, &gNothingButton, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
    {1362, 1, k1286, CONTROL_TYPE_CHECK_BOX, nullptr, &gChecked, ITEM_NO_CONTROL, 9143, nullptr},
    {1451, 0, nullptr, CONTROL_TYPE_NONE, StampPreviewItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
     nullptr},
    {1091, 1, kAnnotationButton, CONTROL_TYPE_PUSH_BUTTON, AnnotationButtonHandler, &gAnnotationButton,
     ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
};

// The stamp dialogs' rows (the same for both; the handlers tell them apart
// by the dialog index).
const DWORD k297[] = {297 | kBoth};
const DWORD k299Edit[] = {299 | kBoth};
const DWORD k305[] = {305 | kBoth};
const DWORD k306[] = {306 | kBoth};
const DWORD k307[] = {307 | kBoth};
const DWORD k308[] = {308 | kBoth};
const DWORD k1288[] = {1288 | kBoth};
const DWORD k1287[] = {1287 | kBoth};
const DWORD k300[] = {300 | kBoth};
const DWORD k302[] = {302 | kBoth};
const DWORD k303[] = {303 | kBoth};
// The frame's options in order: none, rectangle, circle.
const LONG kFrameButtons[] = {1398, 1373, 1392};
RadioGroupParams gFrame{3, kFrameButtons};
// The name (32 characters) and the text (64) are text edits.
NumericEditParams gNameEdit{NUMERIC_TEXT | NUMERIC_EMPTY_OK_CUT_DECIMALS, 32, nullptr, nullptr,
                            NUMERIC_CHECK_KILLFOCUS | NUMERIC_CHECK_VALIDATE};
NumericEditParams gTextEdit{NUMERIC_TEXT | NUMERIC_EMPTY_OK_CUT_DECIMALS, 64, nullptr, nullptr,
                            NUMERIC_CHECK_KILLFOCUS | NUMERIC_CHECK_VALIDATE};
NumericEditSlot gNameSlot = &gNameEdit;
NumericEditSlot gTextSlot = &gTextEdit;
// The nine places of the stamp in setting 303's option order: top, middle
// and bottom rows, each left to right.
const LONG kPositionButtons[] = {1437, 1438, 1439, 1440, 1441, 1442, 1443, 1444, 1445};
RadioGroupParams gPosition{9, kPositionButtons};
const DWORD k311[] = {311 | kBoth};
// The angle is kept in tenths of a degree and shown in degrees (the
// framework's scaling of setting 311): the slider steps by ten degrees with
// a mark every 45, the edit takes up to three characters (-90 to 90).
TrackbarParams gAngleTrack{10, 45, 1};
UpDownParams gAngleSpin{1};
NumericUnitRecord gAngleUnit{0, 1};
NumericEditParams gAngleEdit{NUMERIC_NUMBER | NUMERIC_SIGNED, 3, nullptr, &gAngleUnit, NUMERIC_CHECK_ALWAYS};
NumericEditSlot gAngleSlot = &gAngleEdit;

#define STAMP_DIALOG_ROWS                                                                                       \
  {ITEM_NO_CONTROL, 0, nullptr, CONTROL_TYPE_NONE, StampDialogNotifyItemHandler, nullptr, ITEM_NO_CONTROL,      \
   ITEM_NO_STRING, nullptr},                                                                                    \
      {1369, 1, k297, CONTROL_TYPE_NONE, StampTextItemHandler, &gNameSlot, 1370, 9032, nullptr},                   \
      {1388, 1, k299Edit, CONTROL_TYPE_NONE, StampTextItemHandler, &gTextSlot, 1389, 9033, nullptr},                   \
      {1371, 1, k305, CONTROL_TYPE_COMBO, StampFontItemHandler, nullptr, 1393, ITEM_NO_STRING, nullptr},        \
      {1390, 1, k306, CONTROL_TYPE_COMBO, nullptr, nullptr, 1394, 9034, nullptr},                               \
      {1435, 1, k307, CONTROL_TYPE_CHECK_BOX, StampBoldItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,      \
       nullptr},                                                                                                \
      {1436, 1, k308, CONTROL_TYPE_CHECK_BOX, nullptr, &gChecked, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},    \
      {1405, 1, k1288, CONTROL_TYPE_CHECK_BOX, nullptr, &gChecked, 1405, 9035, nullptr},                        \
      {1368, 1, k1287, CONTROL_TYPE_CHECK_BOX, nullptr, &gChecked, 1368, 9036, nullptr},                        \
      {1372, 1, k300, CONTROL_TYPE_COMBO, StampColorChoiceItemHandler, nullptr, 1447, 9037, nullptr},           \
      {1424, 0, nullptr, CONTROL_TYPE_PUSH_BUTTON, StampColorItemHandler, &gNothingButton, ITEM_NO_CONTROL,     \
       ITEM_NO_STRING, nullptr},                                                                                \
      {1398, 1, k302, CONTROL_TYPE_RADIO, nullptr, &gFrame, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},      \
      {1373, 1, k302, CONTROL_TYPE_RADIO, nullptr, &gFrame, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},       \
      {1392, 1, k302, CONTROL_TYPE_RADIO, nullptr, &gFrame, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},    \
      {1383, 1, k311, CONTROL_TYPE_TRACKBAR, nullptr, &gAngleTrack, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},  \
      {1399, 1, k311, CONTROL_TYPE_UP_DOWN, nullptr, &gAngleSpin, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},    \
      {1397, 1, k311, CONTROL_TYPE_NUMERIC_EDIT, nullptr, &gAngleSlot, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr}, \
      {1437, 1, k303, CONTROL_TYPE_RADIO, StampPositionItemHandler, &gPosition, ITEM_NO_CONTROL, ITEM_NO_STRING, \
       nullptr},                                                                                                \
      {1438, 1, k303, CONTROL_TYPE_RADIO, nullptr, &gPosition, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},       \
      {1439, 1, k303, CONTROL_TYPE_RADIO, nullptr, &gPosition, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},       \
      {1440, 1, k303, CONTROL_TYPE_RADIO, nullptr, &gPosition, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},       \
      {1441, 1, k303, CONTROL_TYPE_RADIO, nullptr, &gPosition, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},       \
      {1442, 1, k303, CONTROL_TYPE_RADIO, nullptr, &gPosition, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},       \
      {1443, 1, k303, CONTROL_TYPE_RADIO, nullptr, &gPosition, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},       \
      {1444, 1, k303, CONTROL_TYPE_RADIO, nullptr, &gPosition, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},       \
      {1445, 1, k303, CONTROL_TYPE_RADIO, nullptr, &gPosition, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},       \
      {1406, 0, nullptr, CONTROL_TYPE_PUSH_BUTTON, StampDefaultsButtonHandler, &gNothingButton, ITEM_NO_CONTROL, \
       ITEM_NO_STRING, nullptr},                                                                                \
      {1408, 0, nullptr, CONTROL_TYPE_PUSH_BUTTON, StampOkButtonHandler, &gOkButton, ITEM_NO_CONTROL,           \
       ITEM_NO_STRING, nullptr},                                                                                \
      {1091, 0, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gCancelButton, ITEM_NO_CONTROL, ITEM_NO_STRING,    \
       nullptr},                                                                                                \
      {1453, 0, nullptr, CONTROL_TYPE_NONE, StampPreviewItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,  \
       nullptr},

ControlDescriptor gNewStampControls[] = {STAMP_DIALOG_ROWS};
ControlDescriptor gEditStampControls[] = {STAMP_DIALOG_ROWS};
#undef STAMP_DIALOG_ROWS

const DWORD kAnnotationItems[] = {1296 | kBoth, 1297 | kBoth, 1298 | kBoth, 1299 | kBoth, 1300 | kBoth,
                                  1301 | kBoth};
const DWORD kAnnotationPlaces[] = {351 | kBoth, 352 | kBoth, 353 | kBoth, 354 | kBoth, 355 | kBoth, 356 | kBoth};
const DWORD k357[] = {357};
const DWORD k358[] = {358 | kBoth};
const DWORD k359[] = {359 | kBoth};
const DWORD k360[] = {360 | kBoth};
const DWORD k361[] = {361 | kBoth};
const DWORD k373[] = {373 | kBoth};
// One row per item: its name, on or off, and where it goes; a double click
// switches it.
OptionListParams gAnnotationList{OPTION_LIST_SETTINGS,
                                 OPTION_COLUMN_TAB_STOP | OPTION_COLUMN_TAB_TEXT,
                                 135,
                                 OPTION_ENTRY_DOUBLE_CLICK_STEP | OPTION_ENTRY_STATE_MARKS | OPTION_ENTRY_FILL_CALLBACK,
                                 nullptr,
                                 {.fill = BuildAnnotationListText},
                                 nullptr};
// The six places in the option order of settings 351 to 356.
const LONG kAnnotationPlaceButtons[] = {1603, 1604, 1605, 1606, 1607, 1608};
RadioGroupParams gAnnotationPlace{6, kAnnotationPlaceButtons};

#define ANNOTATION_PLACE_ROW(id)                                                                                \
  {id, 6, kAnnotationPlaces, CONTROL_TYPE_RADIO, AnnotationPositionItemHandler, &gAnnotationPlace,              \
   ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr}

// The list comes before the controls that follow its row.
ControlDescriptor gAnnotationControls[] = {
    {ITEM_NO_CONTROL, 0, nullptr, CONTROL_TYPE_NONE, AnnotationNotifyItemHandler, nullptr, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
    {1579, 1, k357, CONTROL_TYPE_NONE, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1578, 6, kAnnotationItems, CONTROL_TYPE_LIST, AnnotationListItemHandler, &gAnnotationList, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
    {1369, 6, kAnnotationItems, CONTROL_TYPE_CHECK_BOX, AnnotationCheckItemHandler, nullptr, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
    ANNOTATION_PLACE_ROW(1603),
    ANNOTATION_PLACE_ROW(1604),
    ANNOTATION_PLACE_ROW(1605),
    ANNOTATION_PLACE_ROW(1606),
    ANNOTATION_PLACE_ROW(1607),
    ANNOTATION_PLACE_ROW(1608),
    {1587, 1, k373, CONTROL_TYPE_COMBO, AnnotationItemHandler, nullptr, 1586, 9058, nullptr},
    {1581, 1, k358, CONTROL_TYPE_COMBO, StampFontItemHandler, nullptr, 1580, 9059, nullptr},
    {1583, 1, k359, CONTROL_TYPE_COMBO, AnnotationItemHandler, nullptr, 1582, 9034, nullptr},
    {1584, 1, k360, CONTROL_TYPE_CHECK_BOX, AnnotationItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1585, 1, k361, CONTROL_TYPE_CHECK_BOX, AnnotationItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1092, 0, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gOkButton, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1091, 0, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gCancelButton, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1614, 0, nullptr, CONTROL_TYPE_PUSH_BUTTON, AnnotationDefaultsButtonHandler, &gDefaultsButton, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
    {ITEM_NO_CONTROL, 0, nullptr, CONTROL_TYPE_NONE, AnnotationLockItemHandler, nullptr, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
};
#undef ANNOTATION_PLACE_ROW

template <size_t N>
constexpr LONG CountOf(const ControlDescriptor (&)[N]) {
  return static_cast<LONG>(N);
}

}  // namespace

ItemTable g_DialogItems17 = {gPageControls, CountOf(gPageControls), 9999, nullptr, nullptr, 0};
ItemTable g_DialogItems18 = {gNewStampControls, CountOf(gNewStampControls), 7250, nullptr, nullptr, 0};
ItemTable g_DialogItems19 = {gEditStampControls, CountOf(gEditStampControls), 7250, nullptr, nullptr, 0};
ItemTable g_DialogItems25 = {gAnnotationControls, CountOf(gAnnotationControls), 9260, nullptr, nullptr, 0};

INT_PTR CALLBACK StampDialog18Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, STAMP_NEW_DIALOG_INDEX, UI_DIALOG_MODAL);
}
INT_PTR CALLBACK StampDialog19Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, STAMP_EDIT_DIALOG_INDEX, UI_DIALOG_MODAL);
}
INT_PTR CALLBACK AnnotationDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, ANNOTATION_DIALOG_INDEX, UI_DIALOG_MODAL);
}
