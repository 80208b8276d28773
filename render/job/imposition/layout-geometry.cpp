// Layout settings and imposition geometry.
#include "imposition/layout-geometry.h"

#include "controller/job-controller.h"
#include "page-media.h"

#include <algorithm>
#include <cstring>

namespace {

// Works out where pages, booklet halves, poster tiles and overlays land on a sheet, as 2 x 3
// matrices in dots. LayoutReadSettings must run first: it checks the job's settings and stores
// them in the layout record. CellGeometryFromLayout then turns page, medium and settings from
// tenths of a millimetre into dots, and LayoutComputeCellTransform builds the placement with y
// pointing up. WrapCellTransform adds the flips to and from device coordinates, where y points
// down. Booklets, posters, whole sheets and overlays change a copy of the record and take the same
// path, so a change in the cell code reaches them too.
constexpr WORD kDuplex = 16, kResolutionX = 20, kResolutionY = 21, kOrientation = 7, kScale = 263, kNupOrder = 264,
               kShiftKind = 267, kFrontShift = 268, kBackShift = 269, kNupLandscape = 294, kNupCount = 295,
               kGutter = 324, kBinding = 322, kAlignment = 382, kRotationKind = 437, kImageOffsetKind = 459,
               kImageOffsetX = 460, kImageOffsetY = 461, kScalingOn = 1281, kShrink = 1283, kGutterOn = 1291,
               kGutterShrink = 1292;

LONGLONG Value(Pdev* pdev, WORD id) { return GetPdevEffective(pdev, id); }
// Only the value 1 switches an option on; a setting that reads as -1 counts as off.
bool On(Pdev* pdev, WORD id) { return Value(pdev, id) == 1; }
// A length setting; one the model does not carry (read as -1) is 0.
SHORT Length(Pdev* pdev, WORD id) {
  const LONGLONG value = Value(pdev, id);
  // The effective value only decides whether the setting exists; the number returned is read
  // through GetPdevSettingShort.
  return value < 0 ? 0 : static_cast<SHORT>(GetPdevSettingShort(pdev, id));
}

float Dots(float tenths, WORD resolution) { return TenthsMmToDots(tenths, resolution); }

PageTransform Make(float m11, float m12, float m21, float m22, float dx, float dy) {
  return PageTransform{m11, m12, m21, m22, dx, dy};
}

// Grid of an N-up count: columns, rows and whether the grid is turned (the
// cells are placed across a turned sheet). Six and nine pages per sheet take
// the grids of 3 x 2 and 3 x 3 pages.
bool NupGrid(LONGLONG count, WORD* columns, WORD* rows, LONG* turned) {
  // Columns and rows are counted on the sheet lying portrait. Two pages are thus one column of two
  // rows, and the turned flag says that portrait pages lie on their side there.
  switch (count) {
    case 1: *columns = 1, *rows = 1, *turned = 0; return true;
    case 2: *columns = 1, *rows = 2, *turned = 1; return true;
    case 4: *columns = 2, *rows = 2, *turned = 0; return true;
    case 6: *columns = 2, *rows = 3, *turned = 1; return true;
    case 8: *columns = 2, *rows = 4, *turned = 1; return true;
    case 9: *columns = 3, *rows = 3, *turned = 0; return true;
    case 16: *columns = 4, *rows = 4, *turned = 0; return true;
    case 32: *columns = 4, *rows = 8, *turned = 1; return true;
    // The outputs stay untouched for other counts, such as 3, and LayoutReadSettings fails on
    // them.
    default: return false;
  }
}

bool IsRotatedFace(LONG kind, LONG landscape) {
  // Kind 1 turns landscape pages only, kind 2 portrait pages only, kind 3 both, and kind 0 none.
  return (kind == 1 && landscape) || (kind == 2 && !landscape) || kind == 3;
}

// The binding shift on the working copy of the geometry.
void ApplyBindingShift(CellGeometry* g, int face) {
  // Edge numbers in y-up sheet coordinates: 0 is left (X0), 3 right (X1), 1 top (Y1) and 2 bottom
  // (Y0).
  int edge = 0;
  switch (g->shiftKind) {
    case 1: edge = 0; break;
    case 2: edge = 3; break;
    case 3: edge = 1; break;
    case 4: edge = 2; break;
    default: return;
  }
  float e = g->frontShift;
  // On the back, duplex kind 2 exchanges left and right and kind 1 exchanges top and bottom, so
  // the shift stays at the same physical edge of the paper. Shifts on the other two edges keep
  // their edge and only take the back value.
  if (face == 2 && g->duplexKind != 0) {
    e = g->backShift;
    if (g->duplexKind == 2 && (g->shiftKind == 1 || g->shiftKind == 2)) edge = edge == 0 ? 3 : 0;
    if (g->duplexKind == 1 && (g->shiftKind == 3 || g->shiftKind == 4)) edge = edge == 1 ? 2 : 1;
  }
  const bool shrink = g->shrinkInsteadOfShift != 0;
  switch (edge) {
    case 0:
      // The shift is a least distance from the edge, not a distance added to the offset. With X0 =
      // 100 and e = 150, X0 becomes 150 and X1 grows by 50, or stays when shrinking; with X0 = 200
      // nothing moves.
      if (e > g->X0) {
        const float grow = e - g->X0;
        g->X0 = e;
        if (!shrink) g->X1 += grow;
      }
      break;
    case 3: {
      // This is how far X1 reaches into the strip of width e at the right edge. For a sheet 4960
      // wide, X1 = 4860 and e = 236, it is 136, and X1 becomes 4724.
      const float over = e - g->sheetWidth + g->X1;
      if (over > 0) {
        g->X1 -= over;
        if (!shrink) g->X0 -= over;
      }
      break;
    }
    case 2:
      if (e > g->Y0) {
        const float grow = e - g->Y0;
        g->Y0 = e;
        if (!shrink) g->Y1 += grow;
      }
      break;
    case 1: {
      const float over = e - g->sheetLength + g->Y1;
      if (over > 0) {
        g->Y1 -= over;
        if (!shrink) g->Y0 -= over;
      }
      break;
    }
  }
}

// The alignment value for a face: back faces of duplex jobs mirror it.
LONG FaceAlignment(const CellGeometry& g, int face) {
  LONG a = g.alignment;
  // Value 4 centres the page, which looks the same from both sides of the sheet, so it needs no
  // mirroring.
  if (face != 2 || g.duplexKind == 0 || a == 4) return a;
  const bool turned = g.cellsTurned != 0;
  // The values 0 to 3 name corners of the page as it is read, so the pairs to exchange depend on
  // how the cell lies. In an unturned cell 0 and 1 are the left and right top corners; in a turned
  // cell a left-right mirror exchanges 0 with 3 instead.
  if ((g.duplexKind == 2 && !turned) || (g.duplexKind == 1 && turned)) {
    static const LONG swap01[4] = {1, 0, 3, 2};
    return a >= 0 && a < 4 ? swap01[a] : a;
  }
  static const LONG swap03[4] = {3, 2, 1, 0};
  return a >= 0 && a < 4 ? swap03[a] : a;
}

}  // namespace

