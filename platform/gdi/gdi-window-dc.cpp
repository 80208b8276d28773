// Device contexts of windows: GetDC, GetWindowDC, BeginPaint and their
// release. Every top-level window paints into a surface of its own; a
// child draws into its top-level window's surface through a DC whose
// origin is the child's client area and whose clip is the part of it that
// its ancestors leave visible (classic painting without composition, so a
// child's WM_ERASEBKGND sees its parent's pixels).
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/utf.h"
#include "gdi/gdi-dc.h"
#include "ui/ui-window.h"
#include "win/window.h"

using namespace kemaro::platform;
using namespace kemaro::platform::gdi;
using namespace kemaro::platform::ui;

namespace {

RECT intersect(RECT a, const RECT& b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::max(a.left, std::min(a.right, b.right));
  a.bottom = std::max(a.top, std::min(a.bottom, b.bottom));
  return a;
}

}  // namespace

namespace kemaro::platform::ui {
std::vector<HWND>& top_level_z_order();
}

namespace kemaro::platform::gdi {

// Paints the screen from the top-level windows' surfaces, bottom of the
// z-order first, over the desktop colour.
void compose_screen() {
  std::vector<std::pair<std::shared_ptr<Bitmap>, RECT>> layers;
  {
    UiLock ui(ui_mutex());
    auto& z = top_level_z_order();
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
      auto w = find_window_quiet(*it);
      if (!w || !(w->style & WS_VISIBLE) || !w->surface) continue;
      layers.emplace_back(w->surface, w->rect);
    }
  }
  GdiLock lock(gdi_mutex());
  auto screen = screen_bitmap();
  if (!screen) return;
  const DWORD desktop = GetSysColor(COLOR_BACKGROUND);
  const uint32_t back = (GetRValue(desktop) << 16) | (GetGValue(desktop) << 8) | GetBValue(desktop);
  // The screen is 32 bits a pixel: whole rows are filled and copied, as the
  // screen is composed at every GetDC(NULL) (the driver asks one for the
  // installed fonts at each printer DC).
  const LONG width = screen->width(), height = screen->height();
  if (width <= 0 || height <= 0) return;
  screen->set_native(0, 0, back);
  uint32_t pixel;
  std::memcpy(&pixel, screen->row(0), sizeof pixel);
  BYTE* first = screen->row(0);
  for (LONG x = 1; x < width; ++x) std::memcpy(first + static_cast<size_t>(x) * 4, &pixel, 4);
  for (LONG y = 1; y < height; ++y) std::memcpy(screen->row(y), first, static_cast<size_t>(width) * 4);
  for (auto& [surface, rect] : layers) {
    // The part of the surface that lies on the screen.
    const LONG x0 = std::max<LONG>(0, -rect.left), y0 = std::max<LONG>(0, -rect.top);
    const LONG x1 = std::min<LONG>(surface->width(), width - rect.left);
    const LONG y1 = std::min<LONG>(surface->height(), height - rect.top);
    if (x0 >= x1 || y0 >= y1) continue;
    for (LONG y = y0; y < y1; ++y) {
      if (surface->format.bpp == 32) {
        std::memcpy(screen->row(rect.top + y) + static_cast<size_t>(rect.left + x0) * 4,
                    surface->row(y) + static_cast<size_t>(x0) * 4, static_cast<size_t>(x1 - x0) * 4);
      } else {
        for (LONG x = x0; x < x1; ++x) screen->set_native(rect.left + x, rect.top + y, surface->native(x, y));
      }
    }
  }
}

}  // namespace kemaro::platform::gdi

