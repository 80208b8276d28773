// The margin and shift sheet (a nested sheet of dialogs 14, 29 and 28) and
// the paper margins the margin page edits: a working copy of every paper's
// four margins, kept while the page lives and written to the margin store
// only when the sheet is applied.
#pragma once

#include <windows.h>

struct CallbackContext;
struct ControlDescriptor;
struct ItemTable;

#define MARGIN_PAGE_INDEX 28
#define MARGIN_PAGE_TEMPLATE 2440
#define MARGIN_SHIFT_PAGE_INDEX 14
#define MARGIN_SHIFT_PAGE_TEMPLATE 2590
#define MARGIN_EDGE_PAGE_INDEX 29
#define MARGIN_EDGE_PAGE_TEMPLATE 2770

// Controls of the margin page.
#define MARGIN_ID_USER_MARGINS 1658
#define MARGIN_ID_PAPER_LIST 1361
#define MARGIN_ID_LEFT 1666
#define MARGIN_ID_RIGHT 1681
#define MARGIN_ID_TOP 1676
#define MARGIN_ID_BOTTOM 1686
#define MARGIN_ID_DEFAULTS 1090

#define IDS_MARGIN_DOES_NOT_FIT 727
#define IDS_VALUE_OUT_OF_RANGE 700
#define IDS_PRINTER_SETTINGS 265

// One paper's margins, in the displayed order (settings 1825, 1827, 1826,
// 1828: margin index 0 to 3).
struct MarginEntry {
  WORD paperCode;
  WORD padding;
  LONG margins[4];
};
static_assert(sizeof(MarginEntry) == 20, "a margin entry is 20 bytes");

struct MarginWork {
  DWORD clear;         // 1 after restoring the defaults: the store is cleared before it is written
  LONG minimum[4];     // the range of every margin
  LONG maximum[4];
  LONG defaults[4];    // the built-in margins for the orientation
  LONG zero[4];        // edge to edge
  WORD modelCount;     // one entry per paper record of the model
  MarginEntry* model;
  DWORD count;         // one entry per option of setting 1824
  MarginEntry* entries;
  LPWSTR registryPath; // the per-user path of the margin store (not owned)
  LONG orientation;    // setting 7 when the page was opened
};

// The setting of a margin index, and the index of a margin setting (-1).
WORD MarginSetting(LONG index);
LONG MarginIndex(WORD settingId);
// The margins a store lookup gives (s0..s3) in the displayed order, and back.
void StoredToDisplayed(const LONG stored[4], LONG displayed[4]);
void DisplayedToStored(const LONG displayed[4], LONG stored[4]);

// The working copy of the margin page's window, or null.
MarginWork* GetMarginWork(HWND page);

extern ItemTable g_DialogItems14;
extern ItemTable g_DialogItems28;
extern ItemTable g_DialogItems29;

LONG PaperMarginNotifyItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG MarginPaperListItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG MarginEditItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG MarginSpinItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG MarginUnitItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG MarginIconItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG MarginDefaultsItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG NestedPage29NotifyItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG NestedPage29IconItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);

// The icons of the margin page's edges (by orientation) and of dialog 29
// (by settings 382 and 437); 0 for none.
LONG MarginIconId(LONG controlId, LONG orientation);
LONG EdgeIconId(LONG controlId, LONG value382, LONG value437);
