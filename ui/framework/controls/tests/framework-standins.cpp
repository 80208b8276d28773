// Stand-ins for the session and dispatch functions of the framework that
// have not landed on this branch yet, with the contracts of their headers,
// so that the controls and conflict tests link. Removed when they land.
#include <windows.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"

// Reaches the session objects through one window slot: DWLP_USER holds the sheet session, which
// leads to the UI session, and that in turn to the page tables and the option list cache. The
// lookups build on one another and answer null or FALSE when a link is absent. The other functions
// run the handlers of a page's controls and record the outcome in the callback context.
SheetSession* GetSheetSession(HWND window) {
  return window ? reinterpret_cast<SheetSession*>(GetWindowLongPtrW(window, DWLP_USER)) : nullptr;
}
UiSession* GetUiSession(HWND window) {
  SheetSession* sheet = GetSheetSession(window);
  return sheet ? sheet->ui : nullptr;
}
// Hands out the live working buffers, not copies, so writes through them change the sheet's
// settings. On failure neither output is written.
BOOL GetWindowSettingsBuffers(HWND window, LPBYTE* settings, LPBYTE* printerData) {
  SheetSession* sheet = GetSheetSession(window);
  if (!settings || !printerData || !sheet || !sheet->working) return FALSE;
  *settings = sheet->working->settings;
  *printerData = sheet->working->printerData;
  return TRUE;
}
KeyedList* GetOptionListCache(const UiSession* ui) {
  return ui && ui->pageTables ? ui->pageTables->optionListCache : nullptr;
}
void SetNotificationHandled(UiSession* ui, DWORD handled) {
  if (ui) ui->notificationHandled = handled;
}
ItemTable* GetPageItemTableOf(HWND window, LONG dialogIndex) {
  UiSession* ui = GetUiSession(window);
  if (!ui || !ui->pageTables || dialogIndex < 0 || dialogIndex >= UI_DIALOG_SLOTS) return nullptr;
  return ui->pageTables->slots[dialogIndex];
}
BOOL GetPageItemTable(HWND window, LONG dialogIndex, ControlDescriptor** controls, LONG* count) {
  ItemTable* table = GetPageItemTableOf(window, dialogIndex);
  if (!table || !controls || !count) return FALSE;
  *controls = table->controls;
  *count = table->count;
  return TRUE;
}
LONG CallItemHandlers(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                      ControlDescriptor* controls, LONG count, LONG initial) {
  LONG result = initial;
  for (LONG i = 0; context && i < count; ++i) {
    ControlHandler type = FindControlTypeHandler(controls[i].controlType);
    ControlHandler handler = controls[i].handler ? controls[i].handler : type;
    if (!handler) continue;
    // Set before the call, so that a control's own handler finds the handler of its type in the
    // context.
    context->typeHandler = type;
    context->message = message;
    LONG r = handler(context, message, wParam, lParam, &controls[i], controls[i].params);
    // The last answer that differs from initial wins: with initial 0 and answers 0, 1, 0 the
    // result is 1.
    if (r != initial) result = r;
  }
  return result;
}
void CtxSetChanges(CallbackContext* context, DWORD pending, WORD* changed, ControlDescriptor* control) {
  if (!context) return;
  // The context owns its list and frees the former one, except when the same pointer is set again.
  if (context->changed && context->changed != changed) GlobalFree(context->changed);
  context->pending = pending;
  context->changed = changed;
  context->control = control;
}
void CtxSetCommandResult(CallbackContext* context, LONG result) {
  if (context) context->commandResult = result;
}
INT_PTR TableDialogProc(HWND, UINT, WPARAM, LPARAM, LONG, WORD) { return 0; }
