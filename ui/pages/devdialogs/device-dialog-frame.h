// What the two device dialogs (font substitution, user paper sizes) share:
// their item handlers' message filters, the printer opened again for
// writing, and one dialog procedure with its Cancel command.
#pragma once

#include <windows.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"

namespace device_dialogs {

// Only commands and scrolling concern the dialogs' controls; other
// broadcasts get the neutral answer 0 (an answered WM_PAINT would leave the
// dialog unpainted).
inline bool IsControlMessage(UINT message) { return message == WM_COMMAND || message == WM_VSCROLL; }

inline bool IsClick(UINT message, WPARAM wParam) { return message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED; }

// The session's printer opened again by its name with full access, for the
// dialogs' stores; null when it cannot be (the caller closes it).
HANDLE OpenPrinterForWriting(UiSession* ui);

// WM_COMMAND of a device dialog: IDCANCEL (the Escape key, the close box)
// goes to `cancel`, the rest to the framework's modal handler.
INT_PTR DeviceDialogCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id,
                            DispatchRecord* record, void (*cancel)(HWND window));

template <void (*Cancel)(HWND window)>
INT_PTR DeviceDialogCommandOf(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id,
                              DispatchRecord* record) {
  return DeviceDialogCommand(window, message, wParam, lParam, id, record, Cancel);
}

// The procedure of device dialog `dialogIndex`: the framework's modal table
// procedure with `onInitDialog` and `onCommand` in place of its
// WM_INITDIALOG and WM_COMMAND columns; `release` frees the dialog's data
// when it is destroyed without its buttons (its owner went away).
INT_PTR DeviceDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LONG dialogIndex,
                         FrameworkHandler onInitDialog, FrameworkHandler onCommand, void (*release)(HWND window));

}  // namespace device_dialogs
