// Draws the bitmaps of the document preview at build time: one picture per
// distinct art of preview-tables.cpp, written as PPM files beside a
// resource script that names them by id.
//
//   make-preview-pictures <output directory>
//
// Every picture is drawn from a few shapes in a small set of colours;
// magenta is the colour key (the background shows through there).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "preview-tables.h"

namespace {

struct Rgb {
  unsigned char r, g, b;
};
constexpr Rgb kKey{255, 0, 255};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kPaper{248, 248, 248};
constexpr Rgb kLight{220, 220, 220};
constexpr Rgb kMid{176, 176, 176};  // not the grey of the background pattern
constexpr Rgb kDark{96, 96, 96};
constexpr Rgb kBlue{30, 70, 200};
constexpr Rgb kNavy{20, 30, 120};
constexpr Rgb kOrange{235, 130, 0};
constexpr Rgb kRed{210, 40, 40};
constexpr Rgb kColours[] = {{210, 40, 40}, {40, 150, 60}, {30, 90, 220}, {0, 170, 210}, {230, 190, 0}};

struct Canvas {
  int w, h;
  std::vector<Rgb> pixels;
  Canvas(int width, int height) : w(width), h(height), pixels(static_cast<size_t>(width * height), kKey) {}
  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h) pixels[static_cast<size_t>(y * w + x)] = c;
  }
  void Fill(int x, int y, int rw, int rh, Rgb c) {
    for (int j = y; j < y + rh; ++j)
      for (int i = x; i < x + rw; ++i) Set(i, j, c);
  }
  void Frame(int x, int y, int rw, int rh, Rgb c) {
    for (int i = x; i < x + rw; ++i) Set(i, y, c), Set(i, y + rh - 1, c);
    for (int j = y; j < y + rh; ++j) Set(x, j, c), Set(x + rw - 1, j, c);
  }
  void DashH(int x0, int x1, int y, Rgb c) {
    for (int i = x0; i < x1; ++i)
      if ((i / 2) % 2 == 0) Set(i, y, c);
  }
  void DashV(int x, int y0, int y1, Rgb c) {
    for (int j = y0; j < y1; ++j)
      if ((j / 2) % 2 == 0) Set(x, j, c);
  }
};

// A 3 x 5 font of the digits and a few letters.
const char* Glyph(char c) {
  switch (c) {
    case '0': return "111101101101111";
    case '1': return "010110010010111";
    case '2': return "111001111100111";
    case '3': return "111001111001111";
    case '4': return "101101111001001";
    case '5': return "111100111001111";
    case '6': return "111100111101111";
    case '7': return "111001010010010";
    case '8': return "111101111101111";
    case '9': return "111101111001111";
    case 'A': return "010101111101101";
    case 'S': return "111100111001111";
    default: return "000000000000000";
  }
}

int TextWidth(const std::string& text, int scale) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * 4 * scale - scale;
}

// Text with its top left at (x, y); turned half round within its own box.
void Text(Canvas& c, int x, int y, const std::string& text, int scale, Rgb colour, bool turned = false) {
  const int tw = TextWidth(text, scale), th = 5 * scale;
  for (size_t n = 0; n < text.size(); ++n) {
    const char* g = Glyph(text[n]);
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col) {
        if (g[row * 3 + col] != '1') continue;
        int px = static_cast<int>(n) * 4 * scale + col * scale, py = row * scale;
        for (int a = 0; a < scale; ++a)
          for (int b = 0; b < scale; ++b) {
            int qx = px + a, qy = py + b;
            if (turned) qx = tw - 1 - qx, qy = th - 1 - qy;
            c.Set(x + qx, y + qy, colour);
          }
      }
  }
}

void CentredText(Canvas& c, int x, int y, int w, int h, const std::string& text, int maxScale, Rgb colour,
                 bool turned) {
  for (int scale = maxScale; scale >= 1; --scale) {
    const int tw = TextWidth(text, scale), th = 5 * scale;
    if (tw <= w && th <= h) {
      Text(c, x + (w - tw) / 2, y + (h - th) / 2, text, scale, colour, turned);
      return;
    }
  }
}

struct Cell {
  int x, y, w, h;
};