LayoutSettings* GetLayoutSettings(LayoutRecord* layout) {
  // Functions below change the settings of a copied LayoutRecord and still read the job's own from
  // the original, so the settings have to be stored inside the record itself.
  return layout ? reinterpret_cast<LayoutSettings*>(layout->imposition) : nullptr;
}
const LayoutSettings* GetLayoutSettings(const LayoutRecord* layout) {
  return layout ? reinterpret_cast<const LayoutSettings*>(layout->imposition) : nullptr;
}

// ---- Matrices ----------------------------------------------------------------------------

void MatrixIdentity(PageTransform* m) { *m = Make(1, 0, 0, 1, 0, 0); }
void MatrixCopy(PageTransform* out, const PageTransform* m) { *out = *m; }

// The product applies a first and then b, as points are row vectors. The result is built in a
// local because out may be the same matrix as a or b, which MatrixConcat relies on.
void MatrixProduct(PageTransform* out, const PageTransform* a, const PageTransform* b) {
  const PageTransform r{a->m11 * b->m11 + a->m12 * b->m21,
                        a->m11 * b->m12 + a->m12 * b->m22,
                        a->m21 * b->m11 + a->m22 * b->m21,
                        a->m21 * b->m12 + a->m22 * b->m22,
                        a->dx * b->m11 + a->dy * b->m21 + b->dx,
                        a->dx * b->m12 + a->dy * b->m22 + b->dy};
  *out = r;
}

void MatrixConcat(PageTransform* a, const PageTransform* b) { MatrixProduct(a, a, b); }

// The move happens in the input coordinates of m, before its scaling and turning: moving a matrix
// that scales by 2 by 10 adds 20 to dx. MatrixConcat with a translation would add just 10.
void MatrixTranslate(PageTransform* m, float tx, float ty) {
  m->dx += tx * m->m11 + ty * m->m21;
  m->dy += tx * m->m12 + ty * m->m22;
}

void MatrixApply(const PageTransform* m, float x, float y, float* outX, float* outY) {
  *outX = x * m->m11 + y * m->m21 + m->dx;
  *outY = x * m->m12 + y * m->m22 + m->dy;
}

// An inch has 254 tenths of a millimetre, so 2100 tenths at 600 dpi give about 4960.6 dots. The
// result isn't rounded.
float TenthsMmToDots(float tenths, WORD resolution) { return tenths * static_cast<float>(resolution) / 254.0f; }

// ---- Settings ----------------------------------------------------------------------------

int LayoutReadSettings(LayoutRecord* layout, const JobOptions* o, Pdev* pdev) {
  if (!layout || !o || !pdev) return -1;
  LayoutSettings* s = GetLayoutSettings(layout);
  // The page's orientation and margins share the settings block but aren't read from the job here,
  // so they are saved across the memset.
  const LONG pageLandscape = s->pageLandscape;
  const SHORT margins[5] = {s->pageMargins[0], s->pageMargins[1], s->pageMargins[2], s->pageMargins[3],
                            s->pageMargins[4]};
  // Clearing the block also clears the read flag, which is set again only at the very end. After a
  // failure part way the record counts as unread, and LayoutCellsPerSheet answers 1.
  std::memset(s, 0, sizeof *s);
  s->pageLandscape = pageLandscape;
  std::memcpy(s->pageMargins, margins, sizeof margins);
  const bool poster = o->poster != 0, booklet = o->booklet != 0;

  const LONGLONG rotation = Value(pdev, kRotationKind);
  if (rotation < 0 || rotation > 3) return -1;
  s->rotationKind = static_cast<BYTE>(rotation);

  // The setting's 2 and 3 are stored exchanged: here kind 2 mirrors the back left to right and
  // kind 1 top to bottom.
  switch (Value(pdev, kDuplex)) {
    case 1: s->duplexKind = 0; break;
    case 2: s->duplexKind = 2; break;
    case 3: s->duplexKind = 1; break;
    default: return -1;
  }
  // Eight setting values fold onto four edges: 1 is left, 2 right, 3 top and 4 bottom, as
  // ApplyBindingShift reads them.
  switch (Value(pdev, kShiftKind)) {
    case 0: s->shiftKind = 0; break;
    case 1: case 3: s->shiftKind = 1; break;
    case 2: case 7: s->shiftKind = 2; break;
    case 4: case 8: s->shiftKind = 4; break;
    case 5: case 6: s->shiftKind = 3; break;
    default: return -1;
  }
  // This comes before the lengths are read, so posters and booklets keep shifts of 0 from the
  // memset.
  if (poster || booklet) s->duplexKind = s->shiftKind = 0;
  if (s->shiftKind != 0) {
    s->frontShift = Length(pdev, kFrontShift);
    s->backShift = Length(pdev, kBackShift);
  }

  s->scalingOn = On(pdev, kScalingOn) ? 1 : 0;
  if (s->scalingOn) {
    const LONGLONG scale = Value(pdev, kScale);
    // Accepts 25 to 400 percent; anything else fails the whole read.
    if (scale <= 24 || scale > 400) return -1;
    s->scale = static_cast<WORD>(scale);
  } else {
    s->scale = 100;
  }
  // Shrinking needs a page that is fitted to its cell, which a fixed scale rules out. The test
  // runs before N-up clears scalingOn below, so an N-up job with scaling switched on doesn't
  // shrink either.
  s->shrinkInsteadOfShift = On(pdev, kShrink) && !s->scalingOn ? 1 : 0;
  s->mediaSource = pdev->jobState.mediaSource;

  const LONGLONG order = Value(pdev, kNupOrder);
  if (order < 0 || order > 6) return -1;
  s->nupOrder = static_cast<LONG>(order);
  const LONGLONG count = Value(pdev, kNupCount);
  if (!NupGrid(count, &s->columns, &s->rows, &s->gridTurned)) return -1;
  s->nupCount = static_cast<WORD>(count);

  LONGLONG orientation = Value(pdev, kNupLandscape);
  // A missing or zero N-up orientation falls back to the orientation setting of the job; after
  // that only 1 and 2 are accepted.
  if (orientation <= 0) orientation = Value(pdev, kOrientation);
  if (orientation != 1 && orientation != 2) return -1;
  s->nupLandscape = orientation == 2 ? 1 : 0;

  const LONGLONG rx = GetPdevSettingShort(pdev, kResolutionX), ry = GetPdevSettingShort(pdev, kResolutionY);
  s->resolutionX = static_cast<WORD>(rx > 0 ? rx : 600);
  s->resolutionY = static_cast<WORD>(ry > 0 ? ry : 600);

  if (booklet) {
    s->gutterOn = On(pdev, kGutterOn) ? 1 : 0;
    if (s->gutterOn) {
      s->gutterShrink = On(pdev, kGutterShrink) ? 1 : 0;
      s->gutter = static_cast<WORD>(Length(pdev, kGutter));
    }
    // The binding is stored one higher than the setting, so 0 remains for jobs that aren't
    // booklets. Value 2 makes BookletPageTransform turn the sheet.
    switch (Value(pdev, kBinding)) {
      case 0: s->binding = 1; break;
      case 1: s->binding = 2; break;
      default: return -1;
    }
  }
  if (poster) {
    if (o->posterColumns < 2 || o->posterColumns > 4 || o->posterRows < 2 || o->posterRows > 4) return -1;
    s->posterColumns = o->posterColumns;
    s->posterRows = o->posterRows;
  } else {
    s->posterColumns = s->posterRows = 1;
  }
  const LONGLONG alignment = Value(pdev, kAlignment);
  // An alignment out of range becomes 0 instead of failing the read.
  s->alignment = !poster && alignment >= 1 && alignment <= 4 ? static_cast<LONG>(alignment) : 0;

  switch (Value(pdev, kImageOffsetKind)) {
    case 1: s->imageOffsetKind = 1; break;
    case 2: s->imageOffsetKind = 2; break;
    default: s->imageOffsetKind = 0; break;
  }
  // Kind 2 leaves both offsets at 0, so the image doesn't move.
  if (s->imageOffsetKind == 1) {
    s->imageOffsetX = GetPdevSettingShort(pdev, kImageOffsetX);
    s->imageOffsetY = GetPdevSettingShort(pdev, kImageOffsetY);
  }

  // The N-up values are dropped only after they were checked, so a bad count fails even a poster
  // or booklet.
  if (poster || booklet) {
    s->nupOrder = 0;
    s->nupCount = 1;
    s->columns = s->rows = 1;
    s->gridTurned = 0;
  }
  // Pages of an N-up sheet are fitted to their cells, so a fixed scale is given up.
  if (s->nupCount > 1) {
    s->scalingOn = 0;
    s->scale = 100;
  }
  // Two turns cancel. Two portrait pages give 0 ^ 1 = 1, so they lie on their side; two landscape
  // pages give 1 ^ 1 = 0 and stay upright; four landscape pages give 1 ^ 0 = 1.
  s->cellsTurned = s->nupLandscape ^ s->gridTurned;
  s->mediaTurned = pdev->outputPaper.landscape ? 1 : 0;
  s->read = 1;
  return 0;
}

