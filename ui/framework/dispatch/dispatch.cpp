// The dispatch of the driver's dialog messages: the message map, the three
// handler tables (sheet page, page of a nested sheet, modal dialog), the
// per-message CallbackContext and the framework's column handlers.
#include <windows.h>
#include <win/commctrl.h>
#include <win/compstui.h>
#include <win/shell.h>
#include <win/ui.h>

#include <cstring>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/devmode-merge.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/paper-forms.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"

// Frees the context's changed-setting list (a GlobalAlloc block).
void FreeIfSetList(CallbackContext* context);

namespace {

// The message shown when the settings could not be prepared on OK or Apply.
constexpr UINT kApplyFailedText = 3910;
// Resource string id of the message box caption, shared by RefuseApply and ShowQueuedWarnings.
constexpr UINT kCaptionText = 265;
// Id of the setting PrepareWorkingSettings reads first. Just the success of that read counts; the
// value it yields is not used.
constexpr WORD kSettingApplyCheck = 1339;

// One row of the message map. A row with message 0 ends the table, and the WM_NOTIFY rows must
// stay next to each other, because the lookup scans them as one run and gives up at the first row
// of another message.
struct MapRow {
  WORD message;
  // Compared for WM_NOTIFY alone; the other rows carry 0 here.
  SHORT notifyCode;
  // Index into kSharedColumns, with column 1 resolved by dialog type in HandlerOf. A WM_NOTIFY
  // with code -203, for example, gives column 4 and so OnResetNotify.
  WORD column;
};

// 783 and 785: WM_QUERYNEWPALETTE and WM_PALETTECHANGED.
constexpr MapRow kMessageMap[] = {
    {WM_COMMAND, 0, 0},           {WM_INITDIALOG, 0, 1},         {WM_NOTIFY, -200, 2},
    {WM_NOTIFY, -201, 3},         {WM_NOTIFY, -203, 4},          {WM_NOTIFY, -202, 5},
    {WM_NOTIFY, -205, 6},         {WM_NOTIFY, -551, 7},          {WM_VSCROLL, 0, 8},
    {WM_HSCROLL, 0, 9},           {WM_HELP, 0, 10},              {WM_CONTEXTMENU, 0, 11},
    {WM_MEASUREITEM, 0, 12},      {WM_DRAWITEM, 0, 13},          {WM_ERASEBKGND, 0, 14},
    {WM_VKEYTOITEM, 0, 15},       {783, 0, 16},   {785, 0, 17},
    {WM_PAINT, 0, 18},            {WM_MOUSEMOVE, 0, 19},         {WM_DESTROY, 0, 20},
    {UI_MSG_QUERY_INDEX, 0, 21}, {UI_MSG_CONTROL_A, 0, 22},  {UI_MSG_CONTROL_B, 0, 23},
    {UI_MSG_SHOW_WARNINGS, 0, 24}, {0, 0, 0}};

// ---- helpers -----------------------------------------------------------------------------------

SheetSession* SessionOf(HWND window) { return GetSheetSession(window); }

ItemTable* TableOf(HWND window, LONG index) { return GetPageItemTableOf(window, index); }

// Offers a message to the page's controls in table order, starting from a neutral answer of 0. If
// several controls answer nonzero, the last such answer ends up in result, which may be null when
// the caller has no use for it.
void Broadcast(DispatchRecord* record, UINT message, WPARAM wParam, LPARAM lParam, LONG* result) {
  LONG r = CallItemHandlers(record->context, message, wParam, lParam, record->controls, record->count, 0);
  if (result) *result = r;
}

void Release(HWND window, DispatchRecord* record) {
  if (record->controls) ReleaseItemSelections(record->context, record->controls, record->count);
}

// Copies pointers, not data, from the window's session into the context. Without a session the
// context stays as it was, which for a fresh one means null model and buffers.
void FillFromSession(CallbackContext* context, HWND window) {
  SheetSession* session = SessionOf(window);
  if (!session) return;
  if (session->ui) {
    context->mayChange = session->ui->mayChange;
    context->model = session->ui->model;
  }
  // The buffers are taken from a valid working snapshot alone, so handlers have to expect null
  // settings and printerData.
  if (IsSettingsSnapshotValid(session->working)) {
    context->settings = session->working->settings;
    context->printerData = session->working->printerData;
  }
}

// Shared by the real page activation and by modal dialogs, which call it from their WM_INITDIALOG.
// The FALSE passed on marks a true activation, in contrast to the TRUE of OnKillActiveNotify.
LONG SetActive(CallbackContext* context, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
               DispatchRecord* record) {
  UiSession* ui = GetUiSession(window);
  if (ui) {
    ui->activePage = context->dialogIndex;
    // Re-arms the sheet-wide part of OnApplyNotify and OnResetNotify, which runs once and then
    // sets this flag.
    ui->notificationHandled = 0;
  }
  if (!record->controls) return 0;
  return OnPageSetActive(context, record->controls, record->count, FALSE);
}

// ---- WM_INITDIALOG -------------------------------------------------------------------------------

INT_PTR InitDialogItems(HWND window, SheetSession* session, DialogId id, DispatchRecord* record) {
  // Has to come before FillFromSession below, which finds the session through the window.
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(session));
  UiSession* ui = session ? session->ui : nullptr;
  // The caption feature is a one-time request: it is cleared further down even if the model has no
  // name for it, so a later dialog of the same session keeps its own title.
  if (ui && ui->captionFeature && ui->model) {
    WORD kind = 0, options = 0, error = 0;
    LPCWSTR name = nullptr;
    DddRecord* feature = nullptr;
    if (ModelGetFeature(ui->model, ui->captionFeature, &kind, &options, &name, &feature, &error) && name) {
      WCHAR caption[260];
      size_t n = 0;
      for (LPCWSTR c = name; *c && n + 1 < 260; ++c) {
        // Line feeds are dropped, so a name "A", line feed, "B" becomes "AB". The loop bound
        // leaves room for the terminator, which cuts the caption at 259 characters.
        if (*c != 10) caption[n++] = *c;
      }
      caption[n] = 0;
      SetWindowTextW(window, caption);
    }
    // Released even when no name came back, and not before the name has been copied and shown.
    if (feature) ModelReleaseRecord(feature);
    ui->captionFeature = 0;
  }
  CallbackContext* context = record->context;
  // The dispatcher already filled the context, but at that time the window had no session yet, so
  // the model and the buffers are fetched again here.
  FillFromSession(context, window);
  // A sheet page sits directly in the sheet window. The other dialog types use the parent kept in
  // the session, which is null without one.
  context->parent = id.type == UI_DIALOG_SHEET_PAGE ? GetParent(window) : (session ? session->parent : nullptr);
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  if (!GetPageItemTable(window, id.index, &controls, &count)) return 0;
  // Handed back through the record so that the caller can go on with the same table, as
  // ModalDialogOnInitDialog does when it calls SetActive.
  record->controls = controls;
  record->count = count;
  // Selections must exist before a control handler sees WM_INITDIALOG. If building them fails,
  // whatever was made is released and the controls are not told.
  if (!BuildItemSelections(context, controls, count)) {
    ReleaseItemSelections(context, controls, count);
    return 0;
  }
  LONG result = CallItemHandlers(context, WM_INITDIALOG, 0, 0, controls, count, 0);
  // The selections are fresh now. OnApplyNotify sets this mark again after releasing them.
  if (ItemTable* table = TableOf(window, id.index)) table->rebuild = 0;
  return result;
}

