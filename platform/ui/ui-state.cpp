// Enabled and shown states, focus, activation and capture, and geometry:
// rectangles, coordinates, hit tests, SetWindowPos.
#include <algorithm>
#include <atomic>

#include "ui/ui-window.h"
#include "win/base.h"
#include "win/errors.h"

namespace kemaro::platform::ui {
// Keeps track of which window is enabled, shown, focused, active, capturing the mouse and where it
// lies, and sends the messages that report each change. Showing, focusing, moving and raising a
// window meet in activate, which updates the queue's active window and the z-order before any
// message goes out. State changes are made inside short locked blocks and messages are sent after
// them, so a window procedure can call back in; since it may also destroy the window, handles are
// looked up again afterwards. Positions are worked out from parent-relative rectangles through the
// origin and client helpers, and rectangles exclude their right and bottom edges throughout.
std::vector<HWND>& top_level_z_order();
void note_beep(UINT type);

namespace {

// True when the focus of the window's own queue is the window itself or a descendant at any depth.
// A window without a queue answers false. Callers hold ui_mutex; the lookups inside IsChild lock
// it again, which the recursive mutex allows.
bool focus_inside(const std::shared_ptr<Window>& w) {
  HWND focus = w->queue ? w->queue->focus : nullptr;
  return focus && (focus == w->handle || IsChild(w->handle, focus));
}

}  // namespace

// Drops the focus without sending WM_KILLFOCUS. DestroyWindow calls it before its destroy
// messages, so the queue no longer names a window that is about to go.
void forget_focus_in(const std::shared_ptr<Window>& w) {
  UiLock lock(ui_mutex());
  if (focus_inside(w)) w->queue->focus = nullptr;
}

// Works on the top-level window above `window`, which must have a queue. `by_click` decides just
// the code sent in WM_ACTIVATE. No focus is set here directly; SetFocus reads the focus again
// after calling this.
void activate(const std::shared_ptr<Window>& window, bool by_click) {
  auto top = top_level_of(window);
  if (!top || top->destroyed) return;
  auto q = top->queue;
  HWND old;
  {
    UiLock lock(ui_mutex());
    old = q->active;
    // Already active: no messages are sent and the z-order stays as it is. This also stops a
    // WM_ACTIVATE handler that activates the same window from looping.
    if (old == top->handle) return;
    q->active = top->handle;
    // Bring it to the top of the z-order and remember it as its owner's
    // last active pop-up.
    auto& z = top_level_z_order();
    // Erasing before inserting keeps the handle in the list once, and also works when it was not
    // in the list at all.
    z.erase(std::remove(z.begin(), z.end(), top->handle), z.end());
    z.insert(z.begin(), top->handle);
    if (top->owner) {
      if (auto o = find_window_quiet(top->owner)) {
        o->last_active_popup = top->handle;
        publish_top_level(*o);
      }
    }
  }
  // The loser is told before the winner, and is skipped if it has been destroyed. Both messages
  // carry the other window in lParam.
  if (old && find_window_quiet(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top->handle));
  }
  SendMessageW(top->handle, WM_NCACTIVATE, TRUE, 0);
  SendMessageW(top->handle, WM_ACTIVATE, MAKEWPARAM(by_click ? WA_CLICKACTIVE : WA_ACTIVE, 0),
               reinterpret_cast<LPARAM>(old));
}

}  // namespace kemaro::platform::ui

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