// The cells of the pages on a sheet of w x h (inset pages: the whole picture).
std::vector<Cell> Cells(int w, int h, bool sideways, int pages, bool inset) {
  if (inset) return {Cell{0, 0, w, h}};
  int columns = 1, rows = 1;
  PreviewPageGrid(sideways, pages, &columns, &rows);
  const int margin = pages == 1 ? 9 : 4, gap = 2;
  const int cw = (w - 2 * margin - (columns - 1) * gap) / columns;
  const int ch = (h - 2 * margin - (rows - 1) * gap) / rows;
  std::vector<Cell> cells;
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < columns; ++col)
      cells.push_back(Cell{margin + col * (cw + gap), margin + r * (ch + gap), cw, ch});
  return cells;
}

// The picture block of a page: a band across its top (its bottom when turned).
Cell Block(const Cell& cell, bool turned) {
  const int bh = cell.h / 3 > 0 ? cell.h / 3 : 1;
  const int y = turned ? cell.y + cell.h - 2 - bh : cell.y + 2;
  return Cell{cell.x + 2, y, cell.w - 4 > 0 ? cell.w - 4 : 1, bh};
}

void Pages(Canvas& c, const PreviewArt& a, bool colour, bool numbered) {
  const bool sideways = a.a, turned = a.d, inset = a.e;
  const int pages = a.b;
  const auto cells = Cells(c.w, c.h, sideways, pages, inset);
  int columns = 1, rows = 1;
  PreviewPageGrid(sideways, pages, &columns, &rows);
  for (int n = 0; n < pages; ++n) {
    const int index = inset ? 0 : PreviewPageCell(n, pages, columns, rows, a.c, turned);
    const Cell& cell = cells[static_cast<size_t>(index)];
    const Cell block = Block(cell, turned);
    if (colour) {
      c.Fill(block.x, block.y, block.w, block.h, kColours[n % 5]);
      continue;
    }
    c.Fill(cell.x, cell.y, cell.w, cell.h, kPaper);
    c.Frame(cell.x, cell.y, cell.w, cell.h, kDark);
    c.Fill(block.x, block.y, block.w, block.h, kMid);
    if (numbered) {
      const int ty = turned ? cell.y + 1 : block.y + block.h;
      CentredText(c, cell.x + 1, ty, cell.w - 2, cell.h - block.h - 3, std::to_string(n + 1), 4, kBlack, turned);
    }
  }
}

void OrderMarks(Canvas& c, const PreviewArt& a) {
  const auto cells = Cells(c.w, c.h, a.a, a.b, false);
  int columns = 1, rows = 1;
  PreviewPageGrid(a.a, a.b, &columns, &rows);
  for (int n = 0; n < 2; ++n) {
    const Cell& cell = cells[static_cast<size_t>(PreviewPageCell(n, a.b, columns, rows, a.c, a.d))];
    c.Fill(cell.x + 1, cell.y + 1, cell.w - 2, cell.h - 2, kPaper);
    CentredText(c, cell.x, cell.y, cell.w, cell.h, std::to_string(n + 1), 2, kBlack, a.d);
  }
}

// The pages of the back face: their numbers in the corners of the cells
// they lie behind (mirrored about the edge the sheet turns over).
void BackPages(Canvas& c, const PreviewArt& a, bool colour) {
  const bool sideways = a.a, turned = a.d, shortEdge = a.f;
  const int pages = a.b;
  const auto cells = Cells(c.w, c.h, sideways, pages, false);
  int columns = 1, rows = 1;
  PreviewPageGrid(sideways, pages, &columns, &rows);
  // Turning over the long edge mirrors the columns of an upright sheet.
  const bool mirrorColumns = sideways ? shortEdge : !shortEdge;
  for (int n = 0; n < pages; ++n) {
    int cell = PreviewPageCell(n, pages, columns, rows, 0, turned);
    int col = cell % columns, row = cell / columns;
    if (mirrorColumns) col = columns - 1 - col;
    else row = rows - 1 - row;
    const Cell& k = cells[static_cast<size_t>(row * columns + col)];
    const std::string number = std::to_string(pages + n + 1);
    const int bw = TextWidth(number, 1) + 2, bh = 7;
    if (pages >= 32 || bw > k.w - 1) {
      if (colour) c.Fill(k.x + k.w - 3, k.y + k.h - 3, 2, 2, kColours[n % 5]);
      else c.Fill(k.x + k.w - 3, k.y + k.h - 3, 2, 2, kBlue);
      continue;
    }
    const int bx = k.x + k.w - bw - 1, by = k.y + k.h - bh - 1;
    if (colour) {
      c.Fill(bx - 3, by + 2, 2, 3, kColours[n % 5]);
      continue;
    }
    c.Fill(bx, by, bw, bh, kWhite);
    c.Frame(bx, by, bw, bh, kBlue);
    Text(c, bx + 1, by + 1, number, 1, kBlue);
  }
}