// The property sheet passes its page structure in lParam, and the session travels in that
// structure's own lParam. The first page to be created records the sheet window as the session's
// parent; later pages leave it alone.
INT_PTR PageOnInitDialog(HWND window, UINT, WPARAM, LPARAM lParam, DialogId id, DispatchRecord* record) {
  auto* page = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
  auto* session = page ? reinterpret_cast<SheetSession*>(page->lParam) : nullptr;
  if (session && !session->parent) session->parent = GetParent(window);
  return InitDialogItems(window, session, id, record);
}

// Same route to the session as for a sheet page, but session->parent is left untouched, as
// InitDialogItems reads it to find the parent of the nested page.
INT_PTR SubDialogOnInitDialog(HWND window, UINT, WPARAM, LPARAM lParam, DialogId id, DispatchRecord* record) {
  auto* page = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
  return InitDialogItems(window, page ? reinterpret_cast<SheetSession*>(page->lParam) : nullptr, id, record);
}

// Here lParam is the session itself, not a page structure.
INT_PTR ModalDialogOnInitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id,
                                DispatchRecord* record) {
  INT_PTR result = InitDialogItems(window, reinterpret_cast<SheetSession*>(lParam), id, record);
  // A modal dialog gets no PSN_SETACTIVE: it is refreshed at once, and its
  // controls hear that activation as the page's (WM_NOTIFY without header).
  record->context->message = WM_NOTIFY;
  // The header argument is 0, so handlers must check lParam before reading a notification code.
  // The answer to this activation is dropped and the one from the initialisation is returned.
  SetActive(record->context, window, WM_NOTIFY, wParam, 0, record);
  return result;
}

// ---- property sheet notifications ----------------------------------------------------------------

