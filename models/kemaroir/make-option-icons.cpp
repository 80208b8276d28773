// Draws the option icons of the owner-drawn combo and list boxes at build
// time: one 24 x 24 icon per option picture (icons 2354 to 2407), written
// as .ico files beside a resource script that names them by id.
//
//   make-option-icons <output directory>
//
// Each icon shows what its option does: a sheet printed on one side or
// bound on its long or short edge, the grid of pages on a sheet, the order
// the pages take, the colour mode, the tiles of a poster, where the colours
// are worked out. Magenta is the drawing's transparent colour; the icons
// keep it out through their masks.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 24;

struct Rgb {
  unsigned char r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
constexpr Rgb kKey{255, 0, 255};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kFrame{64, 64, 64};
constexpr Rgb kLine{176, 176, 176};
constexpr Rgb kBack{150, 150, 150};    // the back face of a sheet
constexpr Rgb kBinding{20, 30, 120};   // the bound edge
constexpr Rgb kPage{200, 215, 245};    // a page on the sheet
constexpr Rgb kBand{70, 110, 200};     // the picture band of a page
constexpr Rgb kCut{210, 40, 40};       // the cut lines of a poster
constexpr Rgb kRed{220, 40, 40}, kGreen{40, 160, 60}, kBlue{30, 90, 220}, kYellow{235, 195, 0};
constexpr Rgb kGreys[4] = {{40, 40, 40}, {100, 100, 100}, {160, 160, 160}, {215, 215, 215}};

struct Canvas {
  std::vector<Rgb> pixels = std::vector<Rgb>(kSide * kSide, kKey);
  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < kSide && y < kSide) pixels[static_cast<size_t>(y * kSide + x)] = c;
  }
  void Fill(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, c);
  }
  void Frame(int x, int y, int w, int h, Rgb c) {
    for (int i = x; i < x + w; ++i) Set(i, y, c), Set(i, y + h - 1, c);
    for (int j = y; j < y + h; ++j) Set(x, j, c), Set(x + w - 1, j, c);
  }
};

// The 3 x 5 digits of the document preview.
const char* Digit(int d) {
  static const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                          "101101111001001", "111100111001111", "111100111101111", "111001010010010",
                                          "111101111101111", "111101111001111"};
  return d >= 0 && d <= 9 ? kDigits[d] : "000000000000000";
}

void DigitAt(Canvas& c, int x, int y, int d, Rgb ink) {
  const char* g = Digit(d);
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 3; ++col)
      if (g[row * 3 + col] == '1') c.Set(x + col, y + row, ink);
}

struct Rect {
  int x, y, w, h;
};

// A sheet of paper, upright (16 x 22) or sideways (22 x 16), in the middle.
Rect SheetRect(bool sideways) { return sideways ? Rect{1, 4, 22, 16} : Rect{4, 1, 16, 22}; }

Rect Sheet(Canvas& c, bool sideways) {
  const Rect r = SheetRect(sideways);
  c.Fill(r.x, r.y, r.w, r.h, kWhite);
  c.Frame(r.x, r.y, r.w, r.h, kFrame);
  return r;
}

// Pages per sheet laid out in as many columns as rows keep the sheet as
// the pages lie; the others turn it.
bool Square(int pages) { return pages == 1 || pages == 4 || pages == 9 || pages == 16; }

// Columns and rows of the pages on a sheet: the long side of the grid
// along the long side of the sheet.
void Grid(bool sheetSideways, int pages, int* columns, int* rows) {
  int a = 1, b = 1;
  switch (pages) {
    case 2: a = 2, b = 1; break;
    case 4: a = 2, b = 2; break;
    case 6: a = 3, b = 2; break;
    case 8: a = 4, b = 2; break;
    case 9: a = 3, b = 3; break;
    case 16: a = 4, b = 4; break;
    case 32: a = 8, b = 4; break;
    default: break;
  }
  *columns = sheetSideways ? a : b;
  *rows = sheetSideways ? b : a;
}

