// The preview's rows and what their bitmaps show. The row index of every
// table is composed by the preview's index functions (orientation first,
// then the page order, rotation, duplex edge, turn); the decoding here is
// their inverse, so that each row's bitmap shows exactly the values that
// select it.
#include "preview-tables.h"

#include <cstring>
#include <vector>

namespace {

// Turns each table and row number into a drawing description and a numbered bitmap.
// DescribePreviewRow splits the row number into mixed-radix digits, lowest first, and the geometry
// helpers below turn those digits into sheet orientation, size and position. AllIds runs it over
// every row once, on first use, and gives equal descriptions one id; PreviewRow and the bitmap
// list read that cached result. Each count here is the product of the digit ranges its table
// decodes, so a count and its decoding must change together.
constexpr int kRows[PV_TABLE_COUNT] = {
    2, 4, 16, 96, 8, 4, 40, 32, 16, 160, 16, 160,  // sheet .. colour back pages n
    8, 18, 24,                                     // back sheet, marks
    4, 4, 4, 8, 8, 4,                              // booklet steps
    24, 6,                                         // tiles, tile marks
    8, 2, 18, 8, 2, 8,                             // overlays
    64, 16, 64, 64,                                // six and nine pages: pages, colour, back, colour back
};

// Six or nine pages a sheet by k.
constexpr int kPagesOf69[2] = {6, 9};

// Indexed by a row's page class digit. Six and nine are left out because they have tables of their
// own.
constexpr int kPagesOfClass[5] = {2, 4, 8, 16, 32};

// Summary icon squares: two columns of four.
void IconSlot(int j, BYTE* x, BYTE* y) {
  *x = static_cast<BYTE>(2 + (j / 4) * 34);
  *y = static_cast<BYTE>((j % 4) * 32);
}

// Packs plain ints into the byte fields. The casts are required, since braces reject narrowing
// from int, and they would silently wrap a value above 255; the largest size passed is 88.
PreviewArt Art(BYTE kind, int w, int h, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0,
               int g = 0) {
  return PreviewArt{kind,
                    static_cast<BYTE>(w),
                    static_cast<BYTE>(h),
                    static_cast<BYTE>(a),
                    static_cast<BYTE>(b),
                    static_cast<BYTE>(c),
                    static_cast<BYTE>(d),
                    static_cast<BYTE>(e),
                    static_cast<BYTE>(f),
                    static_cast<BYTE>(g)};
}

// A layer over the whole sheet of that orientation.
PreviewArt OnSheet(bool sideways, BYTE kind, BYTE* x, BYTE* y, int a, int b = 0, int c = 0, int d = 0, int e = 0,
                   int f = 0, int g = 0) {
  const PreviewRect r = PreviewSheetRect(sideways);
  *x = static_cast<BYTE>(r.x);
  *y = static_cast<BYTE>(r.y);
  return Art(kind, r.w, r.h, a, b, c, d, e, f, g);
}

// Bitmaps holds one entry per distinct art, while rows holds one entry per row, so many rows may
// name the same id.
struct Ids {
  std::vector<PreviewBitmap> bitmaps;
  std::vector<PreviewLayerEntry> rows[PV_TABLE_COUNT];
};

// Ids depend on visiting order: a new distinct art in an early table shifts the ids of later ones.
// DescribePreviewRow must not call PreviewRow or the bitmap functions, because that would re-enter
// this static while it is still being initialised.
const Ids& AllIds() {
  static const Ids ids = [] {
    Ids out;
    DWORD next = PREVIEW_FIRST_BITMAP;
    for (int t = 0; t < PV_TABLE_COUNT; ++t) {
      for (int r = 0; r < kRows[t]; ++r) {
        BYTE x = 0, y = 0;
        const PreviewArt art = DescribePreviewRow(t, r, &x, &y);
        // Both sources are the UI resource module; the sheet is source 1,
        // what is drawn on it source 2.
        PreviewLayerEntry row{0, x, y, static_cast<BYTE>(t == PV_SHEET ? 1 : 2)};
        if (art.kind != ART_NONE) {
          // A linear search for an equal art. For PV_PAGES_2, rows 0 to 3 give turned flags 0, 1,
          // 1, 0, so rows 0 and 3 share 7006 and rows 1 and 2 share 7007.
          for (const PreviewBitmap& b : out.bitmaps)
            if (b.art == art) row.bitmap = b.id;
          if (!row.bitmap) {
            // The two collate rows have the fixed ids 7714 and 7715; the running counter steps
            // over both so that no other art can take them.
            if (t == PV_COLLATE) {
              row.bitmap = 7714 + r;
            } else {
              while (next == 7714 || next == 7715) ++next;
              row.bitmap = next++;
            }
            out.bitmaps.push_back(PreviewBitmap{row.bitmap, art});
          }
        }
        // Rows without a layer are stored too, with bitmap 0, because PreviewRow indexes this list
        // by row number.
        out.rows[t].push_back(row);
      }
    }
    return out;
  }();
  return ids;
}

}  // namespace

