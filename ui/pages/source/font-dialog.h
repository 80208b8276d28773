// The font dialog of the settings list page (page 13): how TrueType fonts
// are printed, the printer's own fonts, and the font and pitch of the
// device's default text (dialog 4, template 869, a modal dialog).
#pragma once

#include <windows.h>

#include "kemaro/ui/callback-context.h"

struct ItemTable;

#define FONT_DIALOG_INDEX 4
#define FONT_DIALOG_TEMPLATE 869
#define FONT_ID_NOTE 1315
#define IDS_FONT_NOTE_FIRST 9257
#define IDS_FONT_NOTE_SECOND 9258

extern ItemTable g_DialogItems4;

INT_PTR CALLBACK FontDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The framework's modal-dialog initialisation, then the note of control
// 1315: string 9257, and after a line feed string 9258 when both together
// stay below 1,540 bytes.
INT_PTR FontDialogOnInitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id,
                               DispatchRecord* record);
// The note's text for the two strings (what FontDialogOnInitDialog shows).
BOOL ComposeFontNote(LPCWSTR first, LPCWSTR second, LPWSTR out, int capacity);