// ---- Cell geometry -----------------------------------------------------------------------

int CellGeometryFromLayout(const LayoutRecord* layout, CellGeometry* g) {
  if (!layout || !g) return -1;
  const LayoutSettings* s = GetLayoutSettings(layout);
  const WORD rx = s->resolutionX ? s->resolutionX : 600, ry = s->resolutionY ? s->resolutionY : 600;
  const LogicalPage& p = layout->page;
  const OutputMedia& m = layout->media;
  *g = {};
  // The logical page record holds the paper as it lies (portrait); a
  // landscape page is drawn on it turned, so its width and length, offsets
  // and margins are exchanged here to those of the page as it is drawn
  // (turned a quarter to the left: its top lies along the paper's left
  // edge, its left along the paper's bottom).
  const bool landscape = s->pageLandscape != 0;
  const float width = landscape ? p.paperHeight : p.paperWidth;
  const float length = landscape ? p.paperWidth : p.paperHeight;
  const float printableWidth = landscape ? p.printableHeight : p.printableWidth;
  const float printableLength = landscape ? p.printableWidth : p.printableHeight;
  const float xOffset = landscape ? p.yOffset : p.xOffset;
  const float yOffset = landscape ? p.xOffset : p.yOffset;
  g->pageWidth = Dots(width, rx);
  g->pageLength = Dots(length, ry);
  g->x0 = Dots(xOffset, rx);
  g->y0 = Dots(yOffset, ry);
  // Lower-case corners belong to the page, upper-case ones to the sheet. Both are later used with
  // y pointing up, so y1 and Y1 are the top edges.
  g->x1 = g->x0 + Dots(printableWidth, rx);
  g->y1 = g->y0 + Dots(printableLength, ry);
  // The sheet is the paper as it lies in the printer, portrait: a media
  // block turned for a landscape document is turned back.
  const bool turned = s->mediaTurned != 0;
  g->sheetWidth = Dots(turned ? m.height : m.width, rx);
  g->sheetLength = Dots(turned ? m.width : m.height, ry);
  // The reserved amounts come off the offsets only. X1 and Y1 are derived from X0 and Y0, so the
  // whole printable area moves and keeps its size.
  g->X0 = Dots(static_cast<float>(turned ? m.yOffset : m.xOffset) - m.reserved[0], rx);
  g->Y0 = Dots(static_cast<float>(turned ? m.xOffset : m.yOffset) - m.reserved[1], ry);
  g->X1 = g->X0 + Dots(turned ? m.printableHeight : m.printableWidth, rx);
  g->Y1 = g->Y0 + Dots(turned ? m.printableWidth : m.printableHeight, ry);
  g->rotationKind = s->rotationKind;
  g->scalingOn = s->scalingOn;
  g->scale = s->scale ? s->scale : 100;
  g->pageLandscape = s->pageLandscape;
  g->sheetLandscape = 0;
  g->nupLandscape = s->nupLandscape;
  g->duplexKind = s->duplexKind;
  g->nupOrder = s->nupOrder;
  g->nupCount = s->nupCount ? s->nupCount : 1;
  g->gridTurned = s->gridTurned;
  // Zero columns or rows would lead to a division by zero when the sheet is cut into cells, so
  // they count as 1.
  g->columns = s->columns ? s->columns : 1;
  g->rows = s->rows ? s->rows : 1;
  g->cellsTurned = s->cellsTurned;
  g->shiftKind = s->shiftKind;
  g->frontShift = Dots(s->frontShift, rx);
  g->backShift = Dots(s->backShift, rx);
  // Shifts from the top or bottom edge run along the sheet's length and need the vertical
  // resolution.
  if (s->shiftKind == 3 || s->shiftKind == 4) {
    g->frontShift = Dots(s->frontShift, ry);
    g->backShift = Dots(s->backShift, ry);
  }
  g->shrinkInsteadOfShift = s->shrinkInsteadOfShift;
  g->alignment = s->alignment;
  g->marginLeft = Dots(landscape ? p.bottom : p.left, rx);
  g->marginRight = Dots(landscape ? p.top : p.right, rx);
  g->marginTop = Dots(landscape ? p.left : p.top, ry);
  g->marginBottom = Dots(landscape ? p.right : p.bottom, ry);
  g->imageOffsetKind = s->imageOffsetKind;
  g->imageOffsetX = Dots(s->imageOffsetX, rx);
  g->imageOffsetY = Dots(s->imageOffsetY, ry);
  return 0;
}

