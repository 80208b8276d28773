// How the library shows a modal dialog from a template in memory and ends
// it: the one place that knows the window system's dialog calls.
#pragma once

#include <windows.h>

namespace devattr {

// Runs the dialog of `bytes` (a DLGTEMPLATE resource of `size` bytes)
// modally over `parent` with `procedure`, which receives `param` with
// WM_INITDIALOG. Answers what EndDialogWindow gave, or -1 when the dialog
// cannot be made.
INT_PTR RunDialogFromTemplate(HINSTANCE module, const void* bytes, DWORD size, HWND parent, DLGPROC procedure,
                              LPARAM param);

// Ends the modal dialog `dialog` with `result`.
void EndDialogWindow(HWND dialog, INT_PTR result);

}  // namespace devattr
