// Page order and N-up order codes by layout.
//
// The user chooses a page order (setting 325) and an N-up order (settings
// 320 and 341) as seen on the sheet; the settings store order codes (267,
// 326, 344) that depend on whether the layout is upright or turned. kemarodm
// derives the stored codes when a choice is written; these functions go the
// other way. Both directions come from the tables of <kemaro/devdata.h>.
#pragma once

#include <windows.h>

// The layout a mapping looks at.
struct LayoutRecord {
  SHORT orientation;   // setting 7: 1 portrait, 2 landscape
  WORD pagesPerSheet;  // setting 295
  WORD order;          // the order value to map
};

// Layout classes of a row.
#define LAYOUT_CLASS_SQUARE 1   // 1, 4 or 16 pages per sheet
#define LAYOUT_CLASS_OBLONG 2   // 2, 8 or 32 pages per sheet
#define LAYOUT_CLASS_END 99     // ends a row table

// One row of a layout row table: the values of one orientation and class.
struct LayoutRow {
  SHORT orientation;
  WORD layoutClass;
  WORD valueA;
  WORD valueB;
};

// Modes of PickLayoutValue.
#define LAYOUT_PICK_B 1
#define LAYOUT_PICK_A 2

// Looks up the first row of `rows` (ended by a LAYOUT_CLASS_END row) with the
// layout's orientation and class: 0 with value B (mode 1) or A (mode 2), 1
// without a value (no such row, pages per sheet of neither class, another
// mode, a null argument).
WORD PickLayoutValue(WORD mode, const LayoutRow* rows, const LayoutRecord* layout, WORD* value);

// The value of setting 267 for the page order `layout->order` (setting 325,
// 0..4): 0 with the value, 1 without.
WORD GetNupOrder(const LayoutRecord* layout, WORD* value);

// The value of setting 320 or 341 (`settingId`) whose packed code
// `layout->order` (setting 326 or 344) kemarodm stores for this layout: 0
// with the value, 1 without.
WORD DeriveNupOrderSetting(WORD settingId, const LayoutRecord* layout, WORD* value);
