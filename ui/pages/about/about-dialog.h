// The about dialog (dialog index 8, template 510), opened from a push button
// of document page 13: the model picture, the product title in a large bold
// font, the product and driver version with a notice, a note, and a button
// that opens the model's document.
#pragma once

#include <windows.h>

struct ItemTable;
struct ModelHandle;

#define ABOUT_DIALOG_INDEX 8
#define ABOUT_TEMPLATE 510

// The dialog's control table (the page list's dialog index 8).
extern ItemTable g_DialogItems8;

// The dialog procedure a page's sub-dialog link names: the framework's
// modal dispatch with dialog index 8, with the dialog's own painting of its
// texts and the release of its fonts.
INT_PTR CALLBACK AboutDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The version and notice text of control 1213: "<product> <version>\n
// <notice>\n\n<model description>". 1 with an allocated text (GlobalFree),
// 0 when a text it is made of is missing.
BOOL BuildAboutText(HWND dialog, ModelHandle* model, LPWSTR* text);

// The fonts' common start (12 units, weight 400, "Arial", character set 0)
// made into the title font (`title`: 18 points, bold) or the body font
// (9 points) for a screen of `logPixelsY`, with the face and size strings
// of `resources` (5182 / 5183 for the title, 5185 / 5186 for the body)
// where they exist.
void InitAboutFont(LOGFONTW* font, BOOL title, int logPixelsY);
void ApplyFontStrings(HMODULE resources, LOGFONTW* font, BOOL title, int logPixelsY);
// Takes the character set of the dialog's own font, except the double-byte
// sets 128, 129, 134 and 136 (the font keeps character set 0 and relies on
// its face string then).
void UseDialogFontCharset(HWND dialog, LOGFONTW* font);