// Decides which rows share a bitmap. A field added to PreviewArt must be compared here, or
// different pictures would merge under one id.
bool PreviewArt::operator==(const PreviewArt& o) const {
  return kind == o.kind && width == o.width && height == o.height && a == o.a && b == o.b && c == o.c &&
         d == o.d && e == o.e && f == o.f && g == o.g;
}

int PreviewTableRows(int table) { return table >= 0 && table < PV_TABLE_COUNT ? kRows[table] : 0; }

// The range check comes first, so a bad index never touches the tables. The pointer stays valid
// for the rest of the program, as the tables are not changed once built.
const PreviewLayerEntry* PreviewRow(int table, int row) {
  if (table < 0 || table >= PV_TABLE_COUNT || row < 0 || row >= kRows[table]) return nullptr;
  return &AllIds().rows[table][row];
}

size_t PreviewBitmapCount() { return AllIds().bitmaps.size(); }

const PreviewBitmap* PreviewBitmapAt(size_t n) {
  const auto& list = AllIds().bitmaps;
  return n < list.size() ? &list[n] : nullptr;
}

PreviewRect PreviewSheetRect(bool sideways) {
  return sideways ? PreviewRect{87, 27, 84, 64} : PreviewRect{95, 15, 64, 84};
}

bool PreviewSquareLayout(int pages) { return pages == 1 || pages == 4 || pages == 9 || pages == 16; }

// True when exactly both or neither of the two conditions hold: an upright document with 2 pages
// gets a sideways sheet, with 4 pages an upright one.
bool PreviewSheetSideways(int documentSideways, int pages) {
  const bool square = PreviewSquareLayout(pages);
  return documentSideways ? square : !square;
}

// An unlisted page count gives a 1 x 1 grid. Eight pages make 4 columns by 2 rows on a sideways
// sheet and 2 by 4 on an upright one.
void PreviewPageGrid(bool sheetSideways, int pages, int* columns, int* rows) {
  int a = 1, b = 1;  // long side, short side of the grid
  switch (pages) {
    case 2: a = 2; b = 1; break;
    case 4: a = 2; b = 2; break;
    case 6: a = 3; b = 2; break;
    case 8: a = 4; b = 2; break;
    case 9: a = 3; b = 3; break;
    case 16: a = 4; b = 4; break;
    case 32: a = 8; b = 4; break;
    default: break;
  }
  // The long side of the grid runs along the long side of the sheet.
  *columns = sheetSideways ? a : b;
  *rows = sheetSideways ? b : a;
}

// Needs pages to equal columns times rows and n to be below pages. With 8 pages in 4 columns and 2
// rows, n = 1 lands in cell 1 for order 3, 4 for order 4, 2 for order 5 and 7 for order 6; turned,
// order 4 gives 7 - 4 = 3.
int PreviewPageCell(int n, int pages, int columns, int rows, int order, bool turned) {
  int cell = n;
  if (pages == 2) {
    cell = order == 1 ? pages - 1 - n : n;
  } else if (pages > 2) {
    const int across = n % columns, down = n / columns;   // across first
    const int down2 = n % rows, across2 = n / rows;       // down first
    switch (order) {
      case 4: cell = down2 * columns + across2; break;
      case 5: cell = down * columns + (columns - 1 - across); break;
      case 6: cell = down2 * columns + (columns - 1 - across2); break;
      default: cell = down * columns + across; break;
    }
  }
  // A sheet turned half round shows its cells in the opposite order.
  return turned ? pages - 1 - cell : cell;
}