INT_PTR OnSetActiveNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId,
                          DispatchRecord* record) {
  return SetActive(record->context, window, message, wParam, lParam, record);
}

// Asks the controls whether the page may be left. An answer of 1 refuses, and the controls are
// then refreshed.
INT_PTR OnKillActiveNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId,
                           DispatchRecord* record) {
  LONG result = 0;
  Broadcast(record, message, wParam, lParam, &result);
  if (result == 1 && record->controls) {
    // The kill-active marker keeps the displayed unit.
    OnPageSetActive(record->context, record->controls, record->count, TRUE);
  }
  // Windows reads this value when the dialog procedure returns nonzero. With a result of 0 the
  // stored 1 is ignored and the page may lose the activation; with a result of 1 it counts and the
  // page stays.
  SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
  return result;
}

void TellHostOk(UiSession* ui) {
  // The result is reported through the first page handle, so there must be a callback and at least
  // one page; otherwise nothing is sent.
  if (ui && ui->hostCallback && ui->pageHandles && ui->pageCount) {
    ui->hostCallback(ui->hostSheet, CPSFUNC_SET_RESULT, ui->pageHandles[0], CPSUI_OK);
  }
}

// A sheet sends its cancel notice to each page that was created. The first one reverts the
// settings for the whole sheet and sets notificationHandled; the later ones just tell their own
// controls and release their own selections.
INT_PTR OnResetNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id, DispatchRecord* record) {
  SheetSession* session = SessionOf(window);
  UiSession* ui = session ? session->ui : nullptr;
  SetTooltipWindow(ui, id.type, nullptr);
  if (ui && !ui->notificationHandled) {
    RevertSheetSettings(session, FALSE);
    ui->notificationHandled = 1;
    // What an earlier Apply stored stays the sheet's result.
    if (id.type == UI_DIALOG_SHEET_PAGE && ui->applied) TellHostOk(ui);
  }
  if (id.index != UI_NO_DIALOG && record->controls) {
    Broadcast(record, UI_MSG_CANCEL, wParam, lParam, nullptr);
    // The controls have just been given this same header with UI_MSG_CANCEL, so the code is
    // written again before they hear the WM_NOTIFY itself.
    if (auto* header = reinterpret_cast<NMHDR*>(lParam)) header->code = static_cast<UINT>(PSN_RESET);
    Broadcast(record, message, wParam, lParam, nullptr);
    // Last, because both broadcasts above may still need the selections.
    Release(window, record);
  }
  return 0;
}

// The core's preparation of the working settings for OK and Apply, each step
// only after the previous one succeeded.
bool PrepareWorkingSettings(UiSession* ui, SheetSession* session) {
  // The caller must have checked that ui is not null and that the working snapshot is valid;
  // neither is tested here.
  auto devmode = reinterpret_cast<PDEVMODEW>(session->working->settings);
  LPVOID block = session->working->printerData;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE value = 0;
  // A return of 0 means the value was read; anything else refuses the OK or Apply.
  if (DeviceDataGetValue(kSettingApplyCheck, devmode, block, &type, &length, &value) != 0) return false;
  // The steps receive the working buffers themselves, not a copy, and the chain stops at the first
  // one that returns false.
  return ValidatePaperSelection(ui->model, ui->printer, devmode, block) && SyncTrueTypeOption(devmode, block, 292) &&
         UpdateColorAdjustFlags(devmode, block) && SyncDefaultSource(devmode, block) && SyncIcmMethod(devmode, block) &&
         SyncColorField(devmode, block) && SetScaleFieldFlag(devmode, block) &&
         SetPaperLengthWidthFlags(devmode, block);
}

// Tells the user and keeps the sheet open. Both texts have built-in English fallbacks, so the box
// has words even if the resource module or a string cannot be loaded.
INT_PTR RefuseApply(HWND window, UiSession*) {
  WCHAR caption[128] = {}, text[256] = {};
  HMODULE resources = GetResourceModule();
  if (!resources || !LoadStringW(resources, kCaptionText, caption, 128)) lstrcpyW(caption, u"Printer Settings");
  if (!resources || !LoadStringW(resources, kApplyFailedText, text, 256)) {
    lstrcpyW(text, u"The settings could not be prepared for printing and were not applied.");
  }
  MessageBoxW(window, text, caption, MB_OK | MB_ICONWARNING);
  SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
  // Must be nonzero, or Windows would ignore the result stored above and close the sheet as if the
  // apply had worked.
  return TRUE;
}

