// The paper source page of the document sheet (page 2, template 521) with
// its three source dialogs (10, 40, 41), and the drawing of paper-source
// combo and list boxes: each tray's entry shows, in columns, the source's
// name, the loaded paper size with its feed direction and the paper type.
#pragma once

#include <windows.h>

struct CallbackContext;
struct ControlDescriptor;
struct ItemTable;
struct OptionListParams;

#define SOURCE_PAGE_INDEX 2
#define SOURCE_PAGE_TEMPLATE 521
#define SOURCE_OPTIONS_DIALOG 10
#define SOURCE_OPTIONS_TEMPLATE 509
#define SOURCE_FOUR_DIALOG 40
#define SOURCE_FOUR_TEMPLATE 3460
#define SOURCE_SEVEN_DIALOG 41
#define SOURCE_SEVEN_TEMPLATE 3490

// Controls of page 2.
#define SOURCE_ID_COMBO 1016
#define SOURCE_ID_FOUR_BUTTON 1006
#define SOURCE_ID_SEVEN_BUTTON 1008
#define SOURCE_ID_OPTIONS_BUTTON 1001
#define SOURCE_ID_COLLATE 1031
// Control of dialog 10 whose source list draws trays too.
#define SOURCE_ID_COVER_SOURCE 1210

#define SETTING_PAPER_SOURCE 265
#define IDS_OFFER_SOURCE_FOUR 5189
#define IDS_OFFER_SOURCE_SEVEN 5190
#define IDS_MESSAGE_CAPTION 265
#define IDS_ELLIPSIS 477

// The control tables (the page list's g_DialogItems<index>).
extern ItemTable g_DialogItems2;
extern ItemTable g_DialogItems10;
extern ItemTable g_DialogItems40;
extern ItemTable g_DialogItems41;

INT_PTR CALLBACK DocumentPage2Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SourceOptionsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SourceFourDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SourceSevenDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Before buttons 1006 and 1008 open their dialogs: offers to switch the
// paper source to the source the dialog belongs to (4 and 7).
LONG SourceFourButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 ControlDescriptor* control, LPVOID params);
LONG SourceSevenButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  ControlDescriptor* control, LPVOID params);
// Asks (Yes / No) whether `setting` should take `value` when that option is
// available and not already chosen; on Yes writes it and selects it in the
// combo box `comboId`. 1 done, declined or nothing to ask; 0 failure.
LONG OfferSourceSwitch(CallbackContext* context, ControlDescriptor* control, WORD setting, LONG comboId, LONG value,
                       UINT messageId);

// ---- Paper-source drawing ---------------------------------------------------------

// The four columns of an entry: source, size, direction, type; three
// candidate widths each, from the widest, narrowest and average texts.
struct SourceColumnCandidates {
  LONG width[4][3];
};
// The widths that fit the client width `total` (see FitColumns in the
// source): the first candidate set whose sum fits, stretched towards the
// one before it; all shrunk in proportion when none fits.
void FitColumns(const SourceColumnCandidates* candidates, LONG total, LONG widths[4]);
// The candidates from the texts of each column (the texts' pixel widths),
// `total` the client width, `scaled14/20/16` the DPI-scaled gaps, `combo`
// adds the combo box's extra room to columns A and D.
struct SourceColumnTexts {
  const LONG* widths[4];
  LONG counts[4];
};
void ColumnCandidates(const SourceColumnTexts* texts, LONG total, LONG scaled14, LONG scaled20, LONG scaled16,
                      BOOL combo, SourceColumnCandidates* out);

// The text drawn from `left` to `right` at `top`, cut with the ellipsis
// (string 477, "..." without it) while it is wider; at most 255 characters.
BOOL DrawClippedText(HDC dc, LONG left, LONG top, LONG right, LPCWSTR text);
// What DrawClippedText draws, without drawing.
BOOL ClipTextToWidth(HDC dc, LONG width, LPCWSTR text, LPWSTR out, int capacity);

// Draws one entry of a paper-source control (kind 0 list box, 1 combo box)
// from `x`: 1 drawn, 0 not.
LONG DrawPaperSourceEntry(CallbackContext* context, ControlDescriptor* control, const DRAWITEMSTRUCT* item,
                          LONG kind, LONG x, LONG y);
// The draw callback of paper-source combo and list boxes (entry flag 0x0020
// of their OptionListParams): the framework's owner-drawn entry, whose text
// is drawn by DrawPaperSourceEntry.
LONG PaperSourceListItemHandler(CallbackContext* context, DRAWITEMSTRUCT* item, ControlDescriptor* control,
                                OptionListParams* params, LONG kind);

// 1 when one of the zero-terminated setting ids is a tray setting.
BOOL IsTrayRelatedChange(const WORD* ids);
// The setting holding the name of user paper type 13..17 (6401..6405).
BOOL GetUserPaperTypeNameSetting(LONG paperType, WORD* setting);
// The tray record of a paper-source value (1, 269, 3, 270, 271 are trays
// 0..4): paper size, feed direction and paper type settings.
struct TraySettings {
  WORD size;
  WORD direction;
  WORD type;
};
BOOL GetTraySettings(LONG source, TraySettings* tray);

// Size text rules of a tray entry: the size's option text cut at its last
// "(" (for the custom size 275 only what lies between the first "(" and the
// last ")"), then a blank and the direction's text (none for size 273).
void ComposeTraySizeText(LPCWSTR sizeText, LONG sizeValue, LPCWSTR directionText, LPWSTR out, int capacity);
