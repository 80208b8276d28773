// The rows of the document preview: every table of layers the preview
// chooses from, each row a bitmap of the resource module at a position in
// the preview control, and what each row's bitmap shows (its "art"), from
// which the bitmaps are drawn at build time (make-preview-pictures).
//
// The preview control is laid out as a strip of summary icons on the left
// (two columns of four 32 x 32 squares) and the sheet on the right: an
// upright sheet of 64 x 84 pixels at (95, 15), a sideways one of 84 x 64
// at (87, 27). Layers of the front face cover the sheet's rectangle and
// are magenta (transparent) where they draw nothing.
#pragma once

#include <windows.h>

#include <cstddef>

// The tables, in the order the ids are given out.
enum PreviewTable : BYTE {
  PV_SHEET,
  PV_PAGES_1,
  PV_PAGES_2,
  PV_PAGES_4_16,
  PV_PAGES_32,
  PV_COLOUR_PAGES_1,
  PV_COLOUR_PAGES_N,
  PV_PAGES_32_EXTRA,
  PV_BACK_PAGES_1,
  PV_BACK_PAGES_N,
  PV_COLOUR_BACK_PAGES_1,
  PV_COLOUR_BACK_PAGES_N,
  PV_BACK_SHEET,
  PV_MARK_320,
  PV_MARK_341,
  PV_KIND2_STEP0,
  PV_KIND2_STEP1,
  PV_KIND2_STEP2,
  PV_KIND2_STEP3,
  PV_KIND2_STEP4,
  PV_KIND2_STEP5,
  PV_TILES,
  PV_TILE_MARKS,
  PV_OVERLAY_437,
  PV_COLLATE,
  PV_OVERLAY_1313,
  PV_STAMP_OVERLAY,
  PV_EXTRA_OVERLAY,
  PV_OVERLAY_448,
  // Six and nine pages a sheet (after the others, so that the ids of the
  // other rows stay as they were): pages, colour pages, back pages and
  // colour back pages, each for 6 (k = 0) and 9 (k = 1).
  PV_PAGES_6_9,
  PV_COLOUR_PAGES_6_9,
  PV_BACK_PAGES_6_9,
  PV_COLOUR_BACK_PAGES_6_9,
  PV_TABLE_COUNT
};

// One row: bitmap id (0: no layer), position, bitmap source (1 or 2, both
// the UI resource module).
struct PreviewLayerEntry {
  DWORD bitmap;
  BYTE x;
  BYTE y;
  BYTE source;
};

#define PREVIEW_FIRST_BITMAP 7000
#define PREVIEW_LAST_BITMAP 7749

// Rows of a table (0 for an unknown table).
int PreviewTableRows(int table);
// The row, or null outside the table.
const PreviewLayerEntry* PreviewRow(int table, int row);

// What a row's bitmap shows. Two rows with equal art share one bitmap.
enum PreviewArtKind : BYTE {
  ART_NONE,
  ART_SHEET,          // a: sheet sideways
  ART_PAGES,          // a: sideways, b: pages per sheet, c: order (0 plain), d: turned, e: inset page
  ART_COLOUR_PAGES,   // a, b, d, e as ART_PAGES
  ART_PAGE_GRID,      // a: sideways, b: pages (outlines without numbers)
  ART_ORDER_MARKS,    // a, b, c, d: the first two pages marked
  ART_BACK_PAGES,     // a, b, d; f: short edge, g: flipped edge
  ART_COLOUR_BACK,    // as ART_BACK_PAGES
  ART_BACK_SHEET,     // a: sideways, f: short edge, g: flipped edge
  ART_STAPLES,        // a: sideways, b: position 0-8
  ART_PUNCH,          // a: sideways, b: edge 0-3, c: holes kind 0-2
  ART_BOOKLET,        // a: document sideways, b: step 0-5, c: right binding, d: turned
  ART_TILES,          // a: sideways, b: grid 2-4, c: colour, d: turned
  ART_TILE_MARKS,     // a: sideways, b: grid 2-4
  ART_ICON_ORIENTATION,  // a: sideways, b: setting 437
  ART_ICON_COLLATE,   // a: collated
  ART_ICON_1313,      // a: kind 0-2, b: setting 332, c: setting 458 is 1
  ART_ICON_STAMP,     // a: stamp, b: annotation, c: setting 339 is 1
  ART_ICON_EXTRA,     // a: sideways
  ART_ICON_448,       // a: setting 448 (1-4), b: setting 449
};

struct PreviewArt {
  BYTE kind;
  BYTE width;
  BYTE height;
  BYTE a, b, c, d, e, f, g;
  bool operator==(const PreviewArt& o) const;
};

// The art of a table row (kind ART_NONE for a row without a layer) and its
// position.
PreviewArt DescribePreviewRow(int table, int row, BYTE* x, BYTE* y);

// Every bitmap the rows use: its id and art, in id order.
struct PreviewBitmap {
  DWORD id;
  PreviewArt art;
};
size_t PreviewBitmapCount();
const PreviewBitmap* PreviewBitmapAt(size_t n);

// Geometry shared by the rows and the drawing.
struct PreviewRect {
  int x, y, w, h;
};
// The sheet's rectangle in the control (upright or sideways).
PreviewRect PreviewSheetRect(bool sideways);
// Pages per sheet laid out in as many columns as rows (1, 4, 9, 16): the
// sheet lies as the pages do. The others (2, 6, 8, 32) turn the sheet.
bool PreviewSquareLayout(int pagesPerSheet);
// The sideways flag of the sheet for a document orientation (0 upright,
// 1 sideways) and the pages per sheet.
bool PreviewSheetSideways(int documentSideways, int pagesPerSheet);
// Columns and rows of the pages on a sheet.
void PreviewPageGrid(bool sheetSideways, int pages, int* columns, int* rows);
// The cell (0-based, row-major from the sheet's top left) of page `n`
// (0-based) for a page order (0 plain row-major, 1 right to left or bottom
// to top for two pages; 3 across then down, 4 down then across, 5 across
// from the right, 6 down from the right) and a turned sheet.
int PreviewPageCell(int n, int pages, int columns, int rows, int order, bool turned);