// Does the sheet-wide work once, then lets the page's controls answer. A sheet page prepares the
// settings and informs the host, a nested page just marks the outer page as changed, and a modal
// dialog merely sets the flag.
INT_PTR OnApplyNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id, DispatchRecord* record) {
  SheetSession* session = SessionOf(window);
  UiSession* ui = session ? session->ui : nullptr;
  if (id.type != UI_DIALOG_SHEET_PAGE) SetTooltipWindow(ui, id.type, nullptr);
  if (ui && !ui->notificationHandled) {
    if (id.type == UI_DIALOG_SHEET_PAGE) {
      // A failed step is reported and the sheet stays open: the settings
      // the host would store are not the ones the user sees.
      if (!IsSettingsSnapshotValid(session->working) || !PrepareWorkingSettings(ui, session)) {
        // Returns before notificationHandled is set and before the selections are released, so the
        // next OK or Apply goes through the preparation again with the page intact.
        return RefuseApply(window, ui);
      }
      // Remembered for OnResetNotify: a Cancel after a successful Apply still has to report OK to
      // the host.
      ui->applied = 1;
      TellHostOk(ui);
      auto* notify = reinterpret_cast<PSHNOTIFY*>(lParam);
      // In PSHNOTIFY lParam is zero for the Apply button and nonzero for OK, so the commit happens
      // here for Apply, where the sheet stays open.
      if (notify && notify->lParam == 0 && !CommitSheetSettings(session)) return RefuseApply(window, ui);
    } else if (id.type == UI_DIALOG_NESTED_PAGE) {
      HWND parent = record->context->parent;
      // The parent is the outer page and its own parent the outer sheet. PSM_CHANGED enables that
      // sheet's Apply button, since the nested sheet changed settings belonging to it.
      if (parent) SendMessageW(GetParent(parent), PSM_CHANGED, reinterpret_cast<WPARAM>(parent), 0);
    }
    ui->notificationHandled = 1;
  }
  LONG result = 0;
  if (id.index != UI_NO_DIALOG && record->controls) {
    if (auto* header = reinterpret_cast<NMHDR*>(lParam)) header->code = static_cast<UINT>(PSN_APPLY);
    Broadcast(record, message, wParam, lParam, &result);
    Release(window, record);
    // The selections are gone while the page's table lives on, so the table is marked;
    // InitDialogItems clears the mark once it has built them.
    if (ItemTable* table = TableOf(window, id.index)) table->rebuild = 1;
  }
  // For an apply notice 1 means PSNRET_INVALID, but it takes effect only with a nonzero return. So
  // a control that answers nonzero blocks closing, and a result of 0 lets the apply go on.
  SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
  return result;
}

// ---- control messages ----------------------------------------------------------------------------

