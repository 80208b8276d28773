// Layout settings and imposition geometry: how a logical page the
// application draws is placed on a physical sheet. One page per sheet with
// an optional scale, binding shift and image offset; N pages per sheet in a
// grid with one of the placement orders; two pages per side of a folded
// booklet sheet; or one page enlarged over a grid of poster tiles.
//
// Matrices act on row vectors: (x, y) -> (x m11 + y m21 + dx,
// x m12 + y m22 + dy); "A then B" is the product A x B. The cell geometry
// works in a y-up system with its origin at a corner of the paper; the
// device coordinates of the logical page and of the sheet are y-down, with
// the logical page's origin at its printable corner and the sheet's at its
// paper corner.
//
// Functions answer 0 on success and -1 for a missing argument or a value
// outside its range, unless said otherwise.
#pragma once

#include "pdev.h"
#include "pxl-encoder.h"

// The settings part of the layout record (in LayoutRecord::imposition).
struct LayoutSettings {
  LONG pageLandscape;  // 1 when the logical page is landscape
  LONG duplexKind;     // 0 simplex, 1 short edge, 2 long edge
  LONG shiftKind;      // binding shift: 0 none, 1 left, 2 right, 3 top, 4 bottom
  LONG scalingOn;
  LONG shrinkInsteadOfShift;
  LONG nupOrder;
  LONG gridTurned;
  LONG nupLandscape;
  LONG cellsTurned;
  LONG gutterOn;
  LONG gutterShrink;
  LONG binding;  // booklets: 1 or 2
  LONG alignment;
  LONG imageOffsetKind;
  SHORT frontShift;  // 1/10 mm
  SHORT backShift;
  WORD scale;  // per cent
  WORD mediaSource;
  WORD nupCount;
  WORD columns;
  WORD rows;
  WORD resolutionX;
  WORD resolutionY;
  WORD gutter;  // 1/10 mm
  WORD posterColumns;
  WORD posterRows;
  SHORT pageMargins[5];  // left, right, top, bottom (1/10 mm), paper code
  SHORT imageOffsetX;    // 1/10 mm
  SHORT imageOffsetY;
  BYTE rotationKind;  // 0 none, 1 landscape pages, 2 portrait pages, 3 all
  BYTE read;          // 1 once LayoutReadSettings succeeded
  BYTE mediaTurned;   // the output media block holds the paper turned for a landscape document
};
static_assert(sizeof(LayoutSettings) <= sizeof(LayoutRecord::imposition), "the settings live in the layout record");

LayoutSettings* GetLayoutSettings(LayoutRecord* layout);
const LayoutSettings* GetLayoutSettings(const LayoutRecord* layout);

// The input of the cell transform, in dots. The page rectangle is the
// logical page as the application draws it (landscape pages landscape); the
// sheet is the output medium, always portrait.
struct CellGeometry {
  float pageWidth, pageLength;
  float x0, y1, x1, y0;  // page printable rectangle (y-up)
  float sheetWidth, sheetLength;
  float X0, Y1, X1, Y0;  // sheet printable rectangle (y-up)
  LONG rotationKind;
  LONG scalingOn;
  float scale;  // per cent
  LONG pageLandscape;
  LONG sheetLandscape;
  LONG nupLandscape;
  LONG duplexKind;
  LONG nupOrder;
  LONG nupCount;
  LONG gridTurned;
  LONG columns, rows;
  LONG cellsTurned;
  LONG shiftKind;
  float frontShift, backShift;
  LONG shrinkInsteadOfShift;
  LONG alignment;
  float marginLeft, marginRight, marginTop, marginBottom;
  LONG imageOffsetKind;
  float imageOffsetX, imageOffsetY;
};

// A rectangle of the sheet in device coordinates (y-down), in dots.
struct CellRect {
  float left, top, right, bottom;
};

void MatrixIdentity(PageTransform* m);
void MatrixCopy(PageTransform* out, const PageTransform* m);
// a := a then b.
void MatrixConcat(PageTransform* a, const PageTransform* b);
// out := a then b (out may be a or b).
void MatrixProduct(PageTransform* out, const PageTransform* a, const PageTransform* b);
void MatrixTranslate(PageTransform* m, float tx, float ty);
// The point (x, y) under m.
void MatrixApply(const PageTransform* m, float x, float y, float* outX, float* outY);