void BackSheet(Canvas& c, const PreviewArt& a) {
  const int w = c.w - 4, h = c.h - 4;
  c.Fill(4, 4, w, h, kMid);
  c.Fill(0, 0, w, h, kKey);
  // The binding edge: the long edge (left of an upright sheet, top of a
  // sideways one) or the short edge; flipped to the opposite side.
  const bool sideways = a.a, shortEdge = a.f, flipped = a.g;
  const bool vertical = sideways ? shortEdge : !shortEdge;
  if (vertical) c.Fill(flipped ? w - 4 : 1, 1, 3, h - 2, kNavy);
  else c.Fill(1, flipped ? h - 4 : 1, w - 2, 3, kNavy);
}

void Staple(Canvas& c, int x, int y, bool vertical) {
  if (vertical) c.Fill(x - 1, y - 3, 2, 7, kBlack);
  else c.Fill(x - 3, y - 1, 7, 2, kBlack);
}
void CornerStaple(Canvas& c, int x, int y, int dx, int dy) {
  for (int i = 0; i < 6; ++i) {
    c.Set(x + i * dx, y + (5 - i) * dy, kBlack);
    c.Set(x + i * dx + 1, y + (5 - i) * dy, kBlack);
  }
}

void Staples(Canvas& c, const PreviewArt& a) {
  const int w = c.w, h = c.h;
  switch (a.b) {
    case 0: CornerStaple(c, 3, 3, 1, 1); break;                           // top left
    case 1: Staple(c, 4, h / 3, true); Staple(c, 4, 2 * h / 3, true); break;  // two on the left
    case 2: Staple(c, w / 3, 4, false); Staple(c, 2 * w / 3, 4, false); break;  // two on the top
    case 3: CornerStaple(c, w - 4, 3, -1, 1); break;                      // top right
    case 4: Staple(c, w - 5, h / 3, true); Staple(c, w - 5, 2 * h / 3, true); break;
    case 5: CornerStaple(c, w - 4, h - 9, -1, 1); break;                  // bottom right
    case 6: Staple(c, w / 3, h - 5, false); Staple(c, 2 * w / 3, h - 5, false); break;
    case 7: CornerStaple(c, 3, h - 9, 1, 1); break;                       // bottom left
    default: Staple(c, w / 2, h / 3, true); Staple(c, w / 2, 2 * h / 3, true); break;  // saddle
  }
}

void Hole(Canvas& c, int x, int y) {
  c.Fill(x - 1, y - 2, 3, 5, kDark);
  c.Fill(x - 2, y - 1, 5, 3, kDark);
}

void Punch(Canvas& c, const PreviewArt& a) {
  const int holes = a.c + 2;
  const bool alongHeight = a.b == 0 || a.b == 2;
  const int length = alongHeight ? c.h : c.w;
  for (int i = 0; i < holes; ++i) {
    const int at = length / 2 + (2 * i - (holes - 1)) * (length / 10);
    switch (a.b) {
      case 0: Hole(c, 5, at); break;
      case 1: Hole(c, at, 5); break;
      case 2: Hole(c, c.w - 6, at); break;
      default: Hole(c, at, c.h - 6); break;
    }
  }
}