// The five built-in push buttons: OK, Cancel (two ids), restore defaults, help.
ControlDescriptor kBuiltInButtons[] = {
    {1092, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1091, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {2, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1090, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1341, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
};

// Finds the descriptor a control message belongs to, or null. Messages that carry the control's
// window in lParam are matched by window, the rest by id.
ControlDescriptor* FindControl(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     DispatchRecord* record) {
  if (message == WM_VKEYTOITEM || message == WM_HSCROLL || message == WM_VSCROLL) {
    for (LONG i = 0; i < record->count; ++i) {
      ControlDescriptor& c = record->controls[i];
      // Entries without a control are skipped. GetDlgItem has no window for them, and lParam is
      // null when the scroll message comes from the window's own scroll bar.
      if (c.controlId != ITEM_NO_CONTROL && GetDlgItem(window, c.controlId) == reinterpret_cast<HWND>(lParam)) {
        return &c;
      }
    }
    return nullptr;
  }
  // WM_COMMAND packs the notification code into the high word: wParam 0x03000446 is code 0x0300
  // from control 0x0446, that is 1094. The other messages put the id in wParam as a whole.
  const LONG id = message == WM_COMMAND ? LOWORD(wParam) : static_cast<LONG>(wParam);
  // The page's own table goes before the built-in buttons, so a page may use one of their ids,
  // such as 1091, for a control of its own.
  for (LONG i = 0; i < record->count; ++i) {
    if (record->controls[i].controlId == id) return &record->controls[i];
  }
  for (ControlDescriptor& c : kBuiltInButtons) {
    if (c.controlId == id) return &c;
  }
  return nullptr;
}

INT_PTR OnControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId,
                         DispatchRecord* record) {
  ControlDescriptor* control = FindControl(window, message, wParam, lParam, record);
  // No descriptor, so no handler runs and the context keeps no control.
  if (!control) return 1;
  CallbackContext* context = record->context;
  // Set even if the control has its own handler, so that this handler can fetch the type's
  // standard one with CtxGetTypeHandler and pass the message on.
  context->typeHandler = FindControlTypeHandler(control->controlType);
  ControlHandler handler = control->handler ? control->handler : context->typeHandler;
  context->control = control;
  LONG result = handler ? handler(context, message, wParam, lParam, control, control->params) : 0;
  // The handler raises this flag when it changed settings. The page is then revalidated against
  // the list of changed ids, which must be freed after that call and not before.
  if (context->pending) {
    RevalidatePage(context, record->controls, record->count, context->changed);
    FreeIfSetList(context);
    context->pending = 0;
  }
  context->typeHandler = nullptr;
  return result;
}

// ---- help ------------------------------------------------------------------------------------------

int HelpKind(LPCWSTR file) {
  // Returns 1 for HTML Help, 2 for WinHelp and 0 if there is no usable help file; OnHelpMessage
  // picks the API by this number.
  if (!file || !*file) return 0;
  LPCWSTR dot = nullptr;
  for (LPCWSTR c = file; *c; ++c) {
    // Keeps the last dot, so "guide.v2.chm" is judged by ".chm" and yields 1.
    if (*c == u'.') dot = c;
  }
  if (!dot) return 0;
  // lstrcmpW compares with regard to case, so the extension has to be in lower case.
  if (!lstrcmpW(dot, u".chm")) return 1;
  if (!lstrcmpW(dot, u".hlp")) return 2;
  return 0;
}

// Serves three messages: the sheet's Help button opens the topic of the page, while WM_HELP and
// WM_CONTEXTMENU first find the control concerned and then its topic in the page's help map.
INT_PTR OnHelpMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id, DispatchRecord*) {
  UiSession* ui = GetUiSession(window);
  ItemTable* table = TableOf(window, id.index);
  const int kind = ui ? HelpKind(ui->helpFile) : 0;
  if (id.index == UI_NO_DIALOG || !table || kind == 0) return 1;
  if (message == WM_NOTIFY) {
    if (!table->helpContext) return 1;
    if (kind == 1) {
      HtmlHelpW(nullptr, ui->helpFile, HH_HELP_CONTEXT, table->helpContext);
    } else {
      WinHelpW(window, ui->helpFile, HELP_CONTEXT, table->helpContext);
    }
    return 1;
  }
  HWND control = nullptr;
  if (message == WM_HELP) {
    auto* info = reinterpret_cast<HELPINFO*>(lParam);
    control = info ? static_cast<HWND>(info->hItemHandle) : nullptr;
  } else {
    // The point is in screen coordinates, which are negative on a monitor left of or above the
    // main one. The SHORT casts keep the sign: a low word of 0xFFF6 is -10, not 65526.
    POINT point{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    ScreenToClient(window, &point);
    // Over an empty spot this yields the dialog itself, which matches no entry of the map, so no
    // help opens.
    control = ChildWindowFromPoint(window, point);
  }
  if (!control || !table->helpMap) return 1;
  // The map is a flat list of control id and topic id, ended by a control id of 0. With 1094, 7, 0
  // the control 1094 opens topic 7.
  for (const LONG* pair = table->helpMap; pair[0] != 0; pair += 2) {
    if (GetDlgItem(window, pair[0]) != control) continue;
    // A topic of 0 marks a control that is listed but has no help.
    if (!pair[1]) return 1;
    if (kind == 1) {
      HtmlHelpW(nullptr, ui->helpFile, HH_HELP_CONTEXT, static_cast<DWORD>(pair[1]));
    } else if (message == WM_HELP) {
      // WinHelp searches the map itself and wants all of it, whereas HTML Help above gets the one
      // topic already found.
      WinHelpW(control, ui->helpFile, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(table->helpMap));
    } else {
      WinHelpW(reinterpret_cast<HWND>(wParam), ui->helpFile, HELP_CONTEXTMENU,
               reinterpret_cast<ULONG_PTR>(table->helpMap));
    }
    return 1;
  }
  return 1;
}

// ---- the other columns -------------------------------------------------------------------------------

INT_PTR OnMeasureItem(HWND window, UINT, WPARAM, LPARAM lParam, DialogId, DispatchRecord* record) {
  auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
  if (!measure) return 0;
  for (LONG i = 0; i < record->count; ++i) {
    // The item height is wanted by control id; the session's own descriptor is preferred because
    // it carries more than the id.
    if (record->controls[i].controlId == static_cast<LONG>(measure->CtlID)) {
      measure->itemHeight = static_cast<UINT>(GetOwnerDrawItemHeight(window, &record->controls[i]));
      return 0;
    }
  }
  // Owner-drawn combo and list boxes are measured while the dialog creates
  // them, before WM_INITDIALOG gives the window its session and tables: the
  // height depends on the control id alone.
  if (measure->CtlType == ODT_COMBOBOX || measure->CtlType == ODT_LISTBOX) {
    ControlDescriptor control{};
    control.controlId = static_cast<LONG>(measure->CtlID);
    measure->itemHeight = static_cast<UINT>(GetOwnerDrawItemHeight(window, &control));
  }
  return 0;
}

// Palette and paint messages are not addressed to one control, so they are offered to the whole
// table.
INT_PTR OnPaletteOrPaint(HWND, UINT message, WPARAM wParam, LPARAM lParam, DialogId, DispatchRecord* record) {
  LONG result = 0;
  if (record->controls) Broadcast(record, message, wParam, lParam, &result);
  return result;
}

// Lets a sender ask a window for its dialog index. The answer is written through lParam, which
// must point to a LONG in this process or be null.
INT_PTR OnPrivateQuery(HWND, UINT, WPARAM, LPARAM lParam, DialogId id, DispatchRecord*) {
  if (auto* answer = reinterpret_cast<LONG*>(lParam)) *answer = id.index;
  return 0;
}

// Uses the first background erase as the sign that the page is about to appear. The return of 0
// leaves the erasing to Windows.
INT_PTR OnEraseBackground(HWND window, UINT, WPARAM, LPARAM, DialogId, DispatchRecord*) {
  UiSession* ui = GetUiSession(window);
  if (ui && !ui->warningsShown) {
    ui->warningsShown = 1;
    // Posted rather than called, so that painting can finish before the modal message boxes start.
    // The flag set above keeps later erases from posting again.
    if (ui->report && ui->report->texts[0]) PostMessageW(window, UI_MSG_SHOW_WARNINGS, 0, 0);
  }
  return 0;
}

INT_PTR ShowQueuedWarnings(HWND window, UINT, WPARAM, LPARAM, DialogId, DispatchRecord*) {
  UiSession* ui = GetUiSession(window);
  if (!ui || !ui->report) return 0;
  WCHAR caption[128] = {};
  if (HMODULE resources = GetResourceModule()) LoadStringW(resources, kCaptionText, caption, 128);
  SettingsReport* report = ui->report;
  // Detached before the first box opens: a message box runs its own message loop, and a second
  // UI_MSG_SHOW_WARNINGS arriving in it must find no report to show or free.
  ui->report = nullptr;
  for (LPWSTR& text : report->texts) {
    if (text) {
      MessageBoxW(window, text, caption, MB_OK | MB_ICONWARNING);
      // The report owns its texts, and both are GlobalAlloc blocks that end here.
      GlobalFree(text);
    }
  }
  GlobalFree(report);
  return 0;
}

using Column = FrameworkHandler;
// Columns 0..24 per dialog type; the tables differ only in column 1.
constexpr Column kSharedColumns[UI_MAP_COLUMNS] = {
    OnControlMessage, nullptr,          OnSetActiveNotify, OnKillActiveNotify, OnResetNotify,
    OnApplyNotify,    OnHelpMessage,    nullptr,           OnControlMessage,   OnControlMessage,
    OnHelpMessage,    OnHelpMessage,    OnMeasureItem,     OnControlMessage,   OnEraseBackground,
    OnControlMessage, OnPaletteOrPaint, OnPaletteOrPaint,  OnPaletteOrPaint,   nullptr,
    nullptr,          OnPrivateQuery,   OnControlMessage,  OnControlMessage,   ShowQueuedWarnings};

// Turns a map column into the handler for a dialog type. Null means the framework does nothing for
// the message, be it an unknown type, a column out of range or an empty table entry.
Column HandlerOf(WORD dialogType, LONG column) {
  if (column < 0 || column >= UI_MAP_COLUMNS) return nullptr;
  // The shared table is empty at this column, because each dialog type receives its session in a
  // different way.
  if (column == 1) {
    switch (dialogType) {
      case UI_DIALOG_SHEET_PAGE:
        return PageOnInitDialog;
      case UI_DIALOG_NESTED_PAGE:
        return SubDialogOnInitDialog;
      case UI_DIALOG_MODAL:
        return ModalDialogOnInitDialog;
      default:
        return nullptr;
    }
  }
  if (dialogType != UI_DIALOG_SHEET_PAGE && dialogType != UI_DIALOG_NESTED_PAGE && dialogType != UI_DIALOG_MODAL) {
    return nullptr;
  }
  return kSharedColumns[column];
}

}  // namespace

