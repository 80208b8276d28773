// What the picture files share.
#pragma once

#include <windows.h>

#include "kemaro/ui/ui-session.h"

// The UI session of a control: its dialog's (a control's own window data
// is not the sheet session).
inline UiSession* ControlUiSession(HWND control) {
  if (!control) return nullptr;
  UiSession* ui = GetUiSession(control);
  return ui ? ui : GetUiSession(GetParent(control));
}

// A setting read as a number (texts and records: no), 1 read.
bool ReadPictureSetting(PDEVMODEW settings, LPVOID printerData, WORD id, LONG* value);
