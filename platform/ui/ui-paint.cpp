// The update area of windows: InvalidateRect, ValidateRect, RedrawWindow,
// UpdateWindow, which window gets WM_PAINT next, and the frame the layer
// paints around top-level windows.
#include <algorithm>

#include "ui/ui-window.h"
#include "win/base.h"
#include "win/errors.h"
#include "win/gdi.h"

namespace kemaro::platform::gdi {
void draw_plain_text(HDC hdc, const RECT& box, std::u16string_view text, COLORREF colour, bool centred);
}

namespace kemaro::platform::ui {
namespace {

RECT intersect(RECT a, const RECT& b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::max(a.left, std::min(a.right, b.right));
  a.bottom = std::max(a.top, std::min(a.bottom, b.bottom));
  return a;
}

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT client_of(const Window& w) {
  RECT c = client_rect_in_window(w);
  return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

void invalidate_locked(const std::shared_ptr<Window>& w, const RECT* rect, UINT flags) {
  if (!w || w->destroyed) return;
  const RECT client = client_of(*w);
  RECT area = rect ? intersect(*rect, client) : client;
  if (flags & RDW_VALIDATE) {
    // The update area is kept as one rectangle: it becomes valid when the
    // validated part covers it.
    if (!rect || (area.left <= w->update.left && area.top <= w->update.top && area.right >= w->update.right &&
                  area.bottom >= w->update.bottom)) {
      w->update_pending = false;
      w->update = RECT{0, 0, 0, 0};
      if (flags & RDW_NOERASE) w->erase_pending = false;
      if (!rect) w->erase_pending = false;
    }
    if (flags & RDW_NOFRAME) w->frame_pending = false;
    if (flags & RDW_NOINTERNALPAINT) w->internal_paint = false;
  } else {
    if (!really_visible(*w) || !w->redraw) return;
    if (flags & RDW_INVALIDATE) {
      if (!empty(area)) {
        if (w->update_pending) {
          w->update.left = std::min(w->update.left, area.left);
          w->update.top = std::min(w->update.top, area.top);
          w->update.right = std::max(w->update.right, area.right);
          w->update.bottom = std::max(w->update.bottom, area.bottom);
        } else {
          w->update = area;
          w->update_pending = true;
        }
        if (flags & RDW_ERASE) w->erase_pending = true;
      }
      if (flags & RDW_FRAME) w->frame_pending = true;
    }
    if (flags & RDW_INTERNALPAINT) w->internal_paint = true;
    if ((flags & RDW_FRAME) && !(flags & RDW_INVALIDATE)) w->frame_pending = true;
  }
  if (w->queue) w->queue->wake.notify_all();
  // Children share the area unless the parent clips them out.
  const bool children = (flags & RDW_ALLCHILDREN) ||
                        (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (!children) return;
  // The parent paints (and erases) the whole bounding rectangle of its
  // update area, not only the part invalidated now: two small areas far
  // apart (a page hidden, a button hidden) make one rectangle that covers
  // the children between them, and those must paint again over it.
  RECT shared = area;
  UINT child_flags = flags;
  if ((flags & RDW_INVALIDATE) && !(flags & RDW_VALIDATE) && rect && w->update_pending) {
    shared = w->update;
    if (w->erase_pending) child_flags |= RDW_ERASE;
  }
  for (HWND c : w->children) {
    auto child = find_window_quiet(c);
    if (!child || !(child->style & WS_VISIBLE)) continue;
    // The area in the child's client coordinates.
    const RECT cc = client_rect_in_window(*child);
    const LONG dx = child->rect.left + cc.left, dy = child->rect.top + cc.top;
    RECT part{shared.left - dx, shared.top - dy, shared.right - dx, shared.bottom - dy};
    part = intersect(part, client_of(*child));
    // The parent's erase also covers the child's frame (a border, a client
    // edge) where the area reaches it, so the frame paints again too.
    const bool under = !empty(intersect(child->rect, shared));
    if (!under && !(flags & RDW_VALIDATE)) continue;
    const RECT inner = client_of(*child);
    const bool framed = child->rect.right - child->rect.left != inner.right ||
                        child->rect.bottom - child->rect.top != inner.bottom;
    const bool frame = (flags & RDW_INVALIDATE) && (!rect || (under && framed));
    if (empty(part) && !frame && !(flags & RDW_VALIDATE)) continue;
    invalidate_locked(child, rect ? &part : nullptr, (child_flags & ~RDW_FRAME) | (frame ? RDW_FRAME : 0));
  }
}

HWND find_paint(const std::shared_ptr<Window>& w) {
  if (!w || w->destroyed || !(w->style & WS_VISIBLE)) return nullptr;
  if ((w->update_pending || w->internal_paint || w->frame_pending)) return w->handle;
  for (HWND c : w->children) {
    if (HWND h = find_paint(find_window_quiet(c))) return h;
  }
  return nullptr;
}

void paint_now(HWND hwnd, bool children) {
  auto w = find_window_quiet(hwnd);
  if (!w) return;
  bool pending;
  std::vector<HWND> list;
  {
    UiLock lock(ui_mutex());
    pending = w->update_pending || w->internal_paint || w->frame_pending;
    list = w->children;
  }
  if (pending && w->queue == current_queue()) SendMessageW(hwnd, WM_PAINT, 0, 0);
  if (children) {
    for (HWND c : list) paint_now(c, true);
  }
}

}  // namespace

void invalidate(const std::shared_ptr<Window>& w, const RECT* rect, UINT flags) {
  UiLock lock(ui_mutex());
  invalidate_locked(w, rect, flags);
}

HWND next_paint_window(const std::shared_ptr<Queue>& queue, HWND filter) {
  UiLock lock(ui_mutex());
  if (filter) {
    auto w = find_window_quiet(filter);
    if (!w || w->queue != queue) return nullptr;
    return find_paint(w);
  }
  // Parents paint before their children: each top-level window's tree is
  // searched from the top.
  for (auto& w : top_level_windows()) {
    if (w->queue != queue) continue;
    if (HWND h = find_paint(w)) return h;
  }
  return nullptr;
}

// The frame of the plain classic look: a raised edge in the button face
// colour and, with a caption, a bar in the (in)active caption colour.
void paint_frame(Window& w) {
  if (w.style & WS_CHILD) {
    const bool bars = (w.style & (WS_VSCROLL | WS_HSCROLL)) && !w.own_scroll_bars;
    if (!(w.style & WS_BORDER) && !(w.ex_style & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) && !bars) return;
  }
  HDC hdc = GetWindowDC(w.handle);
  if (!hdc) return;
  const LONG width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  const RECT client = client_rect_in_window(w);
  auto fill = [&](LONG l, LONG t, LONG r, LONG b, int colour) {
    RECT rc{l, t, r, b};
    if (rc.right > rc.left && rc.bottom > rc.top) FillRect(hdc, &rc, GetSysColorBrush(colour));
  };
  // Everything outside the client area.
  fill(0, 0, width, client.top, COLOR_BTNFACE);
  fill(0, client.bottom, width, height, COLOR_BTNFACE);
  fill(0, client.top, client.left, client.bottom, COLOR_BTNFACE);
  fill(client.right, client.top, width, client.bottom, COLOR_BTNFACE);
  // A child's frame as Windows draws it: WS_BORDER a one-pixel line in the
  // window frame colour, then a client edge sunk in (two rings, dark on top
  // and left) or a static edge (one ring).
  auto ring = [&](LONG i, int top_left, int bottom_right) {
    fill(i, i, width - i, i + 1, top_left);
    fill(i, i, i + 1, height - i, top_left);
    fill(i, height - i - 1, width - i, height - i, bottom_right);
    fill(width - i - 1, i, width - i, height - i, bottom_right);
  };
  const bool framed = w.style & (WS_DLGFRAME | WS_THICKFRAME);
  if ((w.style & WS_CHILD) && !framed) {
    LONG inset = 0;
    if (w.style & WS_BORDER) {
      ring(0, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
      inset = 1;
    }
    if (w.ex_style & WS_EX_CLIENTEDGE) {
      ring(inset, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
      ring(inset + 1, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    } else if (w.ex_style & WS_EX_STATICEDGE) {
      ring(inset, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    }
  } else if (client.left > 0) {
    // The outer edge: light on top and left, dark on bottom and right.
    fill(0, 0, width, 1, COLOR_3DLIGHT);
    fill(0, 0, 1, height, COLOR_3DLIGHT);
    fill(0, height - 1, width, height, COLOR_3DDKSHADOW);
    fill(width - 1, 0, width, height, COLOR_3DDKSHADOW);
  }
  paint_window_scroll_bars(hdc, w);
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    bool active = w.queue && w.queue->active == w.handle;
    fill(client.left, client.left, width - client.left, client.top - 1,
         active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    std::u16string title;
    {
      UiLock lock(ui_mutex());
      title = w.text;
    }
    RECT bar{client.left + 4, client.left, width - client.left - 2, client.top - 1};
    gdi::draw_plain_text(hdc, bar, title, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT), false);
  }
  ReleaseDC(w.handle, hdc);
}

}  // namespace kemaro::platform::ui

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  if (!hWnd) {
    // NULL: every window is redrawn.
    for (auto& w : top_level_windows()) invalidate(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return TRUE;
  }
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  invalidate(w, lpRect, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0));
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  invalidate(w, lpRect, RDW_VALIDATE | RDW_NOCHILDREN);
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  bool pending;
  {
    UiLock lock(ui_mutex());
    pending = w->update_pending;
    if (lpRect) *lpRect = pending ? w->update : RECT{0, 0, 0, 0};
  }
  if (pending && bErase) {
    bool erase;
    {
      UiLock lock(ui_mutex());
      erase = w->erase_pending;
      w->erase_pending = false;
    }
    if (erase) {
      HDC hdc = GetDC(hWnd);
      SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
      ReleaseDC(hWnd, hdc);
    }
  }
  return pending ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  if (!find_window(hWnd)) return FALSE;
  paint_now(hWnd, false);
  return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN, UINT flags) {
  auto w = hWnd ? find_window(hWnd) : nullptr;
  if (hWnd && !w) return FALSE;
  if (!w) {
    for (auto& t : top_level_windows()) RedrawWindow(t->handle, nullptr, nullptr, flags);
    return TRUE;
  }
  if (flags & (RDW_INVALIDATE | RDW_VALIDATE | RDW_INTERNALPAINT | RDW_NOINTERNALPAINT | RDW_FRAME))
    invalidate(w, lprcUpdate, flags);
  if (flags & RDW_UPDATENOW) {
    paint_now(hWnd, flags & RDW_ALLCHILDREN || !(w->style & WS_CLIPCHILDREN));
  } else if (flags & RDW_ERASENOW) {
    bool erase;
    {
      UiLock lock(ui_mutex());
      erase = w->erase_pending;
      w->erase_pending = false;
    }
    if (erase) {
      HDC hdc = GetDC(hWnd);
      SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
      ReleaseDC(hWnd, hdc);
    }
  }
  return TRUE;
}