namespace {

// A DC over the window's place on its top-level surface. `paint` (client
// coordinates) narrows the clip to what is being painted.
HDC window_dc(HWND hwnd, bool whole_window, const RECT* paint) {
  std::shared_ptr<Window> w;
  if (hwnd) {
    w = find_window(hwnd);
    if (!w) return nullptr;
  } else {
    // GetDC(NULL) is the screen, made of the windows shown on it.
    compose_screen();
    GdiLock lock(gdi_mutex());
    if (!screen_bitmap()) return nullptr;
    return static_cast<HDC>(insert_object(make_dc(Kind::dc)));
  }
  UiLock ui(ui_mutex());
  auto top = top_level_of(w);
  if (!top) return nullptr;
  ensure_surface(*top);
  if (!top->surface) return nullptr;
  POINT origin;
  if (whole_window) {
    POINT o = window_origin_on_screen(*w);
    origin = POINT{o.x - top->rect.left, o.y - top->rect.top};
  } else {
    origin = client_origin_on_surface(*w);
  }
  RECT clip = visible_client_on_surface(*w, whole_window);
  if (paint) {
    RECT p{paint->left + origin.x, paint->top + origin.y, paint->right + origin.x, paint->bottom + origin.y};
    clip = intersect(clip, p);
  }
  // What covers the window on its surface: its children when it clips
  // them, the siblings above it when it clips those.
  std::vector<RECT> excluded;
  auto on_surface = [&](const Window& other) {
    const POINT o = window_origin_on_screen(other);
    const LONG x = o.x - top->rect.left, y = o.y - top->rect.top;
    return RECT{x, y, x + (other.rect.right - other.rect.left), y + (other.rect.bottom - other.rect.top)};
  };
  if (w->style & WS_CLIPCHILDREN) {
    for (HWND kid : w->children) {
      auto k = find_window_quiet(kid);
      if (k && (k->style & WS_VISIBLE)) excluded.push_back(on_surface(*k));
    }
  }
  if ((w->style & WS_CHILD) && (w->style & WS_CLIPSIBLINGS) && w->parent) {
    if (auto parent = find_window_quiet(w->parent)) {
      for (HWND sibling : parent->children) {
        if (sibling == w->handle) break;  // the ones before it are above it
        auto k = find_window_quiet(sibling);
        if (k && (k->style & WS_VISIBLE)) excluded.push_back(on_surface(*k));
      }
    }
  }
  auto surface = top->surface;
  const DWORD layout = (w->ex_style & WS_EX_LAYOUTRTL) ? LAYOUT_RTL : 0;
  const RECT c = client_rect_in_window(*w);
  const LONG mirror_width = whole_window ? w->rect.right - w->rect.left : c.right - c.left;
  // The paint area is logical; on a mirrored DC it lies mirrored.
  if (paint && layout) {
    RECT p{mirror_width - paint->right, paint->top, mirror_width - paint->left, paint->bottom};
    p = RECT{p.left + origin.x, p.top + origin.y, p.right + origin.x, p.bottom + origin.y};
    clip = intersect(visible_client_on_surface(*w, whole_window), p);
  }
  ui.unlock();
  GdiLock lock(gdi_mutex());
  auto dc = make_dc(Kind::dc);
  reselect(dc->bitmap, surface);
  dc->origin = origin;
  dc->clipped = true;
  dc->clip = clip;
  dc->excluded = std::move(excluded);
  dc->window = hwnd;
  dc->layout = layout;
  dc->mirror_width = mirror_width;
  return static_cast<HDC>(insert_object(dc));
}

}  // namespace

HDC WINAPI GetDC(HWND hWnd) { return window_dc(hWnd, false, nullptr); }

HDC WINAPI GetWindowDC(HWND hWnd) { return window_dc(hWnd, true, nullptr); }

int WINAPI ReleaseDC(HWND, HDC hDC) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hDC);
  if (!dc || dc->memory()) return 0;
  // Everything selected is free again (a font or pen the caller selected
  // can be deleted once the DC is released).
  reselect(dc->bitmap, std::shared_ptr<Bitmap>());
  reselect(dc->brush, std::shared_ptr<Brush>());
  reselect(dc->palette, std::shared_ptr<Palette>());
  reselect(dc->pen, std::shared_ptr<GdiObject>());
  reselect(dc->font, std::shared_ptr<GdiObject>());
  dc->saved.clear();
  remove_object(hDC);
  return 1;
}

