// The drawing objects of win/gdi-draw.h: pens, regions and fonts.
#pragma once

#include <memory>
#include <vector>

#include "gdi/gdi-objects.h"
#include "win/gdi-draw.h"

namespace kemaro::platform::gdi {

class Pen : public GdiObject {
 public:
  explicit Pen(Kind kind) : GdiObject(kind) {}
  DWORD style = PS_SOLID;  // the whole style word: PS_ type, end cap, join and line style
  DWORD width = 0;         // in logical units; 0 is one device pixel
  COLORREF colour = 0;
  UINT brush_style = BS_SOLID;
  ULONG_PTR hatch = 0;
  std::vector<DWORD> user_style;  // PS_USERSTYLE dashes and gaps

  DWORD line_style() const { return style & PS_STYLE_MASK; }
  bool geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
};

// A region: disjoint rectangles, right and bottom edges excluded.
class Region : public GdiObject {
 public:
  Region() : GdiObject(Kind::region) {}
  std::vector<RECTL> rects;
};

class Font : public GdiObject {
 public:
  explicit Font(const LOGFONTW& logfont) : GdiObject(Kind::font), logfont(logfont) {}
  LOGFONTW logfont;
};

// The stock pens (WHITE_PEN, BLACK_PEN, NULL_PEN) and fonts, or null.
std::shared_ptr<GdiObject> stock_drawing_object(int index);

// SelectObject of a pen, font or region into `dc` (the area's lock held):
// true when `object` is one, with the previous object's handle (a region
// answers the SelectClipRgn result as a handle value).
bool select_drawing_object(class DeviceContext& dc, HDC hdc, const std::shared_ptr<GdiObject>& object,
                           HGDIOBJ& previous);
// GetObjectW of a pen, font or region: true when `object` is one.
bool drawing_object_info(const std::shared_ptr<GdiObject>& object, int size, LPVOID out, int& result);

// Region arithmetic on disjoint rectangle lists.
std::vector<RECTL> region_combine(const std::vector<RECTL>& a, const std::vector<RECTL>& b, int mode);
RECTL region_bounds(const std::vector<RECTL>& rects);

}  // namespace kemaro::platform::gdi
