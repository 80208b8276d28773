// The annotation dialog's lock: in the document sheet of an application,
// device setting 5138 at 1 locks the annotation choices, unless the sheet
// is a defaults sheet whose user may change the machine's settings. Whether
// the user may is tested by opening HKEY_LOCAL_MACHINE\SOFTWARE for
// KEY_SET_VALUE: nothing is written there to find out.
#include <windows.h>
#include <win/prsht.h>
#include <win/registry.h>

#include "exports/exports-internal.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "stamp-internal.h"

BOOL CanWriteMachineSettings() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return FALSE;
  RegCloseKey(key);
  return TRUE;
}

BOOL AnnotationLockFor(WORD sheetMode, WORD hostKind, BOOL machineWritable, LONG setting5138) {
  if (!(sheetMode & 1)) return FALSE;
  if (hostKind != HOST_APPLICATION && machineWritable) return FALSE;
  return setting5138 == 1;
}

BOOL GetAnnotationLock(HWND dialog) {
  UiSession* ui = GetUiSession(dialog);
  if (!ui || !(ui->sheetMode & 1)) return FALSE;
  LPBYTE settings = nullptr, printerData = nullptr;
  LONG locked = 0;
  if (!GetWindowSettingsBuffers(dialog, &settings, &printerData) ||
      !ReadSettingLong(settings, printerData, 5138, &locked))
    return FALSE;
  HWND parent = ui->mainSession ? ui->mainSession->parent : nullptr;
  const WORD host = DetectHostDialog(parent, ui->printerName, ui->sheetMode);
  return AnnotationLockFor(ui->sheetMode, host, host != HOST_APPLICATION && CanWriteMachineSettings(), locked);
}

// The dialog's last row: after every control showed its state, a locked
// dialog shows them all disabled (OK and Cancel stay).
LONG AnnotationLockItemHandler(CallbackContext* context, UINT message, WPARAM, LPARAM lParam, ControlDescriptor*,
                               LPVOID) {
  HWND dialog = CtxGetWindow(context);
  bool refresh = message == UI_MSG_REFRESH;
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    refresh = header && header->code == static_cast<UINT>(PSN_SETACTIVE);
  }
  if (!refresh || !dialog || !GetAnnotationLock(dialog)) return 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    if (id != UI_ID_OK_BUTTON && id != UI_ID_CANCEL_BUTTON && id != IDOK && id != IDCANCEL) EnableWindow(child, FALSE);
  }
  return 0;
}
