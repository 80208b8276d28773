// The margin and shift sheet that the paper page's margin button opens: a
// nested sheet of the margin shift page (dialog 14), the edge page (29)
// and the paper margin page (28).
#include <windows.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/page-list.h"
#include "paper-buttons.h"

INT_PTR CALLBACK MarginShiftPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, 14, UI_DIALOG_NESTED_PAGE);
}

INT_PTR CALLBACK NestedPage29Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, 29, UI_DIALOG_NESTED_PAGE);
}

INT_PTR CALLBACK PaperMarginPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, 28, UI_DIALOG_NESTED_PAGE);
}