// The pointer is cleared after the free, so a second call does nothing. That matters after
// OnControlMessage, which frees the list before DispatchDialogMessage does so again.
void FreeIfSetList(CallbackContext* context) {
  if (context && context->changed) {
    GlobalFree(context->changed);
    context->changed = nullptr;
  }
}

// Finds the framework's handler and reports the map column. A column can come back together with a
// null handler, when the map knows the message but the table entry is empty; -1 means the map has
// no match.
FrameworkHandler LookupMessageHandler(UINT message, WPARAM, LPARAM lParam, WORD dialogType, LONG* column) {
  if (column) *column = -1;
  for (size_t i = 0; kMessageMap[i].message; ++i) {
    if (kMessageMap[i].message != message) continue;
    if (message == WM_NOTIFY) {
      auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header) return nullptr;
      for (size_t j = i; kMessageMap[j].message == WM_NOTIFY; ++j) {
        // The header's code is unsigned, so it is narrowed to the width of the map: 0xFFFFFF36
        // becomes -202 and selects column 5.
        if (kMessageMap[j].notifyCode == static_cast<SHORT>(static_cast<INT>(header->code))) {
          if (column) *column = kMessageMap[j].column;
          return HandlerOf(dialogType, kMessageMap[j].column);
        }
      }
      return nullptr;
    }
    if (column) *column = kMessageMap[i].column;
    return HandlerOf(dialogType, kMessageMap[i].column);
  }
  return nullptr;
}