void Booklet(Canvas& c, const PreviewArt& a) {
  const bool pagesSideways = a.a, right = a.c, turned = a.d;
  const int w = c.w, h = c.h;
  // Upright pages lie side by side (a vertical fold), sideways ones one
  // above the other.
  const bool foldVertical = !pagesSideways;
  Cell halves[2];
  if (foldVertical) {
    halves[0] = Cell{4, 4, w / 2 - 6, h - 8};
    halves[1] = Cell{w / 2 + 2, 4, w / 2 - 6, h - 8};
  } else {
    halves[0] = Cell{4, 4, w - 8, h / 2 - 6};
    halves[1] = Cell{4, h / 2 + 2, w - 8, h / 2 - 6};
  }
  // The cover (page 1) is the half away from the binding; the last page
  // (4) lies beside it.
  const int cover = right ? 0 : 1;
  switch (a.b) {
    case 0:  // a cover sheet
      c.Frame(0, 0, w, h, kOrange);
      c.Frame(1, 1, w - 2, h - 2, kOrange);
      break;
    case 1:  // the cover printed
      for (int i = 0; i < 8; ++i) c.Fill(w - 10 + i, 2, 8 - i, 1, kOrange), c.Fill(w - 10 + i, 2 + i, 1, 1, kOrange);
      break;
    case 2:
      c.Fill(0, 0, w, h, kWhite);
      c.Frame(0, 0, w, h, kBlack);
      if (foldVertical) c.DashV(w / 2, 1, h - 1, kDark);
      else c.DashH(1, w - 1, h / 2, kDark);
      break;
    case 3:
    case 4:
      for (int i = 0; i < 2; ++i) {
        const Cell& k = halves[i];
        const Cell block = Block(k, turned);
        if (a.b == 4) {
          c.Fill(block.x, block.y, block.w, block.h, kColours[i == cover ? 0 : 2]);
          continue;
        }
        c.Fill(k.x, k.y, k.w, k.h, kPaper);
        c.Frame(k.x, k.y, k.w, k.h, kDark);
        c.Fill(block.x, block.y, block.w, block.h, kMid);
        const int ty = turned ? k.y + 1 : block.y + block.h;
        CentredText(c, k.x + 1, ty, k.w - 2, k.h - block.h - 3, i == cover ? "1" : "4", 4, kBlack, turned);
      }
      break;
    default:  // staples on the fold
      if (foldVertical) Staple(c, w / 2, h / 3, true), Staple(c, w / 2, 2 * h / 3, true);
      else Staple(c, w / 3, h / 2, false), Staple(c, 2 * w / 3, h / 2, false);
      break;
  }
}

void Tiles(Canvas& c, const PreviewArt& a) {
  const int g = a.b, w = c.w, h = c.h;
  const bool turned = a.d;
  c.Fill(0, 0, w, h, kWhite);
  c.Frame(0, 0, w, h, kBlack);
  const Cell page{3, 3, w - 6, h - 6};
  const Cell block = Block(page, turned);
  c.Fill(block.x, block.y, block.w, block.h, a.c ? kColours[2] : kMid);
  const int ty = turned ? page.y + 1 : block.y + block.h;
  CentredText(c, page.x, ty, page.w, page.h - block.h - 3, "1", 8, kDark, turned);
  for (int i = 1; i < g; ++i) {
    c.DashV(i * w / g, 1, h - 1, kBlack);
    c.DashH(1, w - 1, i * h / g, kBlack);
  }
}

void TileMarks(Canvas& c, const PreviewArt& a) {
  const int g = a.b;
  for (int i = 1; i < g; ++i)
    for (int j = 1; j < g; ++j) {
      const int x = i * c.w / g, y = j * c.h / g;
      c.Fill(x - 3, y, 7, 1, kRed);
      c.Fill(x, y - 3, 1, 7, kRed);
    }
}

void IconBase(Canvas& c) {
  c.Fill(1, 1, 30, 30, kWhite);
  c.Frame(1, 1, 30, 30, kDark);
}

