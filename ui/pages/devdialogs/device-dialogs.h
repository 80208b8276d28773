// The two modal dialogs of the device configuration pages (5 and 46): the
// font substitution dialog (dialog 23, template 513), which edits the
// printer's "FontSubTable", and the user paper sizes dialog (dialog 24,
// template 514), which edits the twenty user paper slots (the spooler's user
// forms and settings 5889 + i, 5909 + i, 5929 + i).
//
// A device page opens either through a push button of kind
// PUSH_ACTION_SUB_DIALOG whose SubDialogRecord names the template, the
// procedure and the dialog index below (kFontSubstitutionDialog,
// kUserPaperDialog); the dialog's lParam is the SheetSession made for it.
#pragma once

#include <windows.h>

#include "kemaro/ui/page-list.h"

struct ItemTable;

#define FONT_SUB_DIALOG_INDEX 23
#define FONT_SUB_DIALOG_TEMPLATE 513
#define USER_PAPER_DIALOG_INDEX 24
#define USER_PAPER_DIALOG_TEMPLATE 514

// Controls of the font substitution dialog.
#define FONT_SUB_ID_LIST 1223
#define FONT_SUB_ID_COMBO 1268
#define FONT_SUB_ID_OK 1307
#define FONT_SUB_ID_CANCEL 1308
#define FONT_SUB_ID_DEFAULTS 1309
#define FONT_SUB_ID_HEADING 1318

// Controls of the user paper sizes dialog.
#define USER_PAPER_ID_LIST 1286
#define USER_PAPER_ID_WIDTH 1010
#define USER_PAPER_ID_WIDTH_SPIN 1029
#define USER_PAPER_ID_HEIGHT 1011
#define USER_PAPER_ID_HEIGHT_SPIN 1030
#define USER_PAPER_ID_MM 1565
#define USER_PAPER_ID_INCH 1566
#define USER_PAPER_ID_NAME_CHECK 1014
#define USER_PAPER_ID_NAME_LABEL 1274
#define USER_PAPER_ID_NAME 1204
#define USER_PAPER_ID_DEFAULTS 1304
#define USER_PAPER_ID_OK 1306
#define USER_PAPER_ID_CANCEL 1305
#define USER_PAPER_ID_WIDTH_RANGE 1275
#define USER_PAPER_ID_HEIGHT_RANGE 1276
#define USER_PAPER_ID_WIDTH_UNIT 1278
#define USER_PAPER_ID_HEIGHT_UNIT 1279

// The stored display name of a slot holds at most this many ANSI bytes.
#define USER_PAPER_NAME_BYTES 14

extern ItemTable g_DialogItems23;
extern ItemTable g_DialogItems24;

INT_PTR CALLBACK FontSubstitutionDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK UserPaperDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The records a device page's push buttons open.
extern const SubDialogRecord kFontSubstitutionDialog;
extern const SubDialogRecord kUserPaperDialog;

// A length typed in the dialog: unit 0 gives tenths of a millimetre (at most
// one decimal), unit 1 hundredths of an inch (at most two decimals); -1 for
// anything else (a sign, a second point, other characters, an overflow).
LONG ParseTenths(LPCWSTR text, WORD unit);
// The reverse: "w.t" for tenths of a millimetre, "w.th" for hundredths of an
// inch, into `text` of `capacity` characters.
BOOL FormatTenths(LONG value, LPWSTR text, int capacity, WORD unit);