// The cells of a grid inside the sheet (frame excluded), with a gap of one
// pixel while the cells stay at least two pixels wide and high.
std::vector<Rect> Cells(const Rect& sheet, int columns, int rows) {
  const int w = sheet.w - 2, h = sheet.h - 2;
  const int gx = (w - (columns - 1)) / columns >= 2 ? 1 : 0, gy = (h - (rows - 1)) / rows >= 2 ? 1 : 0;
  std::vector<Rect> cells;
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < columns; ++col) {
      const int x0 = sheet.x + 1 + gx + col * (w - gx) / columns, x1 = sheet.x + 1 + (col + 1) * (w - gx) / columns;
      const int y0 = sheet.y + 1 + gy + r * (h - gy) / rows, y1 = sheet.y + 1 + (r + 1) * (h - gy) / rows;
      cells.push_back(Rect{x0, y0, x1 - x0, y1 - y0});
    }
  return cells;
}

// A small page: light, with its picture band across the top.
void PageIn(Canvas& c, const Rect& cell, bool alternate) {
  c.Fill(cell.x, cell.y, cell.w, cell.h, alternate && cell.w < 3 ? kBand : kPage);
  if (cell.h >= 4 && cell.w >= 3) c.Fill(cell.x, cell.y, cell.w, cell.h / 4 > 0 ? cell.h / 4 : 1, kBand);
}

// Text lines of a page printed on one side.
void TextLines(Canvas& c, const Rect& r) {
  for (int y = r.y + 3; y + 2 < r.y + r.h; y += 3) c.Fill(r.x + 3, y, r.w - 6, 1, kLine);
}

// ---- the icons -------------------------------------------------------------------------------

// Two-sided printing: off (one sheet), long edge or short edge (a second
// sheet behind, the bound edge of the front sheet marked).
Canvas Duplex(int kind, bool sideways) {
  Canvas c;
  if (kind == 1) {
    TextLines(c, Sheet(c, sideways));
    return c;
  }
  // The sheet behind shows through at the right and bottom.
  Rect front = SheetRect(sideways);
  front.w -= 3, front.h -= 3;
  c.Fill(front.x + 3, front.y + 3, front.w, front.h, kBack);
  c.Frame(front.x + 3, front.y + 3, front.w, front.h, kFrame);
  c.Fill(front.x, front.y, front.w, front.h, kWhite);
  c.Frame(front.x, front.y, front.w, front.h, kFrame);
  TextLines(c, front);
  // The long edge of an upright sheet is its left edge, of a sideways
  // sheet its top edge; the short edge the other.
  const bool shortEdge = kind == 3;
  const bool vertical = sideways ? shortEdge : !shortEdge;
  if (vertical) c.Fill(front.x, front.y, 3, front.h, kBinding);
  else c.Fill(front.x, front.y, front.w, 3, kBinding);
  return c;
}

// Pages per sheet: the grid of pages on the sheet they make.
Canvas Nup(int pages, bool documentSideways) {
  Canvas c;
  const bool sideways = documentSideways ? Square(pages) : !Square(pages);
  const Rect sheet = Sheet(c, sideways);
  int columns = 1, rows = 1;
  Grid(sideways, pages, &columns, &rows);
  const auto cells = Cells(sheet, columns, rows);
  for (size_t n = 0; n < cells.size(); ++n) PageIn(c, cells[n], (n / columns + n % columns) % 2);
  return c;
}

// Page order: two pages across (or one above the other) in either order,
// or four pages numbered in the order they take.
Canvas PageOrder(int order, bool documentSideways) {
  Canvas c;
  if (order == 1 || order == 2) {
    const bool sideways = !documentSideways;
    const Rect sheet = Sheet(c, sideways);
    int columns = 1, rows = 1;
    Grid(sideways, 2, &columns, &rows);
    const auto cells = Cells(sheet, columns, rows);
    for (int n = 0; n < 2; ++n) {
      const Rect& k = cells[static_cast<size_t>(order == 2 ? 1 - n : n)];
      c.Fill(k.x, k.y, k.w, k.h, kPage);
      DigitAt(c, k.x + (k.w - 3) / 2, k.y + (k.h - 5) / 2, n + 1, kBlack);
    }
    return c;
  }
  const Rect sheet = Sheet(c, false);
  const auto cells = Cells(sheet, 2, 2);
  for (int n = 0; n < 4; ++n) {
    const int across = n % 2, down = n / 2;    // across first
    const int down2 = n % 2, across2 = n / 2;  // down first
    int cell = 0;
    switch (order) {
      case 4: cell = down2 * 2 + across2; break;
      case 5: cell = down * 2 + (1 - across); break;
      case 6: cell = down2 * 2 + (1 - across2); break;
      default: cell = down * 2 + across; break;
    }
    const Rect& k = cells[static_cast<size_t>(cell)];
    c.Fill(k.x, k.y, k.w, k.h, kPage);
    DigitAt(c, k.x + (k.w - 3) / 2, k.y + (k.h - 5) / 2, n + 1, kBlack);
  }
  return c;
}