float TenthsMmToDots(float tenths, WORD resolution);

// Reads the settings part of the layout (after the page geometry of the
// first page); -1 for the first value outside its list.
int LayoutReadSettings(LayoutRecord* layout, const JobOptions* options, Pdev* pdev);

int CellGeometryFromLayout(const LayoutRecord* layout, CellGeometry* geometry);
// cell 1..N, face 1 front / 2 back.
int LayoutComputeCellTransform(PageTransform* out, const CellGeometry* geometry, int cell, int face, CellRect* rect);
// The placement state (0..7) of the grid for an N-up count, order and
// cells-turned flag.
int CellPlacementState(int count, int order, int cellsTurned);
// Column and row of a 0-based cell within its sheet for a placement state.
void CellGridPosition(int state, int columns, int rows, int index, int* column, int* row);

// Logical page device coordinates to sheet device coordinates for cell
// 0..31 and face 0/1.
int LogicalPageTransform(PageTransform* out, const LayoutRecord* layout, int cell, int face);
int CurrentLogicalPageTransform(Pdev* pdev, PageTransform* out);
// The sheet itself (whole output medium, one cell, no scale, shift,
// alignment or offsets), for sheet decorations.
int SheetTransform(PageTransform* out, const LayoutRecord* layout, int face);
int CellRectangle(const LayoutRecord* layout, int cell, int face, RECTL* rect);
// The logical pages one sheet takes.
WORD LayoutCellsPerSheet(const LayoutRecord* layout, const JobOptions* options);

// What decides whether a page's images are sent turned for its medium.
struct PageMediaRecord {
  LONG landscape;   // the logical page is landscape
  WORD mediaSource;
  WORD paperCode;   // the output medium's (the logical page's when that is 267)
  BYTE value438;    // byte setting 438
  WORD nupCount;    // 2 for a booklet
  WORD nupOrders[2];  // settings 326 and 344
};
// The orientation an N-up order asks for (1 or 2), 0 for none.
int RotationFromNupLayout(WORD order, WORD paperCode);
// 1 when the page's images must be turned for its medium, else 0.
int NeedsPageRotation(Pdev* pdev, const PageMediaRecord* record);

// ---- Booklets ---------------------------------------------------------------------------

// Faces for pages F..L (0-based); K: the cover source is unusable.
int BookletFaceCount(int first, int last, bool cover);
// The page on face i in half h (0/1); -100 for a blank.
int BookletPageAt(int first, int last, int face, int binding, int half, bool reverse, bool cover);
// 1 when pages F..L fill a sub-booklet of S sheets, else 2.
int BookletIsFull(int first, int last, int sheets, bool cover);
struct BookletRange {
  int first, last;
};
// Splits N pages into booklets of at most S sheets: the number of booklets;
// their ranges into `out` when given (room for the count).
int BookletSplit(int pages, bool reverse, int sheets, BookletRange* out);
// The transform of a recorded page onto half h (0 the reader's first half,
// 1 the second) of a booklet face. The layout copy carries the page's
// recorded media block as its logical page.
int BookletPageTransform(PageTransform* out, const LayoutRecord* layout, int half, int pageNumber);

// ---- Posters ----------------------------------------------------------------------------

// One page enlarged over a grid of sheets: the page's transform onto the
// virtual sheet of all tiles, the size of a tile (the real sheet's
// printable area) and the order the tiles are printed in.
struct PosterTiles {
  PageTransform page;
  float tileWidth, tileHeight;
  LONG columns, rows;
  LONG byColumns;     // 0: row by row; 1: column by column
  LONG rowsFromLast;  // rows walked from the last one
};
// The layout copy carries the page's recorded media block as its logical
// page; -1 for a page transform that is not axis-parallel.
int PosterSetup(const LayoutRecord* layout, PosterTiles* poster);
// The transform of tile n (0 .. columns x rows - 1).
int PosterTileTransform(const PosterTiles* poster, int tile, PageTransform* out);

// ---- Overlays ---------------------------------------------------------------------------

// 1 when the sheet is used turned (its pages lie across it), else 0; 1
// without a PDEV.
int IsSheetTurned(Pdev* pdev);
// The transform of an overlay drawn on the sheet itself (a stamp, an
// annotation) moved by an offset in dots, for the current face.
int OverlayTransform(Pdev* pdev, LONG offsetX, LONG offsetY, PageTransform* out);