HWND WINAPI WindowFromDC(HDC hDC) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hDC);
  return dc ? dc->window : nullptr;
}

DWORD WINAPI GetLayout(HDC hdc) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  return dc ? dc->layout : GDI_ERROR;
}

DWORD WINAPI SetLayout(HDC hdc, DWORD l) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return GDI_ERROR;
  if (l & ~static_cast<DWORD>(LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  const DWORD old = dc->layout;
  dc->layout = l;
  // A DC that is not a window's mirrors across its bitmap.
  if (!dc->window && dc->bitmap) dc->mirror_width = dc->bitmap->width();
  return old;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!lpPaint) {
    SetLastError(ERROR_NOACCESS);
    return nullptr;
  }
  auto w = find_window(hWnd);
  if (!w) return nullptr;
  RECT area;
  bool erase, frame;
  {
    UiLock ui(ui_mutex());
    area = w->update_pending ? w->update : RECT{0, 0, 0, 0};
    erase = w->erase_pending;
    frame = w->frame_pending;
    ++w->begin_paints;
    // What is painted now is valid again.
    w->update_pending = w->erase_pending = w->frame_pending = w->internal_paint = false;
    w->update = RECT{0, 0, 0, 0};
  }
  if (frame) SendMessageW(hWnd, WM_NCPAINT, 1, 0);
  HDC hdc = window_dc(hWnd, false, &area);
  *lpPaint = PAINTSTRUCT{};
  lpPaint->hdc = hdc;
  lpPaint->rcPaint = area;
  lpPaint->fErase = erase ? TRUE : FALSE;
  if (hdc && erase) {
    // The background is erased first; fErase stays set when nobody did.
    lpPaint->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  }
  return hdc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (!lpPaint) return FALSE;
  if (lpPaint->hdc) ReleaseDC(hWnd, lpPaint->hdc);
  return TRUE;
}

namespace kemaro::platform::gdi {

// Text of the window system's own frames and plain controls, in one
// deterministic face (DejaVu Sans through fontconfig), drawn with cairo on
// the DC's surface within its clip. Text functions for applications come
// with the gdi area's text support.
void draw_plain_text(HDC hdc, const RECT& box, std::u16string_view text, COLORREF colour, bool centred) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc || !dc->bitmap || dc->bitmap->format.bpp != 32 || text.empty()) return;
  Bitmap& bitmap = *dc->bitmap;
  if (static_cast<int>(bitmap.stride()) != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, bitmap.width())) return;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(bitmap.bits(), CAIRO_FORMAT_RGB24, bitmap.width(),
                                                                 bitmap.height(), static_cast<int>(bitmap.stride()));
  cairo_t* cr = cairo_create(surface);
  RECT clip{box.left + dc->origin.x, box.top + dc->origin.y, box.right + dc->origin.x, box.bottom + dc->origin.y};
  if (dc->clipped) clip = intersect(clip, dc->clip);
  cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  cairo_clip(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
  // One line per line break, from the top (or centred as a block).
  std::vector<std::string> lines(1);
  for (char16_t c : text) {
    if (c == u'\n') {
      lines.emplace_back();
    } else if (c != u'\r') {
      lines.back() += to_utf8(std::u16string_view(&c, 1));
    }
  }
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double line_h = font.height;
  double y = box.top + dc->origin.y + font.ascent;
  if (centred) y = box.top + dc->origin.y + ((box.bottom - box.top) - line_h * lines.size()) / 2 + font.ascent;
  for (const std::string& line : lines) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, line.c_str(), &ext);
    double x = box.left + dc->origin.x;
    if (centred) x += ((box.right - box.left) - ext.x_advance) / 2;
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, line.c_str());
    y += line_h;
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

}  // namespace kemaro::platform::gdi