// ---- enabled ---------------------------------------------------------------------

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  // The result is the earlier state, not success: TRUE means the window was disabled before. FALSE
  // stands for both an enabled window and a bad handle.
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  bool was_disabled;
  {
    UiLock lock(ui_mutex());
    was_disabled = (w->style & WS_DISABLED) != 0;
    // The window is already in the state asked for. With bEnable FALSE, !bEnable is true; if the
    // window was disabled too, the call returns TRUE and sends nothing.
    if (was_disabled == !bEnable) return was_disabled ? TRUE : FALSE;
    if (bEnable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
    }
  }
  if (!bEnable) {
    // The style bit is already set, so a WM_CANCELMODE handler that calls IsWindowEnabled gets
    // FALSE.
    SendMessageW(hWnd, WM_CANCELMODE, 0, 0);
    // A disabled window cannot keep the focus, nor can its children.
    bool inside;
    {
      UiLock lock(ui_mutex());
      inside = focus_inside(w);
    }
    // SetFocus works on the caller's queue, so a call from another thread must not use it here: it
    // would take the focus from the wrong thread.
    if (inside && w->queue == current_queue()) SetFocus(nullptr);
  }
  SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return was_disabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  // Looks at the window's own bit. A child inside a disabled parent still answers TRUE, although
  // SetFocus refuses it.
  auto w = find_window(hWnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// ---- shown ---------------------------------------------------------------------------

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  // For a local window the result is whether it was visible before. Apart from SW_HIDE, the
  // command value decides only whether a shown top-level window is activated.
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  if (w->foreign_pid) return forward_to_owner(*w, "show", nCmdShow) ? TRUE : FALSE;
  const bool was_visible = (w->style & WS_VISIBLE) != 0;
  const bool show = nCmdShow != SW_HIDE;
  const bool top = !(w->style & WS_CHILD);
  if (show != was_visible) {
    // Sent before WS_VISIBLE changes, so the handler still sees the old state. It may destroy the
    // window, hence the lookup that follows.
    SendMessageW(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!find_window_quiet(hWnd)) return was_visible;
    if (show) {
      {
        UiLock lock(ui_mutex());
        w->style |= WS_VISIBLE;
      }
      // A newly shown window paints all of itself, background first.
      invalidate(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    } else {
      bool inside, active;
      {
        UiLock lock(ui_mutex());
        inside = focus_inside(w);
        active = w->queue->active == hWnd;
      }
      // The focus moves while the window is still visible. A child hands it to its parent, a
      // top-level window to nobody.
      if (inside && w->queue == current_queue()) SetFocus(top ? nullptr : w->parent);
      {
        UiLock lock(ui_mutex());
        w->style &= ~WS_VISIBLE;
      }
      if (!top) {
        if (auto p = find_window_quiet(w->parent)) {
          RECT r = w->rect;
          RECT c = client_rect_in_window(*p);
          (void)c;
          // A child's rect is kept in its parent's client coordinates, so it can be passed as it
          // is to repaint what the child covered.
          invalidate(p, &r, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
      } else if (active) {
        {
          UiLock lock(ui_mutex());
          // Cleared before the owner is activated. Otherwise activate would take this window for
          // the old active one and send it the deactivation messages a second time.
          w->queue->active = nullptr;
        }
        SendMessageW(hWnd, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
        // The owner, when it is there and shown, becomes active.
        if (auto o = find_window_quiet(w->owner)) {
          if (o->style & WS_VISIBLE) activate(o, false);
        }
      }
    }
  }
  // Reached for a window that was already visible as well, so SW_SHOW on a visible window
  // activates it. The three excluded commands show without activating.
  if (show && top && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWMINNOACTIVE &&
      w->queue == current_queue()) {
    activate(w, false);
  }
  return was_visible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  auto w = find_window_quiet(hWnd);
  if (!w) return FALSE;
  UiLock lock(ui_mutex());
  // Needs WS_VISIBLE on each parent up to the top-level window too: a visible button in a hidden
  // dialog gives FALSE.
  return really_visible(*w) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hWnd) {
  auto w = find_window_quiet(hWnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hWnd) {
  auto w = find_window_quiet(hWnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// ---- focus and activation ------------------------------------------------------------

HWND WINAPI GetFocus(void) { return current_queue()->focus; }

// Returns the window that had the focus, or nullptr when there was none or the call was refused. A
// null `hWnd` takes the focus away from the thread's windows.
HWND WINAPI SetFocus(HWND hWnd) {
  auto q = current_queue();
  std::shared_ptr<Window> w;
  if (hWnd) {
    w = find_window(hWnd);
    if (!w) return nullptr;
    if (w->queue != q) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // A disabled window, or one inside a disabled parent, takes no focus.
    for (auto x = w; x; x = (x->style & WS_CHILD) ? find_window_quiet(x->parent) : nullptr) {
      if (x->style & WS_DISABLED) return nullptr;
      if (!(x->style & WS_CHILD)) break;
    }
  }
  HWND old;
  {
    UiLock lock(ui_mutex());
    old = q->focus;
  }
  // No change, so no messages; the top-level window is not activated either.
  if (old == hWnd) return old;
  if (w) {
    auto top = top_level_of(w);
    if (top && q->active != top->handle) {
      activate(top, false);
      // Activation gives the focus to the top-level window; go on to the
      // window asked for.
      UiLock lock(ui_mutex());
      // Read again because handlers run by activate may have moved the focus. With the earlier
      // value, WM_KILLFOCUS could go to a window that no longer has it.
      old = q->focus;
      if (old == hWnd) return old;
    }
  }
  // The new focus is recorded before the loser hears of it, so GetFocus in
  // WM_KILLFOCUS names the window that gains the focus.
  {
    UiLock lock(ui_mutex());
    q->focus = hWnd;
  }
  if (old && find_window_quiet(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  // The WM_KILLFOCUS handler may have destroyed the new window or moved the focus on; WM_SETFOCUS
  // would then report something untrue.
  if (hWnd && find_window_quiet(hWnd) && q->focus == hWnd)
    SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND WINAPI GetActiveWindow(void) { return current_queue()->active; }

HWND WINAPI SetActiveWindow(HWND hWnd) {
  auto w = find_window(hWnd);
  if (!w) return nullptr;
  if (w->queue != current_queue()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Read before activate overwrites it. A child handle is accepted and activates its top-level
  // window.
  HWND old = current_queue()->active;
  activate(w, false);
  return old;
}

namespace {
// One value for all threads, unlike the active window, which belongs to a queue. It is not cleared
// when the window goes, so readers must check the handle.
std::atomic<HWND> foreground{nullptr};
}

HWND WINAPI GetForegroundWindow(void) {
  // An unset or stale handle fails the lookup, and the caller's own active window is given
  // instead.
  HWND f = foreground.load();
  return find_window_quiet(f) ? f : current_queue()->active;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  if (w->foreign_pid) return forward_to_owner(*w, "foreground", 0) ? TRUE : FALSE;
  auto top = top_level_of(w);
  // Recorded even when another thread owns the window; activation is done just for the caller's
  // own queue.
  foreground = top->handle;
  if (top->queue == current_queue()) activate(top, false);
  return TRUE;
}

BOOL WINAPI BringWindowToTop(HWND hWnd) {
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  if (w->foreign_pid) return forward_to_owner(*w, "top", 0) ? TRUE : FALSE;
  if (!(w->style & WS_CHILD)) {
    // Activation already raises the window. One that is hidden or belongs to another thread is
    // moved in the list without being activated.
    if (w->queue == current_queue() && (w->style & WS_VISIBLE)) {
      activate(w, false);
    } else {
      UiLock lock(ui_mutex());
      auto& z = top_level_z_order();
      z.erase(std::remove(z.begin(), z.end(), hWnd), z.end());
      z.insert(z.begin(), hWnd);
    }
    return TRUE;
  }
  UiLock lock(ui_mutex());
  if (auto p = find_window_quiet(w->parent)) {
    auto& list = p->children;
    // The front of a child list is its top, as in the top-level list, and hit tests take the first
    // match from the front.
    list.erase(std::remove(list.begin(), list.end(), hWnd), list.end());
    list.insert(list.begin(), hWnd);
  }
  return TRUE;
}

HWND WINAPI GetLastActivePopup(HWND hWnd) {
  auto w = find_window(hWnd);
  if (!w) return nullptr;
  if (w->foreign_pid) return foreign_last_active_popup(*w);
  // The stored handle can outlast the pop-up or its ownership, so it is tested before use. The
  // window itself is the answer when no pop-up qualifies.
  HWND popup = w->last_active_popup;
  auto p = find_window_quiet(popup);
  // Only a pop-up still owned by the window and shown counts.
  if (p && p->owner == hWnd && (p->style & WS_VISIBLE)) return popup;
  return hWnd;
}

HWND WINAPI GetCapture(void) { return current_queue()->capture; }

HWND WINAPI SetCapture(HWND hWnd) {
  auto q = current_queue();
  HWND old = q->capture;
  if (hWnd && !find_window(hWnd)) return nullptr;
  // Stored before the loser hears of it, so GetCapture in WM_CAPTURECHANGED names the new window.
  // A null handle drops the capture; an invalid one leaves it unchanged.
  q->capture = hWnd;
  if (old && old != hWnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}

BOOL WINAPI ReleaseCapture(void) {
  auto q = current_queue();
  HWND old = q->capture;
  q->capture = nullptr;
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

// ---- geometry ----------------------------------------------------------------------

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return FALSE;
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  UiLock lock(ui_mutex());
  // Only the size is kept. A 200 by 100 window with a client area of {4, 23, 196, 96} gives {0, 0,
  // 192, 73}.
  RECT c = client_rect_in_window(*w);
  *lpRect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return FALSE;
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  UiLock lock(ui_mutex());
  // A child's rect is relative to its parent, so the corner is worked out anew. A child at {10,
  // 20, 60, 50} in a parent client area starting at (100, 100) gives {110, 120, 160, 150}.
  POINT o = window_origin_on_screen(*w);
  *lpRect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

namespace {

// Where a window's client area lies on the screen, and whether it counts x
// from the right (a mirrored window). The desktop and NULL are the screen.
struct ClientPlace {
  POINT origin{0, 0};
  // Needed just for mirroring; it stays 0 for the screen, which is not mirrored.
  LONG width = 0;
  bool mirrored = false;
};

// Resets `place` first, so the screen is origin (0, 0), unmirrored. False means a bad handle, with
// the last error set by find_window.
bool place_of(HWND hwnd, ClientPlace* place) {
  *place = ClientPlace{};
  if (!hwnd || hwnd == GetDesktopWindow()) return true;
  auto w = find_window(hwnd);
  if (!w) return false;
  UiLock lock(ui_mutex());
  place->origin = client_origin_on_screen(*w);
  const RECT c = client_rect_in_window(*w);
  place->width = c.right - c.left;
  place->mirrored = (w->ex_style & WS_EX_LAYOUTRTL) != 0;
  return true;
}

// With origin x 100 and width 200, x 30 becomes 130, or 100 + 200 - 30 = 270 when mirrored.
// from_screen undoes it: 270 - 100 = 170, and 200 - 170 = 30.
POINT to_screen(const ClientPlace& p, POINT pt) {
  return POINT{p.origin.x + (p.mirrored ? p.width - pt.x : pt.x), p.origin.y + pt.y};
}

POINT from_screen(const ClientPlace& p, POINT pt) {
  const LONG x = pt.x - p.origin.x;
  return POINT{p.mirrored ? p.width - x : x, pt.y - p.origin.y};
}

}  // namespace

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  ClientPlace from, to;
  if (!place_of(hWndFrom, &from) || !place_of(hWndTo, &to)) return 0;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) lpPoints[i] = from_screen(to, to_screen(from, lpPoints[i]));
  // An offset of zero is a valid answer, so a caller tells it from failure by the last error,
  // which is cleared here.
  SetLastError(ERROR_SUCCESS);
  // The result packs the shift of the origin, x in the low word and y in the high one. From a
  // client area at (100, 50) to one at (30, 20) it is 70 and 30. This works with no points too.
  const POINT zero = from_screen(to, to_screen(from, POINT{0, 0}));
  return MAKELONG(static_cast<SHORT>(zero.x), static_cast<SHORT>(zero.y));
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  ClientPlace p;
  // A null window is refused here, although place_of would accept it as the screen.
  if (!lpPoint || !hWnd || !place_of(hWnd, &p)) return FALSE;
  *lpPoint = from_screen(p, *lpPoint);
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  ClientPlace p;
  if (!lpPoint || !hWnd || !place_of(hWnd, &p)) return FALSE;
  *lpPoint = to_screen(p, *lpPoint);
  return TRUE;
}

HWND WINAPI ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags) {
  auto w = find_window(hwnd);
  if (!w) return nullptr;
  UiLock lock(ui_mutex());
  const RECT c = client_rect_in_window(*w);
  // `pt` is in client coordinates. Outside the client area the answer is nullptr; inside it but on
  // no child, it is `hwnd` itself. Only direct children are tried.
  if (pt.x < 0 || pt.y < 0 || pt.x >= c.right - c.left || pt.y >= c.bottom - c.top) return nullptr;
  for (HWND h : w->children) {
    auto child = find_window_quiet(h);
    if (!child) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(child->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (child->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (child->ex_style & WS_EX_TRANSPARENT)) continue;
    const RECT& r = child->rect;
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return h;
  }
  return hwnd;
}

HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point) {
  return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL);
}

namespace {
// Group boxes and statics without SS_NOTIFY answer Windows' hit test with
// HTTRANSPARENT: a point on them goes on to the siblings below, so a check
// box inside a group box gets its clicks.
bool transparent_to_hits(const Window& w) {
  // A program's own class is not affected, even if it is named like a system one.
  if (!w.cls || !w.cls->system) return false;
  std::u16string name = w.cls->name;
  for (auto& c : name) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  // The low four bits hold the button's kind, so other style bits must be masked off before
  // comparing.
  if (name == u"button") return (w.style & 0x0F) == 0x07;  // BS_GROUPBOX
  if (name == u"static") return !(w.style & 0x0100);        // SS_NOTIFY
  return false;
}

// Returns the window itself when no child takes the point. `screen` stays in screen coordinates at
// each level, so each child's origin is computed anew. The caller holds ui_mutex.
HWND deepest_at(const std::shared_ptr<Window>& w, POINT screen) {
  for (HWND h : w->children) {
    auto child = find_window_quiet(h);
    if (!child || !(child->style & WS_VISIBLE)) continue;
    POINT o = window_origin_on_screen(*child);
    const LONG cw = child->rect.right - child->rect.left, ch = child->rect.bottom - child->rect.top;
    if (screen.x >= o.x && screen.x < o.x + cw && screen.y >= o.y && screen.y < o.y + ch) {
      // Hit tests do not see disabled children: the point belongs to the parent.
      if (child->style & WS_DISABLED) return w->handle;
      if (transparent_to_hits(*child)) continue;
      return deepest_at(child, screen);
    }
  }
  return w->handle;
}
}  // namespace

HWND WINAPI WindowFromPoint(POINT Point) {
  UiLock lock(ui_mutex());
  for (HWND h : top_level_z_order()) {
    auto w = find_window_quiet(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    // A top-level rect is already in screen coordinates. A disabled top-level window is still
    // found; the disabled test applies to children.
    const RECT& r = w->rect;
    if (Point.x >= r.left && Point.x < r.right && Point.y >= r.top && Point.y < r.bottom) return deepest_at(w, Point);
  }
  return nullptr;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  WINDOWPOS pos{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
  {
    UiLock lock(ui_mutex());
    // The fields are filled with the current values, so the WM_WINDOWPOSCHANGING handler sees real
    // numbers. It may edit `pos`, and the new rectangle is taken from there.
    if (uFlags & SWP_NOMOVE) {
      pos.x = w->rect.left;
      pos.y = w->rect.top;
    }
    if (uFlags & SWP_NOSIZE) {
      pos.cx = w->rect.right - w->rect.left;
      pos.cy = w->rect.bottom - w->rect.top;
    }
  }
  if (!(uFlags & SWP_NOSENDCHANGING)) SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if (!find_window_quiet(hWnd)) return FALSE;
  RECT old;
  bool moved, sized;
  {
    UiLock lock(ui_mutex());
    old = w->rect;
    // A negative size counts as 0. `moved` and `sized` compare actual rectangles, so asking for
    // the present position is no move.
    RECT next{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
    moved = next.left != old.left || next.top != old.top;
    sized = (next.right - next.left) != (old.right - old.left) || (next.bottom - next.top) != (old.bottom - old.top);
    w->rect = next;
    if (sized) ensure_surface(*w);
    if (!(uFlags & SWP_NOZORDER)) {
      std::vector<HWND>* list = &top_level_z_order();
      if (w->style & WS_CHILD) {
        if (auto p = find_window_quiet(w->parent)) list = &p->children;
      }
      // Erased before the search, so the position found stays valid. Moving A after B in A, B, C
      // leaves B, C and then gives B, A, C. A handle that is not in the list puts the window at
      // the top.
      list->erase(std::remove(list->begin(), list->end(), hWnd), list->end());
      auto at = list->begin();
      if (pos.hwndInsertAfter == HWND_BOTTOM) {
        at = list->end();
      } else if (pos.hwndInsertAfter != HWND_TOP && pos.hwndInsertAfter != HWND_TOPMOST &&
                 pos.hwndInsertAfter != HWND_NOTOPMOST) {
        auto after = std::find(list->begin(), list->end(), pos.hwndInsertAfter);
        at = after == list->end() ? list->begin() : after + 1;
      }
      list->insert(at, hWnd);
    }
  }
  // The new rectangle is stored by now, so the window is first painted in its new place.
  if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
  if ((moved || sized || (uFlags & SWP_FRAMECHANGED)) && !(uFlags & SWP_NOREDRAW)) {
    if (w->style & WS_CHILD) {
      if (auto p = find_window_quiet(w->parent)) invalidate(p, &old, RDW_INVALIDATE | RDW_ERASE);
    }
    invalidate(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  if (!(uFlags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) && (w->style & WS_VISIBLE) &&
      w->queue == current_queue()) {
    activate(w, false);
  }
  // WM_WINDOWPOSCHANGED reports what really happened: with flags 0 and only a new size, SWP_NOMOVE
  // is added.
  pos.flags = uFlags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (!(w->style & WS_CHILD)) publish_top_level(*w);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL, DWORD dwExStyle) {
  if (!lpRect) return FALSE;
  Window probe;
  probe.style = dwStyle;
  if (!(dwStyle & (WS_CHILD | WS_POPUP))) probe.style |= WS_CAPTION;
  probe.ex_style = dwExStyle;
  // Measures the frame on a 1000 by 1000 probe. With WS_CAPTION and WS_THICKFRAME its client area
  // is {4, 23, 996, 996}, so {0, 0, 300, 200} grows to {-4, -23, 304, 204}.
  probe.rect = RECT{0, 0, 1000, 1000};
  RECT c = client_rect_in_window(probe);
  lpRect->left -= c.left;
  lpRect->top -= c.top;
  lpRect->right += 1000 - c.right;
  lpRect->bottom += 1000 - c.bottom;
  return TRUE;
}

BOOL WINAPI MessageBeep(UINT uType) {
  note_beep(uType);
  return TRUE;
}

// ---- rectangles --------------------------------------------------------------------

BOOL WINAPI SetRect(LPRECT r, int l, int t, int rt, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rt, b};
  return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT r) {
  if (!r) return FALSE;
  *r = RECT{0, 0, 0, 0};
  return TRUE;
}

// Null, zero-sized and inverted rectangles all count as empty; UnionRect relies on this.
BOOL WINAPI IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

BOOL WINAPI PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  // Negative amounts shrink and nothing is clamped: {0, 0, 10, 10} by -6 becomes {6, 6, 4, 4},
  // which IsRectEmpty calls empty.
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}

BOOL WINAPI IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // Built in a local first, so `d` may be the same rectangle as `a` or `b`. Rectangles that only
  // share an edge give an empty result and FALSE.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.right <= r.left || r.bottom <= r.top) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}

BOOL WINAPI UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // An empty rectangle is left out instead of stretching the result: {0, 0, 0, 0} with {50, 50,
  // 60, 60} gives the second one unchanged.
  const bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (ea) {
    *d = *b;
  } else if (eb) {
    *d = *a;
  } else {
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  }
  return TRUE;
}

BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL WINAPI CopyRect(LPRECT d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