// Colour mode: automatic (colour and grey side by side), grey, colour.
Canvas ColourMode(int mode) {
  Canvas c;
  const Rgb colours[4] = {kRed, kGreen, kBlue, kYellow};
  for (int n = 0; n < 4; ++n) {
    const int x = 1 + (n % 2) * 11, y = 1 + (n / 2) * 11;
    Rgb fill = mode == 2 ? colours[n] : kGreys[n];
    if (mode == 0) fill = n % 2 == 0 ? colours[n] : kGreys[n];
    c.Fill(x, y, 11, 11, fill);
    c.Frame(x, y, 11, 11, kFrame);
  }
  return c;
}

// Poster: a page with its picture, cut into tiles of a grid.
Canvas Poster(int grid) {
  Canvas c;
  const Rect sheet = Sheet(c, false);
  // The picture: a sun over a hill.
  c.Fill(sheet.x + 9, sheet.y + 3, 4, 4, kYellow);
  for (int i = 0; i < sheet.w - 2; ++i) {
    const int top = sheet.y + 12 + (i < 7 ? 7 - i : (i - 7) / 2);
    c.Fill(sheet.x + 1 + i, top, 1, sheet.y + sheet.h - 1 - top, kGreen);
  }
  for (int i = 1; i < grid; ++i) {
    const int x = sheet.x + i * sheet.w / grid, y = sheet.y + i * sheet.h / grid;
    c.Fill(x, sheet.y, 1, sheet.h, kCut);
    c.Fill(sheet.x, y, sheet.w, 1, kCut);
  }
  return c;
}

// Where the colours are worked out: 0 on the computer (a screen), the
// others on the printer (a printer with the engine's number).
Canvas ColourEngine(int engine) {
  Canvas c;
  if (engine == 0) {
    c.Fill(2, 3, 20, 14, kFrame);
    c.Fill(4, 5, 16, 10, kBlue);
    c.Fill(5, 6, 5, 3, kRed), c.Fill(10, 6, 5, 3, kGreen), c.Fill(15, 6, 4, 3, kYellow);
    c.Fill(10, 17, 4, 3, kFrame);
    c.Fill(6, 20, 12, 2, kFrame);
    return c;
  }
  c.Fill(6, 2, 12, 6, kWhite);  // the paper
  c.Frame(6, 2, 12, 6, kFrame);
  c.Fill(2, 8, 20, 10, kGreys[2]);  // the printer
  c.Frame(2, 8, 20, 10, kFrame);
  c.Fill(5, 18, 14, 3, kWhite);  // the printed sheet
  c.Frame(5, 18, 14, 3, kFrame);
  c.Fill(4, 10, 9, 6, kWhite);  // the engine's number
  DigitAt(c, 7, 11, engine, kBlack);
  c.Fill(15, 10, 2, 2, kRed), c.Fill(17, 10, 2, 2, kGreen), c.Fill(19, 10, 2, 2, kBlue);
  return c;
}

struct Icon {
  int id;
  Canvas picture;
  const char* what;
};