// Picks the filling pattern that CellGridPosition carries out. The result depends on whether the
// cells are turned, because the reader's top left is then the sheet's bottom left.
int CellPlacementState(int n, int order, int cellsTurned) {
  if (n <= 1) return 4;
  if (n == 2) {
    // Page 1 lands where a reader of the sheet begins: on a turned sheet
    // (portrait pages side by side) the pages turn a quarter to the left,
    // so the sheet's lower half is the reader's left; landscape pages one
    // above the other read from the top half down.
    const bool second = order == 1 || order == 3 || order == 4;
    if (cellsTurned) return second ? 5 : 1;
    return second ? 1 : 5;
  }
  // Orders 0 to 2 are laid out as 3 to 5 (across, then down, from the
  // reader's top left), the layout of the orders the settings offer.
  if (order >= 0 && order <= 2) order += 3;
  static const int notTurned[4] = {4, 5, 6, 7};
  static const int turned[4] = {1, 0, 5, 4};
  // Values still outside 3 to 6 are read as 3, which keeps the table index within 0 to 3.
  if (order < 3 || order > 6) order = 3;
  // Four portrait pages in order 0 become order 3 and state 4: page 1 at the top left, page 2 to
  // its right. In turned cells the same order gives state 1, which starts at the bottom left and
  // goes up.
  return cellsTurned ? turned[order - 3] : notTurned[order - 3];
}

// Row 0 is the bottom row, as y points up. Odd states fill column by column, states 2, 3, 6 and 7
// start at the right, and states 4 to 7 start at the top. With 2 columns, 3 rows and state 1, w =
// 4 gives column 1, row 1.
void CellGridPosition(int state, int columns, int rows, int w, int* c, int* r) {
  const int C = columns, R = rows;
  switch (state) {
    case 0: *c = w % C, *r = w / C; break;
    case 1: *c = w / R, *r = w % R; break;
    case 2: *c = C - 1 - w % C, *r = w / C; break;
    case 3: *c = C - 1 - w / R, *r = w % R; break;
    case 4: *c = w % C, *r = R - 1 - w / C; break;
    case 5: *c = w / R, *r = R - 1 - w % R; break;
    case 6: *c = C - 1 - w % C, *r = R - 1 - w / C; break;
    default: *c = C - 1 - w / R, *r = R - 1 - w % R; break;
  }
}