// Puts a dialog's own handler in place of the framework's if both stand for the same column. The
// range check also rejects -1, so two failed lookups do not count as a match.
BOOL OverrideHandler(FrameworkHandler own, LONG ownColumn, FrameworkHandler* handler, LONG foundColumn) {
  if (!handler || ownColumn < 0 || ownColumn >= UI_MAP_COLUMNS || ownColumn != foundColumn) return FALSE;
  *handler = own;
  return TRUE;
}

// Runs one handler with a context that lives for this message alone. Handlers must not keep the
// context or its changed list, as both are freed on return; a message sent from inside a handler
// gets a context of its own.
INT_PTR DispatchDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LONG dialogIndex,
                              WORD dialogType, FrameworkHandler handler) {
  if (!handler) return 0;
  auto* context = static_cast<CallbackContext*>(GlobalAlloc(GPTR, sizeof(CallbackContext)));
  if (!context) return 0;
  SheetSession* session = GetSheetSession(window);
  HWND parent = dialogType == UI_DIALOG_SHEET_PAGE ? GetParent(window) : (session ? session->parent : nullptr);
  InitCallbackContext(context, message, window, parent, dialogIndex, dialogType);
  // During WM_INITDIALOG the session is not attached yet, and InitDialogItems repeats this step.
  FillFromSession(context, window);
  DispatchRecord record{context, nullptr, 0, dialogType};
  // The record starts with a null table and a count of 0, which is what handlers test for when a
  // page has no items.
  GetPageItemTable(window, dialogIndex, &record.controls, &record.count);
  const INT_PTR result = handler(window, message, wParam, lParam, DialogId{dialogIndex, dialogType}, &record);
  // Before the context, which holds the pointer to the list.
  FreeIfSetList(context);
  GlobalFree(context);
  return result;
}

// The plain route without overrides: a message missing from the map has no handler and returns 0,
// leaving it to the default processing.
INT_PTR TableDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LONG dialogIndex, WORD dialogType) {
  LONG column = -1;
  FrameworkHandler handler = LookupMessageHandler(message, wParam, lParam, dialogType, &column);
  return DispatchDialogMessage(window, message, wParam, lParam, dialogIndex, dialogType, handler);
}

// Calls each control's own handler, or else the one for its type. An answer equal to initial
// counts as no opinion and the last differing one wins: with initial 0, answers of 0, 1 and 2 give
// 2.
LONG CallItemHandlers(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                      ControlDescriptor* controls, LONG count, LONG initial) {
  LONG result = initial;
  if (!context || !controls) return result;
  for (LONG i = 0; i < count; ++i) {
    ControlDescriptor* control = &controls[i];
    context->typeHandler = FindControlTypeHandler(control->controlType);
    ControlHandler handler = control->handler ? control->handler : context->typeHandler;
    if (!handler) continue;
    // The context keeps the control that caused the current change, so that
    // a refresh tells the other controls from that one.
    context->message = message;
    // The message is set in the context anew for each control, since a handler may have changed it
    // through CtxSetMessage.
    const LONG answer = handler(context, message, wParam, lParam, control, control->params);
    if (answer != initial) {
      result = answer;
      // Validation ends at the first differing answer, so the controls after it are not asked.
      if (message == UI_MSG_VALIDATE) break;
    }
  }
  context->typeHandler = nullptr;
  return result;
}