void Icon(Canvas& c, const PreviewArt& a) {
  IconBase(c);
  switch (a.kind) {
    case ART_ICON_ORIENTATION: {
      const int pw = a.a ? 22 : 16, ph = a.a ? 16 : 22;
      const int x = (32 - pw) / 2, y = (32 - ph) / 2;
      c.Fill(x, y, pw, ph, kPaper);
      c.Frame(x, y, pw, ph, kBlack);
      CentredText(c, x, y, pw, ph, "A", 2, kBlack, a.b != 0);
      if (a.b) Text(c, 25, 24, std::to_string(a.b), 1, kBlue);
      break;
    }
    case ART_ICON_COLLATE:
      Text(c, 5, 5, a.a ? "123" : "111", 2, kBlack);
      Text(c, 5, 18, a.a ? "123" : "222", 2, kBlack);
      break;
    case ART_ICON_1313: {
      c.Frame(6, 9, 16, 18, kDark);
      c.Fill(10, 5, 16, 18, kPaper);
      c.Frame(10, 5, 16, 18, kBlack);
      if (a.a) c.Fill(7, 15, 15, 3, a.a == 1 ? kBlue : kColours[1]);
      for (int i = 0; i < a.b; ++i) c.Fill(12 + i * 6, 7, 4, 4, kOrange);
      if (a.c)
        for (int i = 0; i < 6; ++i) c.Fill(20 + i, 17 + i, 6 - i, 1, kBlack);
      break;
    }
    case ART_ICON_STAMP:
      if (a.a) {
        c.Frame(6, 6, 14, 14, kRed);
        c.Frame(7, 7, 12, 12, kRed);
        Text(c, 10, 9, "S", 2, kRed);
      }
      if (a.b)
        for (int i = 0; i < 3; ++i) c.Fill(8, 22 + i * 3, 18, 1, kBlue);
      if (a.c) c.Fill(24, 4, 4, 4, kBlack);
      break;
    case ART_ICON_EXTRA: {
      const int pw = a.a ? 22 : 16, ph = a.a ? 16 : 22;
      const int x = (32 - pw) / 2, y = (32 - ph) / 2;
      c.Fill(x, y, pw, ph, kPaper);
      c.Frame(x, y, pw, ph, kBlack);
      c.Fill(x + pw - 4, y + 1, 3, ph - 2, kNavy);
      break;
    }
    default:  // 448 and 449
      CentredText(c, 2, 2, 28, 22, std::to_string(a.a), 3, kBlack, false);
      if (a.b) c.Fill(8, 25, 16, 2, kBlue);
      break;
  }
}

Canvas Draw(const PreviewArt& a) {
  Canvas c(a.width, a.height);
  switch (a.kind) {
    case ART_SHEET:
      c.Fill(0, 0, c.w, c.h, kWhite);
      c.Frame(0, 0, c.w, c.h, kBlack);
      break;
    case ART_PAGES: Pages(c, a, false, true); break;
    case ART_COLOUR_PAGES: Pages(c, a, true, false); break;
    case ART_PAGE_GRID: Pages(c, a, false, false); break;
    case ART_ORDER_MARKS: OrderMarks(c, a); break;
    case ART_BACK_PAGES: BackPages(c, a, false); break;
    case ART_COLOUR_BACK: BackPages(c, a, true); break;
    case ART_BACK_SHEET: BackSheet(c, a); break;
    case ART_STAPLES: Staples(c, a); break;
    case ART_PUNCH: Punch(c, a); break;
    case ART_BOOKLET: Booklet(c, a); break;
    case ART_TILES: Tiles(c, a); break;
    case ART_TILE_MARKS: TileMarks(c, a); break;
    default: Icon(c, a); break;
  }
  return c;
}

bool WritePpm(const std::string& path, const Canvas& c) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", c.w, c.h);
  for (const Rgb& p : c.pixels) std::fwrite(&p, 1, 3, f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-preview-pictures <output directory>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string script =
      "// The pictures of the document preview, drawn by make-preview-pictures; generated, do not edit.\n"
      "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n\n";
  for (size_t n = 0; n < PreviewBitmapCount(); ++n) {
    const PreviewBitmap* b = PreviewBitmapAt(n);
    if (b->id < PREVIEW_FIRST_BITMAP || b->id > PREVIEW_LAST_BITMAP) {
      std::fprintf(stderr, "bitmap id %lu outside the preview's range\n", static_cast<unsigned long>(b->id));
      return 1;
    }
    const std::string name = "preview-" + std::to_string(b->id) + ".ppm";
    if (!WritePpm(dir + "/" + name, Draw(b->art))) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
    script += std::to_string(b->id) + " BITMAP \"" + name + "\" BPP 4\n";
  }
  FILE* f = std::fopen((dir + "/preview-pictures.krc").c_str(), "wb");
  if (!f) return 1;
  std::fwrite(script.data(), 1, script.size(), f);
  return std::fclose(f) == 0 ? 0 : 1;
}