// Builds the matrix from the y-up page to the y-up sheet. Cell and face count from 1 here, unlike
// in LogicalPageTransform. The steps must keep their order: the shifts change the printable area
// that the cells are cut from, and alignment needs the final fit factor. On bad arguments out and
// rect stay untouched.
int LayoutComputeCellTransform(PageTransform* out, const CellGeometry* geometry, int cell, int face, CellRect* rect) {
  if (!out || !geometry || cell < 1 || (face != 1 && face != 2)) return -1;
  CellGeometry g = *geometry;
  PageTransform M;
  MatrixIdentity(&M);

  // 1. Margins beyond the printable offsets move the page.
  MatrixTranslate(&M, g.marginLeft - g.x0, -(g.marginTop - (g.pageLength - g.y1)));

  // 2. Binding shift.
  ApplyBindingShift(&g, face);

  // 3. Image offset.
  if (g.imageOffsetKind != 0) {
    // The flag ends up true when the cells are not turned: portrait with 1, 4, 9 or 16 pages,
    // landscape with 2, 6, 8 or 32. The offsets then follow the sheet's axes. Otherwise they turn
    // a quarter with the pages, and x moves the image up the sheet.
    bool turned = g.nupLandscape == 0;
    if (g.nupCount == 2 || g.nupCount == 6 || g.nupCount == 8 || g.nupCount == 32) turned = !turned;
    if (turned) {
      // Both edges move by the same amount, so the cells keep their size.
      g.X0 += g.imageOffsetX, g.X1 += g.imageOffsetX;
      g.Y0 += g.imageOffsetY, g.Y1 += g.imageOffsetY;
    } else {
      g.X0 -= g.imageOffsetY, g.X1 -= g.imageOffsetY;
      g.Y0 += g.imageOffsetX, g.Y1 += g.imageOffsetX;
    }
  }

  // 4. A half turn about the centre of the printable rectangle.
  if (IsRotatedFace(g.rotationKind, g.pageLandscape)) {
    // Each x becomes x0 + x1 - x, which exchanges the edges of the printable rectangle and leaves
    // it in place.
    const PageTransform half = Make(-1, 0, 0, -1, g.x1 + g.x0, g.y0 + g.y1);
    MatrixConcat(&M, &half);
  }

  // 5. Scale.
  const float s = g.scalingOn ? g.scale / 100.0f : 1.0f;

  // 6. Cell placement.
  PageTransform C;
  // In each of the three cases the printable rectangle ends with its top left corner at the
  // origin, reaching right and down (x from 0 up, y from 0 down). The placement below relies on
  // this; a new case has to keep it.
  if (!g.nupLandscape && g.pageLandscape)
    C = Make(0, 1, -1, 0, g.y1, -g.x1);
  else if (g.nupLandscape && !g.pageLandscape)
    C = Make(0, -1, 1, 0, -g.y0, g.x0);
  else
    C = Make(1, 0, 0, 1, -g.x0, -g.y1);
  // The offsets are scaled too, so the corner stays at the origin.
  C.m11 *= s, C.m12 *= s, C.m21 *= s, C.m22 *= s, C.dx *= s, C.dy *= s;

  const int columns = std::max<LONG>(g.columns, 1), rows = std::max<LONG>(g.rows, 1);
  // Cells beyond the sheet wrap around: with four cells, cell 5 gives w = 0.
  const int w = (cell - 1) % (columns * rows);
  int c = 0, r = 0;
  CellGridPosition(CellPlacementState(g.nupCount, g.nupOrder, g.cellsTurned), columns, rows, w, &c, &r);
  const float cw = (g.X1 - g.X0) / columns, ch = (g.Y1 - g.Y0) / rows;
  const float cx0 = g.X0 + c * cw, cx1 = g.X0 + (c + 1) * cw;
  const float cy0 = g.Y0 + r * ch, cy1 = g.Y0 + (r + 1) * ch;

  // The page's printable extents along and across, as the sheet holds it.
  const float drawnWidth = g.x1 - g.x0, drawnLength = g.y1 - g.y0;
  const float along = g.pageLandscape ? drawnWidth : drawnLength;
  const float across = g.pageLandscape ? drawnLength : drawnWidth;
  float f = 1.0f;
  // With a fixed scale f stays 1, and the page may be larger than its cell.
  if (!g.scalingOn) {
    // Pairs each side of the cell with the side of the page that lies along it. Take two portrait
    // pages of 4760 x 6800 on a printable area of the same size: the cell is 4760 x 3400 and
    // turned, so the ratios are 4760 / 6800 = 0.7 and 3400 / 4760 = 0.714, and f is 0.7.
    const bool same = g.nupLandscape == g.cellsTurned;
    const float cellFirst = same ? ch : cw, cellSecond = same ? cw : ch;
    // A page without extent gives a factor of 0 instead of a division by zero.
    const float first = along > 0 ? cellFirst / along : 0, second = across > 0 ? cellSecond / across : 0;
    f = first < second ? first : second;
  }
  // An upright page hangs from the cell's top left corner. A turned one starts at the bottom left,
  // because the quarter turn to the left takes the page's top left corner there.
  const PageTransform place = g.cellsTurned ? Make(0, f, -f, 0, cx0, cy0) : Make(f, 0, 0, f, cx0, cy1);
  MatrixConcat(&C, &place);
  MatrixConcat(&M, &C);

  // 7. Alignment in the cell's free space.
  const LONG a = FaceAlignment(g, face);
  // At 0 the page stays in the corner where the placement put it. The back of a duplex sheet may
  // turn a 0 into 1 or 3.
  if (a != 0) {
    // The free space of the cell around the page as it lies there: in a
    // turned cell the page's length runs across the cell.
    const float spanX = g.cellsTurned ? along : across, spanY = g.cellsTurned ? across : along;
    // With a fixed scale the free space can be negative; centring then lets the page overhang
    // equally on both sides.
    float u = (cx1 - cx0) - s * f * spanX, v = (cy1 - cy0) - s * f * spanY;
    if (a == 4) u /= 2, v /= 2;
    // The factors say how much of the free space to move right and up. Value 4 goes the same way
    // as 2, but u and v were halved, which centres the page.
    static const float notTurned[5][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {1, -1}};
    static const float turned[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}};
    const float(*table)[2] = g.cellsTurned ? turned : notTurned;
    if (a > 0 && a <= 4) {
      M.dx += table[a][0] * u;
      M.dy += table[a][1] * v;
    }
  }

  // The rectangle is the whole cell with y counted from the sheet's top, whatever space the page
  // fills in it.
  if (rect) *rect = CellRect{cx0, g.sheetLength - cy1, cx1, g.sheetLength - cy0};
  *out = M;
  return 0;
}

namespace {

// Logical page device coordinates -> y-up page -> M -> sheet device.
int WrapCellTransform(PageTransform* out, const CellGeometry& g, const PageTransform& M) {
  // Device coordinates start at the printable corner, so the offsets are added first. The flip
  // then needs the full page length: with pageLength 7000 and y0 100, device y 0 becomes 6900.
  PageTransform t = Make(1, 0, 0, 1, g.x0, g.y0);
  const PageTransform pageFlip = Make(1, 0, 0, -1, 0, g.pageLength);
  const PageTransform sheetFlip = Make(1, 0, 0, -1, 0, g.sheetLength);
  MatrixConcat(&t, &pageFlip);
  MatrixConcat(&t, &M);
  MatrixConcat(&t, &sheetFlip);
  *out = t;
  return 0;
}

}  // namespace

// Cell and face count from 0 here and are raised by one for the cell code. The limit of 32 is the
// largest grid; a cell beyond the job's own count wraps around. On failure out isn't written.
int LogicalPageTransform(PageTransform* out, const LayoutRecord* layout, int cell, int face) {
  if (!out || !layout || cell < 0 || cell >= 32 || (face != 0 && face != 1)) return -1;
  CellGeometry g;
  if (CellGeometryFromLayout(layout, &g) != 0) return -1;
  PageTransform M;
  if (LayoutComputeCellTransform(&M, &g, cell + 1, face + 1, nullptr) != 0) return -1;
  return WrapCellTransform(out, g, M);
}

int CurrentLogicalPageTransform(Pdev* pdev, PageTransform* out) {
  if (!pdev || !out) return -1;
  const LayoutSettings* s = GetLayoutSettings(&pdev->layout);
  // A count of 0, as before the settings are read, would make the modulo below divide by zero.
  const int cells = std::max<int>(s->nupCount, 1);
  const int cell = pdev->jobState.cellsUsed % cells;
  // An odd number of faces means that the next one is a back. Simplex jobs stay on the front.
  const int face = s->duplexKind != 0 && pdev->jobState.sheetFaces % 2 == 1 ? 1 : 0;
  return LogicalPageTransform(out, &pdev->layout, cell, face);
}

