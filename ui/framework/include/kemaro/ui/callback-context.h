// The dispatch of the driver's dialog messages: every table-driven page and
// dialog procedure looks its message up in one message map, takes the
// framework handler of the message's column for its dialog type and hands
// the message to the dispatcher, which wraps it in a CallbackContext for the
// controls' handlers.
#pragma once

#include <windows.h>

struct ControlDescriptor;
struct SheetSession;
struct SettingsSnapshot;
struct ModelHandle;
struct CallbackContext;

// Every control-type handler and per-control item handler: (context,
// message, wParam, lParam, control, the control's parameter block).
typedef LONG (*ControlHandler)(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params);

// Private messages of the settings user interface.
#define UI_MSG_REFRESH 2524
#define UI_MSG_VALIDATE 2526
#define UI_MSG_CANCEL 2527
#define UI_MSG_SHOW_WARNINGS 2528
#define UI_MSG_QUERY_INDEX 2529
#define UI_MSG_CONTROL_A 2530
#define UI_MSG_CONTROL_B 2531

// Built-in controls every dialog may have.
#define UI_ID_OK_BUTTON 1092
#define UI_ID_CANCEL_BUTTON 1091
#define UI_ID_RESTORE_DEFAULTS 1090
#define UI_ID_HELP_BUTTON 1341

// Leave mode 2: leaving the page.
#define UI_LEAVE_PAGE 2

// One per dispatched message, zeroed when created.
struct CallbackContext {
  UINT message;
  LONG commandResult;  // 1 = the command was accepted
  HWND window;
  HWND parent;         // sheet pages: the property sheet; others: their SheetSession's parent
  DWORD mayChange;
  LONG dialogIndex;
  DWORD pending;       // 1 when the page must be re-validated after the handler
  WORD* changed;       // owned, zero-terminated setting ids
  ControlHandler typeHandler;
  ControlDescriptor* control;
  LONG leaveMode;
  ModelHandle* model;
  LPBYTE settings;     // the window's working snapshot
  LPBYTE printerData;
  WORD dialogType;
};

// Framework column handlers.
struct DialogId {
  LONG index;
  WORD type;
};
struct DispatchRecord {
  CallbackContext* context;
  ControlDescriptor* controls;
  LONG count;
  WORD dialogType;
};
typedef INT_PTR (*FrameworkHandler)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id,
                                    DispatchRecord* record);

#define UI_MAP_COLUMNS 25

// The handler of the message's column for the dialog type, or null; the column out (-1 when not found).
FrameworkHandler LookupMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, WORD dialogType, LONG* column);
// Replaces *handler by `own` when the columns are equal (columns above 24 refused).
BOOL OverrideHandler(FrameworkHandler own, LONG ownColumn, FrameworkHandler* handler, LONG foundColumn);
INT_PTR DispatchDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LONG dialogIndex,
                              WORD dialogType, FrameworkHandler handler);
// The whole procedure shape in one call: lookup, then dispatch.
INT_PTR TableDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LONG dialogIndex, WORD dialogType);

// Broadcasts a message to the controls in table order.
LONG CallItemHandlers(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                      ControlDescriptor* controls, LONG count, LONG initial);

// Context accessors: each answers 0, null or -1 without a context.
CallbackContext* InitCallbackContext(CallbackContext* context, UINT message, HWND window, HWND parent,
                                     LONG dialogIndex, WORD dialogType);
UINT CtxGetMessage(const CallbackContext* context);
void CtxSetMessage(CallbackContext* context, UINT message);
void CtxSetCommandResult(CallbackContext* context, LONG result);
LONG CtxGetCommandResult(const CallbackContext* context);
HWND CtxGetWindow(const CallbackContext* context);
HWND CtxGetParentWindow(const CallbackContext* context);
DWORD CtxGetMayChange(const CallbackContext* context);
LONG CtxGetPageIndex(const CallbackContext* context);
// Sets the pending flag, the changed list (a different list replaces and frees the old one) and the control.
void CtxSetChanges(CallbackContext* context, DWORD pending, WORD* changed, ControlDescriptor* control);
WORD* CtxGetChangedList(const CallbackContext* context);
void CtxReplaceChangedList(CallbackContext* context, WORD* changed);  // the old list is not freed
BOOL CtxIsSettingChanged(const CallbackContext* context, WORD settingId);
ControlHandler CtxGetTypeHandler(const CallbackContext* context);
ControlDescriptor* CtxGetItem(const CallbackContext* context);
LONG CtxGetLeaveMode(const CallbackContext* context);
void CtxSetLeaveMode(CallbackContext* context, LONG mode);
ModelHandle* CtxGetModelHandle(const CallbackContext* context);
BOOL CtxGetSettingsBuffers(const CallbackContext* context, LPBYTE* settings, LPBYTE* printerData);
LPBYTE CtxGetPrinterDataBlock(const CallbackContext* context);
BOOL CtxGetSnapshot(const CallbackContext* context, LPBYTE* settings, LPBYTE* printerData, LPBYTE* extra);
DWORD CtxGetPendingFlag(const CallbackContext* context);
void CtxSetPendingFlag(CallbackContext* context, DWORD pending);
WORD CtxGetDialogType(const CallbackContext* context);

// Functions of the controls folder that dispatch calls.
ControlHandler FindControlTypeHandler(ULONGLONG controlType);
BOOL BuildItemSelections(CallbackContext* context, ControlDescriptor* controls, LONG count);
void ReleaseItemSelections(CallbackContext* context, ControlDescriptor* controls, LONG count);
LONG OnPageSetActive(CallbackContext* context, ControlDescriptor* controls, LONG count, BOOL fromKillActive);
LONG RevalidatePage(CallbackContext* context, ControlDescriptor* controls, LONG count, const WORD* changed);
LONG GetOwnerDrawItemHeight(HWND window, ControlDescriptor* control);