std::vector<Icon> AllIcons() {
  std::vector<Icon> icons;
  // Two-sided printing (setting 16): off, long edge, short edge; upright
  // sheets 2354-2356, sideways sheets 2405-2407.
  for (int kind = 1; kind <= 3; ++kind) {
    icons.push_back({2353 + kind, Duplex(kind, false), "two-sided printing, upright sheet"});
    icons.push_back({2404 + kind, Duplex(kind, true), "two-sided printing, sideways sheet"});
  }
  // Pages per sheet (setting 295), for upright and sideways pages.
  icons.push_back({2357, Nup(1, false), "one page a sheet"});
  const struct {
    int pages, upright, sideways;
  } nup[] = {{2, 2358, 2359}, {4, 2360, 2361}, {8, 2362, 2363}, {16, 2364, 2365},
             {32, 2366, 2367}, {6, 2382, 2383}, {9, 2384, 2385}};
  for (const auto& n : nup) {
    icons.push_back({n.upright, Nup(n.pages, false), "pages per sheet, upright pages"});
    icons.push_back({n.sideways, Nup(n.pages, true), "pages per sheet, sideways pages"});
  }
  // Page order (setting 264): two pages left to right and back for upright
  // (2369, 2368) and sideways pages (2371, 2370); four pages 3-6.
  icons.push_back({2369, PageOrder(1, false), "two pages in order"});
  icons.push_back({2368, PageOrder(2, false), "two pages in reverse"});
  icons.push_back({2371, PageOrder(1, true), "two sideways pages in order"});
  icons.push_back({2370, PageOrder(2, true), "two sideways pages in reverse"});
  icons.push_back({2375, PageOrder(3, false), "across, then down"});
  icons.push_back({2374, PageOrder(4, false), "down, then across"});
  icons.push_back({2373, PageOrder(5, false), "across from the right"});
  icons.push_back({2372, PageOrder(6, false), "down from the right"});
  // Colour mode (setting 270).
  for (int mode = 0; mode <= 2; ++mode) icons.push_back({2376 + mode, ColourMode(mode), "colour mode"});
  // Poster tiles (setting 296): 2 x 2, 3 x 3, 4 x 4.
  for (int grid = 2; grid <= 4; ++grid) icons.push_back({2377 + grid, Poster(grid), "poster tiles"});
  // Setting 291.
  icons.push_back({2400, ColourEngine(0), "colours on the computer"});
  for (int engine = 3; engine <= 6; ++engine)
    icons.push_back({2398 + engine, ColourEngine(engine), "colours on the printer"});
  return icons;
}

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// An .ico file of one 32-bit image with its mask: the key colour is
// transparent (mask bit set, colour black, so that it leaves the screen as
// it was).
std::string IcoFile(const Canvas& c) {
  const uint32_t maskRow = ((kSide + 31) / 32) * 4;
  const uint32_t imageSize = 40 + kSide * kSide * 4 + maskRow * kSide;
  std::string out;
  Put16(out, 0), Put16(out, 1), Put16(out, 1);  // ICONDIR: an icon of one image
  out += static_cast<char>(kSide), out += static_cast<char>(kSide), out += '\0', out += '\0';
  Put16(out, 1), Put16(out, 32), Put32(out, imageSize), Put32(out, 6 + 16);
  // BITMAPINFOHEADER: the height counts the colour and the mask rows.
  Put32(out, 40), Put32(out, kSide), Put32(out, 2 * kSide), Put16(out, 1), Put16(out, 32);
  Put32(out, 0), Put32(out, kSide * kSide * 4 + maskRow * kSide), Put32(out, 0), Put32(out, 0), Put32(out, 0),
      Put32(out, 0);
  for (int y = kSide - 1; y >= 0; --y)
    for (int x = 0; x < kSide; ++x) {
      const Rgb p = c.pixels[static_cast<size_t>(y * kSide + x)];
      if (p == kKey) {
        Put32(out, 0);
      } else {
        out += static_cast<char>(p.b), out += static_cast<char>(p.g), out += static_cast<char>(p.r);
        out += static_cast<char>(0xFF);
      }
    }
  for (int y = kSide - 1; y >= 0; --y) {
    std::string line(maskRow, '\0');
    for (int x = 0; x < kSide; ++x)
      if (c.pixels[static_cast<size_t>(y * kSide + x)] == kKey) line[x / 8] |= static_cast<char>(0x80 >> (x % 8));
    out += line;
  }
  return out;
}

bool Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-option-icons <output directory>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string script =
      "// The option icons of the combo and list boxes, drawn by make-option-icons; generated, do not edit.\n"
      "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n\n";
  for (const Icon& icon : AllIcons()) {
    const std::string name = "option-icon-" + std::to_string(icon.id) + ".ico";
    if (!Write(dir + "/" + name, IcoFile(icon.picture))) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
    script += "// " + std::string(icon.what) + "\n" + std::to_string(icon.id) + " ICON \"" + name + "\"\n";
  }
  return Write(dir + "/option-icons.krc", script) ? 0 : 1;
}
