// The stock objects: made once, entered in the handle table, never deleted.
#include <array>

#include "gdi/gdi-bitmap.h"
#include "gdi/gdi-brush.h"
#include "gdi/gdi-palette.h"

namespace kemaro::platform::gdi {
namespace {

// Stock brushes come from a constant table and the default palette from system_palette, made on
// first request inside function-local statics, which C++ initialises once even when several
// threads ask. Objects are marked as stock before they enter the handle table. The holders are
// allocated with new and not freed, so the objects remain usable while other statics are destroyed
// at exit.
struct StockBrushRow {
  int index;
  UINT style;
  COLORREF colour;
};

constexpr std::array<StockBrushRow, 6> kStockBrushes = {{
    {WHITE_BRUSH, BS_SOLID, RGB(0xFF, 0xFF, 0xFF)},
    {LTGRAY_BRUSH, BS_SOLID, RGB(0xC0, 0xC0, 0xC0)},
    {GRAY_BRUSH, BS_SOLID, RGB(0x80, 0x80, 0x80)},
    {DKGRAY_BRUSH, BS_SOLID, RGB(0x40, 0x40, 0x40)},
    {BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0)},
    {NULL_BRUSH, BS_NULL, 0},
}};

template <typename T>
std::shared_ptr<T> make_stock(std::shared_ptr<T> object) {
  object->stock = true;
  insert_object(object);
  return object;
}

}  // namespace

std::shared_ptr<Brush> stock_brush(int index) {
  static auto* brushes = [] {
    auto* all = new std::array<std::shared_ptr<Brush>, kStockBrushes.size()>;
    for (size_t i = 0; i < kStockBrushes.size(); ++i)
      (*all)[i] = make_stock(std::make_shared<Brush>(kStockBrushes[i].style, kStockBrushes[i].colour));
    return all;
  }();
  // The array was filled in table order, so a row's position is also its brush's.
  for (size_t i = 0; i < kStockBrushes.size(); ++i)
    if (kStockBrushes[i].index == index) return (*brushes)[i];
  return nullptr;
}

std::shared_ptr<Palette> default_palette() {
  static auto* palette = [] {
    auto p = std::make_shared<Palette>();
    const auto colours = system_palette();
    p->entries.assign(colours.begin(), colours.end());
    return new std::shared_ptr<Palette>(make_stock(std::move(p)));
  }();
  return *palette;
}

}  // namespace kemaro::platform::gdi