namespace {

// A copy of the layout whose logical page is the whole output medium.
LayoutRecord SheetLayout(const LayoutRecord& layout) {
  LayoutRecord copy = layout;
  LogicalPage& p = copy.page;
  const OutputMedia& m = layout.media;
  p.paperCode = m.paperCode;
  p.paperWidth = m.width;
  p.paperHeight = m.height;
  p.printableWidth = m.printableWidth;
  p.printableHeight = m.printableHeight;
  p.xOffset = m.xOffset;
  p.yOffset = m.yOffset;
  LayoutSettings* s = GetLayoutSettings(&copy);
  // Only the page is turned back to portrait. The medium stays as it is with mediaTurned set,
  // since CellGeometryFromLayout turns it itself.
  if (s->mediaTurned) {
    std::swap(p.paperWidth, p.paperHeight);
    std::swap(p.printableWidth, p.printableHeight);
    std::swap(p.xOffset, p.yOffset);
  }
  // Margins equal to the offsets keep the margin step from moving the page sideways, and also up
  // or down if the strips above and below the printable area are equal.
  p.left = p.right = p.xOffset;
  p.top = p.bottom = p.yOffset;
  s->pageLandscape = 0;
  s->nupLandscape = 0;
  s->rotationKind = 0;
  s->scalingOn = 0;
  s->scale = 100;
  s->nupCount = 1;
  s->columns = s->rows = 1;
  s->nupOrder = 0;
  s->gridTurned = s->cellsTurned = 0;
  s->shiftKind = 0;
  // The duplex kind is kept, so a back face still mirrors 0 to 1 or 3. The page fills its cell,
  // which leaves no free space to move in.
  s->alignment = 0;
  s->imageOffsetKind = 0;
  return copy;
}

}  // namespace

// Places something drawn for the whole sheet, without N-up, scaling, shifts or rotation, by
// running the ordinary path on one cell as large as the sheet.
int SheetTransform(PageTransform* out, const LayoutRecord* layout, int face) {
  if (!out || !layout) return -1;
  const LayoutRecord sheet = SheetLayout(*layout);
  return LogicalPageTransform(out, &sheet, 0, face);
}

// Gives the whole cell in sheet dots from the top left, not the part that the page covers. The
// matrix is computed along the way and dropped.
int CellRectangle(const LayoutRecord* layout, int cell, int face, RECTL* rect) {
  if (!layout || !rect || cell < 0 || cell >= 32 || (face != 0 && face != 1)) return -1;
  CellGeometry g;
  if (CellGeometryFromLayout(layout, &g) != 0) return -1;
  PageTransform M;
  CellRect r{};
  if (LayoutComputeCellTransform(&M, &g, cell + 1, face + 1, &r) != 0) return -1;
  // The cast cuts off fractions towards zero.
  rect->left = static_cast<LONG>(r.left);
  rect->top = static_cast<LONG>(r.top);
  rect->right = static_cast<LONG>(r.right);
  rect->bottom = static_cast<LONG>(r.bottom);
  return 0;
}

WORD LayoutCellsPerSheet(const LayoutRecord* layout, const JobOptions* options) {
  if (!layout || !options || options->poster || options->booklet) return 1;
  const LayoutSettings* s = GetLayoutSettings(layout);
  return s->read && s->nupCount > 1 ? s->nupCount : 1;
}

// ---- Booklets ---------------------------------------------------------------------------

int BookletFaceCount(int first, int last, bool cover) {
  // Page numbers count from 0. A cover saves one face: six pages (last = 5) give 11 / 4 = 2 sheets
  // and 3 faces. Without a cover, five pages (last = 4) give 8 / 4 = 2 sheets and 4 faces.
  if (cover && first == 0) return ((last + 6) / 4) * 2 - 1;
  return ((last - first + 4) / 4) * 2;
}

// Finds the page on one half of face i, or -100 for a blank half. Forward order starts at the
// innermost face: with 8 pages, face 0 holds pages 3 and 4 and face 3 holds 0 and 7. Reverse order
// starts at the outermost.
int BookletPageAt(int first, int last, int i, int binding, int half, bool reverse, bool cover) {
  const int n = BookletFaceCount(first, last, cover);
  int j = i;
  // One side of the cover sheet isn't printed. Faces beyond that gap count one further, so that
  // fronts and backs still alternate in the test below; in forward order that is just the last
  // face.
  if (cover && first == 0 && ((!reverse && i == n - 1) || (reverse && i > 0))) j = i + 1;
  // Decides which half takes the lower page number. It changes with each face, with the binding
  // and with the half: for face 0, forward, binding 1 and 8 pages, half 0 gets page 3 and half 1
  // page 4.
  const bool x = ((j % 2) == 1) ^ (binding == 1) ^ (half == 1);
  int page = 0;
  if (!reverse)
    page = x ? first + n - i - 1 : first + n + i;
  else
    page = x ? first + 2 * n - i - 1 : first + i;
  return page > last ? -100 : page;
}

// Answers 1 for full and 2 for not full. With sheets = 0 there is no limit. A sheet holds four
// pages, and a printed cover takes two away from the first booklet.
int BookletIsFull(int first, int last, int sheets, bool cover) {
  if (sheets == 0) return 2;
  if (cover && first == 0) return last + 1 >= 4 * sheets - 2 ? 1 : 2;
  return last - first + 1 >= 4 * sheets ? 1 : 2;
}

// Splits a job into booklets of at most the given number of sheets, as even as possible. With out
// null it only returns the number of booklets, so a caller can size the array first. For 41 pages
// and 4 sheets, d = 11 and m = 3; the booklets get 4, 4 and 3 sheets, pages 0-15, 16-31 and 32-40.
int BookletSplit(int pages, bool reverse, int sheets, BookletRange* out) {
  if (pages <= 0 || sheets <= 0) return 0;
  const int d = (pages + 3) / 4;
  const int m = (d + sheets - 1) / sheets;
  if (!out) return m;
  int page = 0;
  for (int j = 0; j < m; ++j) {
    const int count = d / m + (j < d % m ? 1 : 0);
    BookletRange range{page, std::min(page + 4 * count - 1, pages - 1)};
    if (j == m - 1) range.last = pages - 1;
    // In reverse the last booklet comes first in the array, while the page ranges themselves stay
    // ascending.
    out[reverse ? m - 1 - j : j] = range;
    page += 4 * count;
  }
  return m;
}

