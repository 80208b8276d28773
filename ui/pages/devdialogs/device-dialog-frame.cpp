/*
 * Reopens the session's printer for writing and routes the messages of a device dialog.
 * DeviceDialogProc looks up the framework's modal handler, lets the dialog's own handlers take
 * over initialisation and commands, and then dispatches the message. DeviceDialogCommand handles
 * IDCANCEL itself and looks up the framework's handler for other commands.
 */
#include "device-dialog-frame.h"

#include <win/spooler.h>

#include <string>

#include "kemaro/drvcore/spooler-info.h"

namespace device_dialogs {

HANDLE OpenPrinterForWriting(UiSession* ui) {
  if (!ui) return nullptr;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(ui->printer, 2));
  if (!info) return nullptr;
  // Copied before the block is freed, since pPrinterName may point into it.
  std::u16string name(info->pPrinterName ? info->pPrinterName : u"");
  GlobalFree(info);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (name.empty() || !OpenPrinterW(name.data(), &printer, &defaults)) return nullptr;
  return printer;
}

INT_PTR DeviceDialogCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id,
                            DispatchRecord* record, void (*cancel)(HWND window)) {
  if (LOWORD(wParam) == IDCANCEL) {
    cancel(window);
    return TRUE;
  }
  LONG column = -1;
  FrameworkHandler framework = LookupMessageHandler(message, wParam, lParam, UI_DIALOG_MODAL, &column);
  return framework ? framework(window, message, wParam, lParam, id, record) : 0;
}

INT_PTR DeviceDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LONG dialogIndex,
                         FrameworkHandler onInitDialog, FrameworkHandler onCommand, void (*release)(HWND window)) {
  LONG column = -1;
  FrameworkHandler handler = LookupMessageHandler(message, wParam, lParam, UI_DIALOG_MODAL, &column);
  if (message == WM_INITDIALOG) {
    OverrideHandler(onInitDialog, column, &handler, column);
  } else if (message == WM_COMMAND) {
    OverrideHandler(onCommand, column, &handler, column);
  } else if (message == WM_DESTROY) {
    // After a close by button the dialog's data is already freed when this runs, so `release` must
    // accept a second call.
    release(window);
  }
  return DispatchDialogMessage(window, message, wParam, lParam, dialogIndex, UI_DIALOG_MODAL, handler);
}

}  // namespace device_dialogs
