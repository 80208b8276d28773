// Device contexts of windows: GetDC, GetWindowDC, BeginPaint and their
// release. Every top-level window paints into a surface of its own; a
// child draws into its top-level window's surface through a DC whose
// origin is the child's client area and whose clip is the part of it that
// its ancestors leave visible (classic painting without composition, so a
// child's WM_ERASEBKGND sees its parent's pixels).
#include <algorithm>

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

// A DC over the window's place on its top-level surface. `paint` (client
// coordinates) narrows the clip to what is being painted.
HDC window_dc(HWND hwnd, bool whole_window, const RECT* paint) {
  std::shared_ptr<Window> w;
  if (hwnd) {
    w = find_window(hwnd);
    if (!w) return nullptr;
  } else {
    // GetDC(NULL) is the screen.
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
  auto surface = top->surface;
  const DWORD layout = (w->ex_style & WS_EX_LAYOUTRTL) ? LAYOUT_RTL : 0;
  ui.unlock();
  GdiLock lock(gdi_mutex());
  auto dc = make_dc(Kind::dc);
  reselect(dc->bitmap, surface);
  dc->origin = origin;
  dc->clipped = true;
  dc->clip = clip;
  dc->window = hwnd;
  dc->layout = layout;
  return static_cast<HDC>(insert_object(dc));
}

}  // namespace

HDC WINAPI GetDC(HWND hWnd) { return window_dc(hWnd, false, nullptr); }

HDC WINAPI GetWindowDC(HWND hWnd) { return window_dc(hWnd, true, nullptr); }

int WINAPI ReleaseDC(HWND, HDC hDC) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hDC);
  if (!dc || dc->memory()) return 0;
  reselect(dc->bitmap, std::shared_ptr<Bitmap>());
  reselect(dc->brush, std::shared_ptr<Brush>());
  reselect(dc->palette, std::shared_ptr<Palette>());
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