// Places one page on one half of a booklet face. The sheet is treated as a single cell whose
// printable area is cut down to the half, so the usual cell code does the fitting and aligning.
int BookletPageTransform(PageTransform* out, const LayoutRecord* layout, int half, int pageNumber) {
  if (!out || !layout || (half != 0 && half != 1) || pageNumber < 0) return -1;
  LayoutRecord copy = *layout;
  LayoutSettings* s = GetLayoutSettings(&copy);
  // A booklet face is a sheet turned for two pages: the grid of two pages
  // per sheet, one cell of it per half.
  s->nupCount = 1;
  s->columns = s->rows = 1;
  s->gridTurned = 1;
  s->cellsTurned = s->nupLandscape ^ 1;
  s->nupOrder = 0;
  s->scalingOn = 0;
  s->scale = 100;
  s->shiftKind = 0;
  // Mirroring goes by the page number below; a duplex kind left in place could mirror the
  // alignment a second time.
  s->duplexKind = 0;
  LONG a = s->alignment < 0 || s->alignment > 4 ? 4 : s->alignment;
  // Facing pages mirror their alignment across the fold. The fold crosses the sheet's length:
  // landscape pages exchange top and bottom there, portrait pages, lying on their side, left and
  // right.
  if (pageNumber % 2 == 1 && a != 4) {
    static const LONG landscape[4] = {3, 2, 1, 0};
    static const LONG portrait[4] = {1, 0, 3, 2};
    a = s->nupLandscape ? landscape[a] : portrait[a];
  }
  s->alignment = a;
  CellGeometry g;
  if (CellGeometryFromLayout(&copy, &g) != 0) return -1;
  // The half: on a turned sheet the lower half of the portrait sheet is
  // the reader's left; landscape pages read from the upper half down.
  const float mid = (g.sheetLength) / 2;
  const bool lower = g.cellsTurned ? half == 0 : half == 1;
  // Each half gives up the gutter on its own side, so the gap at the fold is twice the setting.
  const float gutter = s->gutterOn ? TenthsMmToDots(s->gutter, s->resolutionY ? s->resolutionY : 600) : 0;
  if (lower) {
    const float over = g.Y1 - (mid - gutter);
    if (over > 0) {
      g.Y1 -= over;
      // Without shrinking the half moves away from the fold and keeps its size, but only if it
      // stays on the sheet. With Y0 = 100, Y1 = 6900 and the fold at 3500, over is 3400, so Y0
      // stays and the half just gets shorter.
      if (!s->gutterShrink && g.Y0 - over >= 0) g.Y0 -= over;
    }
  } else {
    const float over = (mid + gutter) - g.Y0;
    if (over > 0) {
      g.Y0 += over;
      if (!s->gutterShrink && g.Y1 + over <= g.sheetLength) g.Y1 += over;
    }
  }
  PageTransform M;
  if (LayoutComputeCellTransform(&M, &g, 1, 1, nullptr) != 0) return -1;
  // The other binding side turns the whole finished sheet by half, which also exchanges the places
  // of the two halves.
  if (s->binding == 2) {
    const PageTransform turn = Make(-1, 0, 0, -1, g.sheetWidth, g.sheetLength);
    MatrixConcat(&M, &turn);
  }
  return WrapCellTransform(out, g, M);
}

// ---- Posters ----------------------------------------------------------------------------

int PosterSetup(const LayoutRecord* layout, PosterTiles* poster) {
  if (!layout || !poster) return -1;
  const LayoutSettings* settings = GetLayoutSettings(layout);
  const LONG columns = settings->posterColumns, rows = settings->posterRows;
  // One by one passes, as that is what LayoutReadSettings stores for jobs that aren't posters.
  if (columns < 1 || rows < 1 || columns > 4 || rows > 4) return -1;
  LayoutRecord copy = *layout;
  LayoutSettings* s = GetLayoutSettings(&copy);
  // The virtual sheet: the printable areas of all tiles side by side, with
  // the real sheet's offsets around them.
  OutputMedia& m = copy.media;
  const bool turned = s->mediaTurned != 0;
  WORD pw = turned ? m.printableHeight : m.printableWidth, ph = turned ? m.printableWidth : m.printableHeight;
  WORD xo = turned ? m.yOffset : m.xOffset, yo = turned ? m.xOffset : m.yOffset;
  const DWORD width = columns * pw + 2u * xo, height = rows * ph + 2u * yo;
  // The medium's fields hold 16 bits, so the sums are made in 32 bits and checked before the
  // casts. Four columns of 2000 with offsets of 50 give 8100.
  if (width > 0xFFFF || height > 0xFFFF) return -1;
  m.width = static_cast<WORD>(width);
  m.height = static_cast<WORD>(height);
  m.printableWidth = static_cast<WORD>(columns * pw);
  m.printableHeight = static_cast<WORD>(rows * ph);
  m.xOffset = xo;
  m.yOffset = yo;
  // The sizes were already turned to portrait above; with the flag left on, CellGeometryFromLayout
  // would exchange them again.
  s->mediaTurned = 0;
  s->nupCount = 1;
  s->columns = s->rows = 1;
  s->gridTurned = 0;
  s->cellsTurned = s->nupLandscape;
  s->alignment = 0;
  *poster = {};
  if (LogicalPageTransform(&poster->page, &copy, 0, 0) != 0) return -1;
  const WORD rx = s->resolutionX ? s->resolutionX : 600, ry = s->resolutionY ? s->resolutionY : 600;
  // Tiles step by the printable size, so neighbours meet without overlapping.
  poster->tileWidth = TenthsMmToDots(pw, rx);
  poster->tileHeight = TenthsMmToDots(ph, ry);
  poster->columns = columns;
  poster->rows = rows;
  // The tile order follows the page on the virtual sheet: a page turned a
  // quarter is walked column by column from the last row.
  const PageTransform& t = poster->page;
  const bool straight = t.m11 != 0 && t.m22 != 0 && t.m12 == 0 && t.m21 == 0;
  const bool quarter = t.m11 == 0 && t.m22 == 0 && t.m12 != 0 && t.m21 != 0;
  if (!straight && !quarter) return -1;
  // Opposite signs mean a true quarter turn. Equal signs would be a mirrored page, which keeps the
  // order by rows.
  if (quarter && (t.m12 > 0) != (t.m21 > 0)) {
    poster->byColumns = 1;
    poster->rowsFromLast = 1;
  }
  return 0;
}

// Moves the virtual sheet so that the wanted tile lies on the real one. Tiles count from 0 in
// reading order of the page: with 2 columns and 3 rows walked by columns from the last row, tile 0
// is column 0, row 2, and tile 4 is column 1, row 1.
int PosterTileTransform(const PosterTiles* poster, int tile, PageTransform* out) {
  if (!poster || !out || poster->columns < 1 || poster->rows < 1 || tile < 0 ||
      tile >= poster->columns * poster->rows)
    return -1;
  int c = 0, r = 0;
  if (poster->byColumns) {
    c = tile / poster->rows;
    r = tile % poster->rows;
  } else {
    c = tile % poster->columns;
    r = tile / poster->columns;
  }
  const int column = c;
  const int row = poster->rowsFromLast ? poster->rows - 1 - r : r;
  *out = poster->page;
  out->dx -= column * poster->tileWidth;
  out->dy -= row * poster->tileHeight;
  return 0;
}