PreviewArt DescribePreviewRow(int table, int row, BYTE* x, BYTE* y) {
  *x = *y = 0;
  // An empty PreviewArt has kind 0, which is ART_NONE.
  if (row < 0 || row >= PreviewTableRows(table)) return PreviewArt{};
  switch (table) {
    case PV_SHEET:
      return OnSheet(row == 1, ART_SHEET, x, y, row == 1);
    case PV_PAGES_1:
    case PV_COLOUR_PAGES_1: {
      const int o = row / 2, b = row % 2;
      const PreviewRect s = PreviewSheetRect(o);
      *x = static_cast<BYTE>(s.x + 9);
      *y = static_cast<BYTE>(s.y + 9);
      // The picture covers just the page, 46 x 66 on an upright sheet. The inset flag tells the
      // drawing not to take the margin off again; the 9 pixels equal its margin for a single page,
      // so front and back pages line up.
      return Art(table == PV_PAGES_1 ? ART_PAGES : ART_COLOUR_PAGES, s.w - 18, s.h - 18, o, 1, 0, b, 1);
    }
    case PV_PAGES_2: {
      const int b = row % 2, r = row / 2 % 2, n = row / 4 % 2, o = row / 8;
      // Two half turns cancel, hence the exclusive or; the same holds wherever both flags are
      // decoded below.
      return OnSheet(PreviewSheetSideways(o, 2), ART_PAGES, x, y, PreviewSheetSideways(o, 2), 2, n, b ^ r);
    }
    case PV_PAGES_4_16: {
      // The order digit 0 to 3 becomes order 3 to 6, and k = 0, 1, 2 gives 4, 8 or 16 pages.
      const int b = row % 2, r = row / 2 % 2, order = row / 4 % 4 + 3, o = row / 16 % 2, k = row / 32;
      const int pages = 4 << k;
      const bool side = PreviewSheetSideways(o, pages);
      return OnSheet(side, ART_PAGES, x, y, side, pages, order, b ^ r);
    }
    case PV_PAGES_6_9: {
      const int b = row % 2, r = row / 2 % 2, order = row / 4 % 4 + 3, o = row / 16 % 2, k = row / 32;
      const int pages = kPagesOf69[k];
      const bool side = PreviewSheetSideways(o, pages);
      return OnSheet(side, ART_PAGES, x, y, side, pages, order, b ^ r);
    }
    case PV_COLOUR_PAGES_6_9: {
      const int b = row % 2, r = row / 2 % 2, o = row / 4 % 2, k = row / 8;
      const int pages = kPagesOf69[k];
      const bool side = PreviewSheetSideways(o, pages);
      return OnSheet(side, ART_COLOUR_PAGES, x, y, side, pages, 0, b ^ r);
    }
    case PV_BACK_PAGES_6_9:
    case PV_COLOUR_BACK_PAGES_6_9: {
      // The digit worth 4 is skipped, so rows 0 and 4 yield the same art and share a bitmap.
      const int b = row % 2, r = row / 2 % 2, o = row / 8 % 2, i = row / 16;
      const int k = i / 2, pages = kPagesOf69[i % 2];
      const bool side = PreviewSheetSideways(o, pages);
      return OnSheet(side, table == PV_BACK_PAGES_6_9 ? ART_BACK_PAGES : ART_COLOUR_BACK, x, y, side, pages, 0,
                     b ^ r, 0, k);
    }
    case PV_PAGES_32: {
      // The two lowest digits do not affect the outlines, so four consecutive rows share one grid.
      const int o = row / 4;
      const bool side = PreviewSheetSideways(o, 32);
      return OnSheet(side, ART_PAGE_GRID, x, y, side, 32);
    }
    case PV_COLOUR_PAGES_N: {
      const int b = row % 2, r = row / 2 % 2, o = row / 4 % 2, pc = row / 8;
      const int pages = kPagesOfClass[pc];
      const bool side = PreviewSheetSideways(o, pages);
      return OnSheet(side, ART_COLOUR_PAGES, x, y, side, pages, 0, b ^ r);
    }
    case PV_PAGES_32_EXTRA: {
      const int b = row % 2, r = row / 2 % 2, order = row / 4 % 4 + 3, o = row / 16;
      const bool side = PreviewSheetSideways(o, 32);
      return OnSheet(side, ART_ORDER_MARKS, x, y, side, 32, order, b ^ r);
    }
    case PV_BACK_PAGES_1:
    case PV_COLOUR_BACK_PAGES_1: {
      const int b = row % 2, f = row / 2 % 2, o = row / 4 % 2, k = row / 8;
      (void)f;  // the edge of the marks moves the binding (the back sheet), not the pages
      return OnSheet(o, table == PV_BACK_PAGES_1 ? ART_BACK_PAGES : ART_COLOUR_BACK, x, y, o, 1, 0, b, 0, k);
    }
    case PV_BACK_PAGES_N:
    case PV_COLOUR_BACK_PAGES_N: {
      // Row 100 decodes to b = 0, r = 0, f = 1, o = 0 and i = 6, hence k = 1 and 4 pages.
      const int b = row % 2, r = row / 2 % 2, f = row / 4 % 2, o = row / 8 % 2, i = row / 16;
      const int k = i / 5, pages = kPagesOfClass[i % 5];
      const bool side = PreviewSheetSideways(o, pages);
      (void)f;
      return OnSheet(side, table == PV_BACK_PAGES_N ? ART_BACK_PAGES : ART_COLOUR_BACK, x, y, side, pages, 0, b ^ r,
                     0, k);
    }
    case PV_BACK_SHEET: {
      const int f = row % 2, s = row / 2 % 2, k = row / 4;
      const PreviewRect r = PreviewSheetRect(s);
      *x = static_cast<BYTE>(r.x);
      *y = static_cast<BYTE>(r.y);
      // Four pixels larger each way than the sheet but placed at the same corner, so the shadow
      // sticks out to the right and below.
      return Art(ART_BACK_SHEET, r.w + 4, r.h + 4, s, 0, 0, 0, 0, k, f);
    }
    case PV_MARK_320:
      return OnSheet(row % 2, ART_STAPLES, x, y, row % 2, row / 2);
    case PV_MARK_341: {
      // Here orientation is the lowest digit. Row 17 is sideways with c = 8, which is edge 2 and
      // holes kind 2.
      const int c = row / 2;
      return OnSheet(row % 2, ART_PUNCH, x, y, row % 2, c / 3, c % 3);
    }
    case PV_KIND2_STEP0:
    case PV_KIND2_STEP1:
    case PV_KIND2_STEP2:
    case PV_KIND2_STEP5: {
      const int s = row % 2, o = row / 2;
      // A booklet sheet holds two pages side by side: sideways for upright pages.
      return OnSheet(!o, ART_BOOKLET, x, y, o, table - PV_KIND2_STEP0, s, 0);
    }
    case PV_KIND2_STEP3:
    case PV_KIND2_STEP4: {
      const int b = row % 2, s = row / 2 % 2, o = row / 4;
      return OnSheet(!o, ART_BOOKLET, x, y, o, table - PV_KIND2_STEP0, s, b);
    }
    case PV_TILES: {
      // Row 15 gives b = 1, t = 1, o = 0 and k = 1: a turned colour picture on an upright sheet
      // with a grid of 3.
      const int b = row % 2, t = row / 2 % 3, o = row / 6 % 2, k = row / 12;
      return OnSheet(o, ART_TILES, x, y, o, t + 2, k, b);
    }
    case PV_TILE_MARKS:
      return OnSheet(row / 3, ART_TILE_MARKS, x, y, row / 3, row % 3 + 2);
    case PV_OVERLAY_437:
      IconSlot(0, x, y);
      return Art(ART_ICON_ORIENTATION, 32, 32, row / 4, row % 4);
    case PV_COLLATE:
      IconSlot(1, x, y);
      return Art(ART_ICON_COLLATE, 32, 32, row);
    case PV_OVERLAY_1313: {
      const int bit = row % 2, c = row / 2;
      IconSlot(2, x, y);
      // With nothing to show the row has no layer, though its icon position is already set.
      if (c == 0 && !bit) return PreviewArt{};
      return Art(ART_ICON_1313, 32, 32, c / 3, c % 3, bit);
    }
    case PV_STAMP_OVERLAY: {
      // The upper digit packs two flags: row 5 has bit = 1 and d = 2, so a is 0 and b is 1.
      const int bit = row % 2, d = row / 2;
      IconSlot(3, x, y);
      if (d == 0 && !bit) return PreviewArt{};
      return Art(ART_ICON_STAMP, 32, 32, d % 2, d / 2, bit);
    }
    case PV_EXTRA_OVERLAY:
      IconSlot(4, x, y);
      return Art(ART_ICON_EXTRA, 32, 32, row);
    case PV_OVERLAY_448:
      IconSlot(5, x, y);
      return Art(ART_ICON_448, 32, 32, row / 2 + 1, row % 2);
    default:
      return PreviewArt{};
  }
}
