// The basic paper page: two rows of the framework's control table, handled
// by the option-list control type, and the table-driven page procedure.
#include <windows.h>

#include "kemaro/ui/basic-paper-page.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"

namespace {

// Declares a property page as data: the page entry ties the control table and the dialog
// descriptor to one page index, and the page procedure passes that same index on to
// TableDialogProc, so the entry, the descriptor and the procedure must agree on it.
const DWORD kPaperCodes[] = {8 | ITEM_CODE_EVALUATE_BOTH};
const DWORD kOrientationCodes[] = {7 | ITEM_CODE_EVALUATE_BOTH};

ControlDescriptor gControls[] = {
    {BASIC_PAPER_ID_PAPER, 1, kPaperCodes, CONTROL_TYPE_COMBO, nullptr, nullptr, BASIC_PAPER_ID_PAPER_LABEL,
     ITEM_NO_STRING, nullptr},
    {BASIC_PAPER_ID_ORIENTATION, 1, kOrientationCodes, CONTROL_TYPE_COMBO, nullptr, nullptr,
     BASIC_PAPER_ID_ORIENTATION_LABEL, ITEM_NO_STRING, nullptr},
};

// The row count comes from the array's size, so a row added to gControls is counted without a
// second edit.
ItemTable gTable = {gControls, sizeof gControls / sizeof gControls[0], 9999, nullptr, nullptr, 0};

const DialogDescriptor kDescriptor = {
    BASIC_PAPER_PAGE_TEMPLATE, BasicPaperPageProc, BASIC_PAPER_PAGE_INDEX, UI_NO_STRING, 0, nullptr, 0,
};

}  // namespace

const PageEntry kBasicPaperPage = {BASIC_PAPER_PAGE_INDEX, &gTable, &kDescriptor};

INT_PTR CALLBACK BasicPaperPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, BASIC_PAPER_PAGE_INDEX, UI_DIALOG_SHEET_PAGE);
}