// ---- context accessors -----------------------------------------------------------------------------------

CallbackContext* InitCallbackContext(CallbackContext* context, UINT message, HWND window, HWND parent,
                                     LONG dialogIndex, WORD dialogType) {
  if (!context) return nullptr;
  // Drops whatever the context held without freeing it, so this is for a new context, not for
  // reusing one that still owns a changed list.
  std::memset(context, 0, sizeof(*context));
  context->message = message;
  context->window = window;
  context->parent = parent;
  context->dialogIndex = dialogIndex;
  context->dialogType = dialogType;
  return context;
}

UINT CtxGetMessage(const CallbackContext* c) { return c ? c->message : 0; }
void CtxSetMessage(CallbackContext* c, UINT message) {
  if (c) c->message = message;
}
void CtxSetCommandResult(CallbackContext* c, LONG result) {
  if (c) c->commandResult = result;
}
LONG CtxGetCommandResult(const CallbackContext* c) { return c ? c->commandResult : 0; }
HWND CtxGetWindow(const CallbackContext* c) { return c ? c->window : nullptr; }
HWND CtxGetParentWindow(const CallbackContext* c) { return c ? c->parent : nullptr; }
DWORD CtxGetMayChange(const CallbackContext* c) { return c ? c->mayChange : 0; }
LONG CtxGetPageIndex(const CallbackContext* c) { return c ? c->dialogIndex : -1; }

// Hands the context ownership of the list, which must come from GlobalAlloc because FreeIfSetList
// frees it. A nonzero pending makes OnControlMessage revalidate the page once the handler returns.
void CtxSetChanges(CallbackContext* c, DWORD pending, WORD* changed, ControlDescriptor* control) {
  if (!c) return;
  c->pending = pending;
  // Passing the list already held is allowed; freeing it first would leave the context with a dead
  // pointer.
  if (changed != c->changed) {
    FreeIfSetList(c);
    c->changed = changed;
  }
  c->control = control;
}

WORD* CtxGetChangedList(const CallbackContext* c) { return c ? c->changed : nullptr; }
// Unlike CtxSetChanges this does not free the previous list; the caller has to fetch it first and
// take care of it.
void CtxReplaceChangedList(CallbackContext* c, WORD* changed) {
  if (c) c->changed = changed;
}
BOOL CtxIsSettingChanged(const CallbackContext* c, WORD settingId) {
  if (!c || !c->changed) return FALSE;
  // The list ends with an id of 0. For 274, 278, 0 the id 278 is found and 282 is not.
  for (const WORD* id = c->changed; *id; ++id) {
    if (*id == settingId) return TRUE;
  }
  return FALSE;
}
ControlHandler CtxGetTypeHandler(const CallbackContext* c) { return c ? c->typeHandler : nullptr; }
ControlDescriptor* CtxGetItem(const CallbackContext* c) { return c ? c->control : nullptr; }
LONG CtxGetLeaveMode(const CallbackContext* c) { return c ? c->leaveMode : -1; }
void CtxSetLeaveMode(CallbackContext* c, LONG mode) {
  if (c) c->leaveMode = mode;
}
ModelHandle* CtxGetModelHandle(const CallbackContext* c) { return c ? c->model : nullptr; }
BOOL CtxGetSettingsBuffers(const CallbackContext* c, LPBYTE* settings, LPBYTE* printerData) {
  if (!c) return FALSE;
  if (settings) *settings = c->settings;
  if (printerData) *printerData = c->printerData;
  // TRUE says that both pointers were asked for, not that the buffers exist; they can still be
  // null when the session had no valid snapshot.
  return settings && printerData;
}
LPBYTE CtxGetPrinterDataBlock(const CallbackContext* c) { return c ? c->printerData : nullptr; }
BOOL CtxGetSnapshot(const CallbackContext* c, LPBYTE* settings, LPBYTE* printerData, LPBYTE* extra) {
  if (!c) return FALSE;
  if (settings) *settings = c->settings;
  if (printerData) *printerData = c->printerData;
  if (extra) {
    // The extra block is not kept in the context, so it is looked up through the window's session
    // at the time of the call.
    SheetSession* session = GetSheetSession(c->window);
    *extra = session && session->working ? session->working->extra : nullptr;
  }
  return TRUE;
}
DWORD CtxGetPendingFlag(const CallbackContext* c) { return c ? c->pending : 0; }
void CtxSetPendingFlag(CallbackContext* c, DWORD pending) {
  if (c) c->pending = pending;
}
WORD CtxGetDialogType(const CallbackContext* c) { return c ? c->dialogType : 0; }