// ---- Overlays ---------------------------------------------------------------------------

int IsSheetTurned(Pdev* pdev) {
  if (!pdev) return 1;
  const LayoutSettings* s = GetLayoutSettings(&pdev->layout);
  // Two portrait pages side by side need the sheet on its side, two landscape pages don't. The
  // turned N-up grids below follow the same rule.
  if (pdev->jobOptions.booklet) return s->nupLandscape == 0 ? 1 : 0;
  switch (s->nupCount) {
    case 2: case 6: case 8: case 32: return s->nupLandscape == 0 ? 1 : 0;
    // A single page goes by its own orientation, not by the N-up setting.
    case 0: case 1: return s->pageLandscape ? 1 : 0;
    default: return s->nupLandscape ? 1 : 0;
  }
}

int OverlayTransform(Pdev* pdev, LONG offsetX, LONG offsetY, PageTransform* out) {
  if (!pdev || !out) return -1;
  const int t = IsSheetTurned(pdev);
  LayoutRecord copy = pdev->layout;
  LayoutSettings* s = GetLayoutSettings(&copy);
  const WORD rx = s->resolutionX ? s->resolutionX : 600, ry = s->resolutionY ? s->resolutionY : 600;
  // The sheet, as it lies, is the overlay's page.
  LogicalPage& p = copy.page;
  OutputMedia m = copy.media;
  // Here the medium itself is turned back to portrait, so the flag has to be cleared with it.
  if (s->mediaTurned) {
    std::swap(m.width, m.height);
    std::swap(m.printableWidth, m.printableHeight);
    std::swap(m.xOffset, m.yOffset);
    s->mediaTurned = 0;
  }
  p.paperCode = m.paperCode;
  p.paperWidth = m.width;
  p.paperHeight = m.height;
  p.printableWidth = m.printableWidth;
  p.printableHeight = m.printableHeight;
  p.xOffset = m.xOffset;
  p.yOffset = m.yOffset;
  p.left = p.right = m.xOffset;
  p.top = p.bottom = m.yOffset;
  copy.media = m;
  // The offset in whole tenths of a millimetre, as the sheet's offsets
  // hold it; moving the sheet's printable area by it moves the overlay on
  // the sheet (down for a positive y, across the turned sheet when turned).
  // In 64 bits: the offset comes from an application's escape, any LONG.
  const float x = TenthsMmToDots(static_cast<float>(static_cast<LONGLONG>(offsetX) * 254 / rx), rx);
  const float y = TenthsMmToDots(static_cast<float>(static_cast<LONGLONG>(offsetY) * 254 / ry), ry);
  // On a turned sheet the reader's right is up the sheet, where device y gets smaller, hence the
  // minus sign.
  const float moveX = t == 0 ? x : y, moveY = t == 0 ? y : -x;
  // Page, cell and N-up orientation all take the same value, so the overlay is turned once, by the
  // cell placement.
  s->pageLandscape = t;
  s->rotationKind = 0;
  s->scalingOn = 0;
  s->scale = 100;
  s->nupCount = 1;
  s->columns = s->rows = 1;
  s->nupOrder = 0;
  s->gridTurned = 0;
  s->nupLandscape = t;
  s->cellsTurned = t;
  s->shiftKind = 0;
  s->imageOffsetKind = 0;
  const int face = s->duplexKind != 0 && pdev->jobState.sheetFaces % 2 == 1 ? 1 : 0;
  if (LogicalPageTransform(out, &copy, 0, face) != 0) return -1;
  // The move is added to the finished matrix, in sheet dots, so no scaling touches it. It must
  // come before the half turns below, which carry it along with the sheet.
  out->dx += moveX;
  out->dy += moveY;
  CellGeometry g;
  if (CellGeometryFromLayout(&copy, &g) != 0) return -1;
  // The copy's rotation and count were overwritten above, so the tests read the job's own
  // settings.
  const LayoutSettings* job = GetLayoutSettings(&pdev->layout);
  const PageTransform turn = Make(-1, 0, 0, -1, g.sheetWidth, g.sheetLength);
  const bool booklet = pdev->jobOptions.booklet != 0;
  if ((booklet && t == 0) || (!booklet && job->nupCount <= 1 && IsRotatedFace(job->rotationKind, t)))
    MatrixConcat(out, &turn);
  // A booklet of landscape pages with binding 2 is turned twice, which cancels out.
  if (booklet && job->binding == 2) MatrixConcat(out, &turn);
  return 0;
}

// ---- Image rotation of a page ---------------------------------------------------------

int RotationFromNupLayout(WORD order, WORD paperCode) {
  // 1 and 2 name the two orientations that NeedsPageRotation compares; 0 means that the order
  // doesn't decide. For 0x0606 the paper code settles it.
  switch (order) {
    case 0x0101:
    case 0x0202: return 1;
    case 0x0303:
    case 0x0404: return 2;
    case 0x0606:
      if (paperCode == 9 || paperCode == 13) return 2;
      if (paperCode == 8 || paperCode == 12) return 1;
      return 0;
    default: return 0;
  }
}

// Compares the orientation the page should have with the one it gets on its sheet, and returns 1
// if they differ. The first order has priority, then the second, then the model's rule for the
// paper source; without an answer from them the page isn't rotated.
int NeedsPageRotation(Pdev* pdev, const PageMediaRecord* record) {
  if (!pdev || !record) return 0;
  int wanted = RotationFromNupLayout(record->nupOrders[0], record->paperCode);
  if (wanted == 0) wanted = RotationFromNupLayout(record->nupOrders[1], record->paperCode);
  if (wanted == 0) {
    // The model's rule for the paper in this source.
    switch (MediaRotationRule(pdev, record->mediaSource, record->paperCode)) {
      case 1: wanted = 1; break;
      case 2: wanted = 2; break;
      case 3: wanted = record->mediaSource == 4 ? (record->value438 == 1 ? 2 : 1) : 2; break;
      default: return 0;
    }
  }
  // The orientation the page has on its sheet.
  const bool across = record->nupCount == 2 || record->nupCount == 8;
  const int has = across ? (record->landscape ? 1 : 2) : (record->landscape ? 2 : 1);
  return wanted != has ? 1 : 0;
}
