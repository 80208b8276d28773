// Pens, hatch and pattern brushes, regions and fonts: creating them,
// selecting them and describing them (GetObjectW).
#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string_view>

#include "gdi/gdi-bitmap.h"
#include "gdi/gdi-brush.h"
#include "gdi/gdi-dc.h"
#include "gdi/gdi-dib-format.h"
#include "gdi/gdi-draw-objects.h"
#include "win/errors.h"

namespace kemaro::platform::gdi {

namespace {

// The stock fonts: their index and LOGFONTW at the display's 96 pixels per
// inch. The user interface's fonts name "MS Shell Dlg" and "System", which
// stand for the pinned default face.
struct StockFontRow {
  // Matched against the caller's stock index; the row's position in the table, not this value,
  // decides its slot in stock_drawing_object.
  int index;
  // A positive height asks for the cell (ascender plus descender), a negative one for the em, so
  // 16 and -11 are not on the same scale; ExtTextOutW resolves both.
  LONG height;
  LONG weight;
  BYTE charset;
  BYTE pitch_and_family;
  const char16_t* face;
};

constexpr StockFontRow kStockFonts[] = {
    {OEM_FIXED_FONT, 12, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN, u"Terminal"},
    {ANSI_FIXED_FONT, 12, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, u"Courier"},
    {ANSI_VAR_FONT, 12, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, u"MS Sans Serif"},
    {SYSTEM_FONT, 16, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, u"System"},
    {DEVICE_DEFAULT_FONT, 16, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, u"System"},
    {SYSTEM_FIXED_FONT, 15, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, u"Fixedsys"},
    {DEFAULT_GUI_FONT, -11, FW_NORMAL, DEFAULT_CHARSET, DEFAULT_PITCH | FF_DONTCARE, u"MS Shell Dlg"},
};

}  // namespace

// The table is built on the first call by the initialiser of a function-local static, which C++
// runs once even when several threads arrive together. The array is never freed, so its shared
// pointers keep the stock objects alive until the process ends. Slots 0 to 2 hold the pens and
// font row i sits in slot 3 + i. An index that is neither a pen nor a listed font gives null.
std::shared_ptr<GdiObject> stock_drawing_object(int index) {
  constexpr size_t kFonts = std::size(kStockFonts);
  static auto* objects = [] {
    auto* all = new std::array<std::shared_ptr<GdiObject>, 3 + kFonts>;
    auto pen = [](COLORREF colour, DWORD style) {
      auto p = std::make_shared<Pen>(Kind::pen);
      p->colour = colour;
      p->style = style;
      p->stock = true;
      insert_object(p);
      return p;
    };
    (*all)[0] = pen(RGB(0xFF, 0xFF, 0xFF), PS_SOLID);
    (*all)[1] = pen(RGB(0, 0, 0), PS_SOLID);
    (*all)[2] = pen(RGB(0, 0, 0), PS_NULL);
    for (size_t i = 0; i < kFonts; ++i) {
      LOGFONTW logfont{};
      logfont.lfHeight = kStockFonts[i].height;
      logfont.lfWeight = kStockFonts[i].weight;
      logfont.lfCharSet = kStockFonts[i].charset;
      logfont.lfPitchAndFamily = kStockFonts[i].pitch_and_family;
      const std::u16string_view face(kStockFonts[i].face);
      // No terminator is copied; the zeroed LOGFONTW supplies it. A new face name must stay
      // shorter than LF_FACESIZE, because the length is not checked here.
      std::copy(face.begin(), face.end(), logfont.lfFaceName);
      auto font = std::make_shared<Font>(logfont);
      font->stock = true;
      insert_object(font);
      (*all)[3 + i] = font;
    }
    return all;
  }();
  switch (index) {
    case WHITE_PEN: return (*objects)[0];
    case BLACK_PEN: return (*objects)[1];
    case NULL_PEN: return (*objects)[2];
    default: break;
  }
  for (size_t i = 0; i < kFonts; ++i)
    if (kStockFonts[i].index == index) return (*objects)[3 + i];
  return nullptr;
}

// For a = {0,0,10,10} and b = {5,5,15,15} both edge lists are 0, 5, 10, 15, and RGN_OR gives
// {0,0,10,5}, {0,5,15,10} and {5,10,15,15}. The result holds no overlapping and no empty
// rectangles, even if the inputs do. A mode outside the four operators yields the area of a.
std::vector<RECTL> region_combine(const std::vector<RECTL>& a, const std::vector<RECTL>& b, int mode) {
  // Every edge cuts the plane into cells; a cell is in the result when the
  // operation says so for its membership in a and in b. The cells of a row
  // are then joined left to right.
  std::set<LONG> xs, ys;
  for (const auto* list : {&a, &b})
    for (const RECTL& r : *list) {
      // An empty or inverted rectangle covers no point, so its edges would only add needless cuts.
      if (r.right <= r.left || r.bottom <= r.top) continue;
      xs.insert(r.left);
      xs.insert(r.right);
      ys.insert(r.top);
      ys.insert(r.bottom);
    }
  // Rectangles are half-open: left and top belong to them, right and bottom do not. Testing a
  // cell's top left corner therefore answers for the whole cell, since no edge runs through its
  // interior.
  auto inside = [](const std::vector<RECTL>& list, LONG x, LONG y) {
    return std::any_of(list.begin(), list.end(),
                       [&](const RECTL& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
  };
  std::vector<LONG> xv(xs.begin(), xs.end()), yv(ys.begin(), ys.end());
  std::vector<RECTL> out;
  // Written as j + 1 < size so that empty edge lists give no rows; size() - 1 would wrap around at
  // zero.
  for (size_t j = 0; j + 1 < yv.size(); ++j) {
    LONG start = 0;
    bool open = false;
    for (size_t i = 0; i + 1 < xv.size(); ++i) {
      const bool in_a = inside(a, xv[i], yv[j]), in_b = inside(b, xv[i], yv[j]);
      bool in = false;
      switch (mode) {
        case RGN_AND: in = in_a && in_b; break;
        case RGN_OR: in = in_a || in_b; break;
        case RGN_XOR: in = in_a != in_b; break;
        case RGN_DIFF: in = in_a && !in_b; break;
        default: in = in_a; break;
      }
      // A span opens at the first cell that is in and closes at the left edge of the first cell
      // that is out, so neighbouring cells become one rectangle.
      if (in && !open) {
        start = xv[i];
        open = true;
      } else if (!in && open) {
        out.push_back({start, yv[j], xv[i], yv[j + 1]});
        open = false;
      }
    }
    // A span that reaches the last column meets no outside cell to close it, so it ends at the
    // rightmost edge.
    if (open) out.push_back({start, yv[j], xv.back(), yv[j + 1]});
  }
  // Rows with the same spans become one band.
  std::vector<RECTL> merged;
  for (const RECTL& r : out) {
    // Rows arrive top to bottom, so a rectangle can grow only downwards: the left and right edges
    // must match and its bottom must touch the new top. Spans are matched one by one, so
    // rectangles side by side may end at different heights.
    auto it = std::find_if(merged.begin(), merged.end(), [&](const RECTL& m) {
      return m.left == r.left && m.right == r.right && m.bottom == r.top;
    });
    if (it != merged.end())
      it->bottom = r.bottom;
    else
      merged.push_back(r);
  }
  std::sort(merged.begin(), merged.end(),
            [](const RECTL& p, const RECTL& q) { return p.top != q.top ? p.top < q.top : p.left < q.left; });
  return merged;
}

// The box starts from the first rectangle rather than from zeros, which would pull the origin in:
// {5,5,10,10} alone must give {5,5,10,10}, not {0,0,10,10}.
RECTL region_bounds(const std::vector<RECTL>& rects) {
  if (rects.empty()) return {0, 0, 0, 0};
  RECTL box = rects.front();
  for (const RECTL& r : rects) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  return box;
}

// The return value says whether the object is of a kind described here; `result` carries the byte
// count. With a null `out` the count is the size needed, and with a buffer that is too small it is
// 0 and nothing is written. A null object matches no cast and returns false.
bool drawing_object_info(const std::shared_ptr<GdiObject>& object, int size, LPVOID out, int& result) {
  auto give = [&](const void* data, int bytes) {
    if (!out) {
      result = bytes;
    } else if (size < bytes) {
      result = 0;
    } else {
      std::memcpy(out, data, static_cast<size_t>(bytes));
      result = bytes;
    }
    return true;
  };
  if (auto pen = std::dynamic_pointer_cast<Pen>(object)) {
    // Pen serves both kinds, so kind() picks the structure: LOGPEN for pens from CreatePen and the
    // stock pens, EXTLOGPEN for those from ExtCreatePen.
    if (pen->kind() == Kind::pen) {
      LOGPEN lp{pen->style, {static_cast<LONG>(pen->width), 0}, pen->colour};
      return give(&lp, sizeof lp);
    }
    EXTLOGPEN ep{pen->style, pen->width, pen->brush_style, pen->colour, pen->hatch, 0, {0}};
    return give(&ep, sizeof ep);
  }
  if (auto font = std::dynamic_pointer_cast<Font>(object)) return give(&font->logfont, sizeof(LOGFONTW));
  return false;
}

}  // namespace kemaro::platform::gdi

using namespace kemaro::platform::gdi;

namespace {

HPEN insert_pen(std::shared_ptr<Pen> pen) { return static_cast<HPEN>(insert_object(std::move(pen))); }

}  // namespace

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto pen = std::make_shared<Pen>(Kind::pen);
  // A wide pen draws solid: the dashed styles are for one-pixel pens.
  const DWORD width = static_cast<DWORD>(std::max(cWidth, 0));
  // PS_DASH with width 3 is stored as PS_SOLID, while with width 1 or 0 it stays PS_DASH. PS_NULL
  // and PS_INSIDEFRAME lie outside the dashed range and are kept at any width.
  pen->style = width > 1 && iStyle >= PS_DASH && iStyle <= PS_DASHDOTDOT ? PS_SOLID : static_cast<DWORD>(iStyle);
  pen->width = width;
  // PALETTEINDEX and PALETTERGB keep their flag: the DC resolves them.
  pen->colour = color & 0x03FFFFFF;
  return insert_pen(std::move(pen));
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen) {
  if (!plpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x member of lopnWidth counts. A style too large for an int turns negative in the cast
  // and fails CreatePen's range check.
  return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle) {
  // The style word packs line style, end cap, join and type into separate bit fields. Only type
  // and line are checked below; the whole word is stored, so caps and joins stay readable from
  // pen->style.
  const DWORD type = iPenStyle & PS_TYPE_MASK, line = iPenStyle & PS_STYLE_MASK;
  const bool cosmetic = type == PS_COSMETIC;
  // A cosmetic pen is one pixel wide and solid-coloured; user styles come
  // with their dashes; the end caps and joins are for geometric pens.
  if (!plbrush || line > PS_ALTERNATE || (type != PS_COSMETIC && type != PS_GEOMETRIC) ||
      (cosmetic && cWidth != 1) || (cosmetic && plbrush->lbStyle != BS_SOLID) ||
      (line == PS_ALTERNATE && !cosmetic) || (line == PS_USERSTYLE) != (cStyle > 0) ||
      (cStyle > 0 && (!pstyle || cStyle > 16))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto pen = std::make_shared<Pen>(Kind::extpen);
  pen->style = iPenStyle;
  pen->width = cWidth;
  // The flag byte is cut off here, so a PALETTEINDEX or PALETTERGB marker does not survive as it
  // does in CreatePen.
  pen->colour = plbrush->lbColor & 0x00FFFFFF;
  pen->brush_style = plbrush->lbStyle;
  pen->hatch = plbrush->lbHatch;
  // The dash lengths are copied, so the caller's array need not outlive the call. The check above
  // guarantees 1 to 16 entries here, and only for PS_USERSTYLE.
  if (cStyle) pen->user_style.assign(pstyle, pstyle + cStyle);
  return insert_pen(std::move(pen));
}

HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto brush = std::make_shared<Brush>(BS_HATCHED, color & 0x00FFFFFF);
  brush->hatch = static_cast<ULONG_PTR>(iHatch);
  return static_cast<HBRUSH>(insert_object(std::move(brush)));
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
  // Held from the lookup through the clone, so that another thread using the lock cannot alter the
  // bitmap halfway through the copy.
  GdiLock lock(gdi_mutex());
  auto bitmap = lookup_as<Bitmap>(hbm);
  if (!bitmap) return nullptr;
  // The brush keeps its own copy: the bitmap may be deleted.
  auto brush = std::make_shared<Brush>(BS_PATTERN, 0);
  brush->pattern = bitmap->clone();
  if (!brush->pattern) return nullptr;
  return static_cast<HBRUSH>(insert_object(std::move(brush)));
}

HBRUSH WINAPI CreateDIBPatternBrushPt(const VOID* lpPackedDIB, UINT iUsage) {
  // A packed DIB is one block: header, optional masks, colour table, then pixels. No length is
  // passed, so the caller must supply the complete block.
  const auto* info = static_cast<const BITMAPINFO*>(lpPackedDIB);
  DibLayout layout;
  if (!info || iUsage > DIB_PAL_COLORS || !parse_dib(info, layout)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiLock lock(gdi_mutex());
  PixelFormat format = dib_format(layout, iUsage, default_palette().get());
  auto bitmap = Bitmap::make(layout.width, layout.height, format, true, true);
  if (!bitmap) return nullptr;
  // The pixels follow the header, its masks and its colour table.
  const size_t entry = layout.core ? 3 : (iUsage == DIB_PAL_COLORS ? 2 : 4);
  // Only the 40-byte header is followed by three separate 4-byte masks; the larger headers contain
  // them. With 256 RGB colours and no masks the pixels start at 40 + 0 + 256 * 4 = 1064, with
  // palette indices at 40 + 256 * 2 = 552.
  const size_t masks = layout.compression == BI_BITFIELDS && info->bmiHeader.biSize == 40 ? 12 : 0;
  const BYTE* bits =
      reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize + masks + layout.colour_count * entry;
  for (LONG y = 0; y < layout.height; ++y) {
    // Unless marked top-down, a DIB stores its bottom row first: at height 8, row 0 of the bitmap
    // comes from source row 7.
    const LONG source_row = layout.top_down ? y : layout.height - 1 - y;
    // The two strides may differ, so the shorter one limits the copy and neither row is overrun.
    std::memcpy(bitmap->row(y), bits + static_cast<size_t>(layout.stride) * source_row,
                std::min<size_t>(layout.stride, bitmap->stride()));
  }
  auto brush = std::make_shared<Brush>(BS_DIBPATTERNPT, 0);
  brush->pattern = std::move(bitmap);
  return static_cast<HBRUSH>(insert_object(std::move(brush)));
}

// The meaning of lbHatch depends on lbStyle: a hatch index, a bitmap handle or a pointer to a
// packed DIB.
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
  if (!plbrush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (plbrush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(plbrush->lbColor);
    // This hands out the shared stock brush instead of creating a new object.
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    case BS_DIBPATTERNPT:
      // For this style lbColor is no colour: its low word holds the DIB_RGB_COLORS or
      // DIB_PAL_COLORS choice.
      return CreateDIBPatternBrushPt(reinterpret_cast<const VOID*>(plbrush->lbHatch), plbrush->lbColor & 0xFFFF);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
  auto region = std::make_shared<Region>();
  // The corners may come in any order: (10, 10, 0, 0) becomes {0,0,10,10}.
  RECTL r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  // An empty rectangle is stored as no rectangle at all, because region_kind tells NULLREGION by
  // an empty list.
  if (r.right > r.left && r.bottom > r.top) region->rects.push_back(r);
  GdiLock lock(gdi_mutex());
  return static_cast<HRGN>(insert_object(std::move(region)));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

namespace {

// Counting rectangles is enough because region_combine joins spans and rows: {0,0,10,5} OR
// {0,5,10,10} ends as one rectangle and is reported as SIMPLEREGION.
int region_kind(const Region& region) {
  return region.rects.empty() ? NULLREGION : region.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// The destination must already exist and may also be a source, since region_combine builds a new
// list before the assignment. On ERROR it keeps its old rectangles. RGN_COPY never looks at the
// second source, which may then be null.
int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  GdiLock lock(gdi_mutex());
  auto dest = lookup_as<Region>(hrgnDst);
  auto first = lookup_as<Region>(hrgnSrc1);
  if (!dest || !first || iMode < RGN_AND || iMode > RGN_COPY) return ERROR;
  if (iMode == RGN_COPY) {
    dest->rects = first->rects;
    return region_kind(*dest);
  }
  auto second = lookup_as<Region>(hrgnSrc2);
  if (!second) return ERROR;
  dest->rects = region_combine(first->rects, second->rects, iMode);
  return region_kind(*dest);
}

// An empty region is a success: the box is all zeros and the answer NULLREGION, which differs from
// ERROR.
int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
  GdiLock lock(gdi_mutex());
  auto region = lookup_as<Region>(hrgn);
  if (!region || !lprc) return ERROR;
  *lprc = region_bounds(region->rects);
  return region_kind(*region);
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The caller's structure is const, so the terminator is forced into a copy; later readers can
  // then rely on the face name ending. The size stays in logical units, and ExtTextOutW scales it
  // for the DC at hand.
  LOGFONTW logfont = *lplf;
  logfont.lfFaceName[LF_FACESIZE - 1] = 0;
  GdiLock lock(gdi_mutex());
  return static_cast<HFONT>(insert_object(std::make_shared<Font>(logfont)));
}
