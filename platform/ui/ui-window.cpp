// Windows: creation and destruction, the handle table of windows, window
// data slots, text, relations and geometry.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "core/utf.h"
#include "gdi/gdi-bitmap.h"
#include "text/codepage.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/controls.h"
#include "win/system-metrics.h"
#include "win/errors.h"

namespace kemaro::platform::ui {
namespace {

// Creates windows, finds them by handle, links them to parents, owners and siblings, and takes
// them apart again. One table maps handle values to shared Window objects and a separate list
// holds the top-level windows in z-order; a recursive mutex guards both, so locking helpers can
// call one another. create_window enters a window in the table before its first message, so the
// procedure can already use the handle. DestroyWindow hides the window, destroys the owned ones,
// sends WM_DESTROY downwards and WM_NCDESTROY from the leaves up, then unlinks. A held pointer
// outlives the table entry, and `destroyed` marks it as dead.
struct WindowTable {
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
  std::vector<HWND> top_level;  // z-order, top first
  // Handle values grow and are never used twice, so a stale handle never
  // reaches a newer window.
  uintptr_t next = 0x10020;
  // The default layout for new top-level windows; create_window tests its LAYOUT_RTL bit.
  DWORD process_layout = 0;
};

WindowTable& table() {
  static WindowTable* t = new WindowTable;  // outlives static destructors
  return *t;
}

// Frame widths of the plain classic look.
constexpr int kCaptionHeight = 19;

// The width on each side. The first three styles exclude one another, widest first, and the edge
// styles add to them: WS_BORDER with WS_EX_CLIENTEDGE gives 1 + 2 = 3. A caption without a thick
// frame gives 3, because WS_CAPTION contains WS_DLGFRAME.
int border_width(DWORD style, DWORD ex_style) {
  int b = 0;
  if (style & WS_THICKFRAME) {
    b = 4;
  } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
    b = 3;
  } else if (style & WS_BORDER) {
    b = 1;
  }
  if (ex_style & WS_EX_CLIENTEDGE) b += 2;
  if (ex_style & WS_EX_STATICEDGE) b += 1;
  return b;
}

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set. A plain non-zero test
// would give every bordered window a caption.
bool has_caption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

}  // namespace

// Recursive because code that holds it calls find_window_quiet and other helpers that lock it
// again. It is not freed, so it can still be used while static objects are destroyed.
std::recursive_mutex& ui_mutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

void ui_log(const std::string& text) {
  const std::string line = "kemaro ui: " + text + "\n";
  OutputDebugStringA(line.c_str());
}

// Leaves the last error alone, unlike find_window. The pointer returned keeps the object alive but
// not the window: after sending a message, look the handle up again or test `destroyed`.
std::shared_ptr<Window> find_window_quiet(HWND hwnd) {
  UiLock lock(ui_mutex());
  auto& t = table();
  auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == t.windows.end() || it->second->destroyed) return nullptr;
  // A window of another process is checked at each lookup. Once its process is gone the entry is
  // marked and answers no more, but it stays in the map.
  if (it->second->foreign_pid && !foreign_alive(*it->second)) {
    it->second->destroyed = true;
    return nullptr;
  }
  return it->second;
}

// Gives a window of another process a local handle. The same process and handle get the same local
// handle again with a fresh title; a new one is made if the earlier proxy was marked destroyed.
HWND foreign_proxy(DWORD pid, uintptr_t handle, const std::u16string& cls, const std::u16string& title) {
  UiLock lock(ui_mutex());
  auto& t = table();
  for (auto& [value, w] : t.windows) {
    if (w->foreign_pid == pid && w->foreign_handle == handle && !w->destroyed) {
      w->text = title;
      return w->handle;
    }
  }
  static std::map<std::u16string, std::shared_ptr<WindowClass>>* classes =
      new std::map<std::u16string, std::shared_ptr<WindowClass>>;
  // Classes for proxies are kept by name in a map of their own, apart from the ones lookup_class
  // finds.
  auto& c = (*classes)[cls];
  if (!c) {
    c = std::make_shared<WindowClass>();
    c->name = cls;
    c->proc = DefWindowProcW;
  }
  auto w = std::make_shared<Window>();
  w->handle = reinterpret_cast<HWND>(t.next);
  t.next += 4;
  w->cls = c;
  w->style = WS_POPUP | WS_VISIBLE;
  w->text = title;
  w->proc = DefWindowProcW;
  w->foreign_pid = pid;
  w->foreign_handle = handle;
  // Entered in the handle table but not in the top-level list, so EnumWindows and WindowFromPoint
  // do not come across it. It also has no queue.
  t.windows.emplace(reinterpret_cast<uintptr_t>(w->handle), w);
  return w->handle;
}

std::shared_ptr<Window> find_window(HWND hwnd) {
  auto w = find_window_quiet(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

std::vector<std::shared_ptr<Window>> top_level_windows() {
  UiLock lock(ui_mutex());
  std::vector<std::shared_ptr<Window>> out;
  // Handle values grow, so sorting by them gives the order of creation, not the z-order. The
  // result is a snapshot, which lets DestroyWindow close windows while walking it.
  std::map<uintptr_t, std::shared_ptr<Window>> by_age;
  for (HWND h : table().top_level) {
    if (auto w = find_window_quiet(h)) by_age.emplace(reinterpret_cast<uintptr_t>(h), w);
  }
  for (auto& [value, w] : by_age) out.push_back(w);
  return out;
}

std::vector<HWND>& top_level_z_order() { return table().top_level; }

namespace {

// The area inside the frame and caption: the client area and the standard
// scroll bars.
RECT inside_frame(const Window& w) {
  const LONG width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  const int b = border_width(w.style, w.ex_style);
  // In window coordinates. A 200 by 100 window with WS_CAPTION and WS_THICKFRAME gives {4, 4 + 19,
  // 196, 96}.
  RECT r{b, b + (has_caption(w.style) ? kCaptionHeight : 0), width - b, height - b};
  // A window smaller than its frame gets an empty area, not an inverted one: at width 6 with
  // border 4, right would be 2 and is raised to 4.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// With own_scroll_bars set, the scroll styles take no space from the client area.
bool has_bar(const Window& w, DWORD style_bit) { return (w.style & style_bit) && !w.own_scroll_bars; }

}  // namespace

// Relative to the window's own corner, not to the screen or the parent. Space for a bar is taken
// as soon as its style bit is set.
RECT client_rect_in_window(const Window& w) {
  RECT r = inside_frame(w);
  // The vertical bar stands at the right of the client area, the
  // horizontal one below it.
  if (has_bar(w, WS_VSCROLL)) r.right = std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
  if (has_bar(w, WS_HSCROLL)) r.bottom = std::max(r.top, r.bottom - GetSystemMetrics(SM_CYHSCROLL));
  return r;
}

RECT scroll_bar_in_window(const Window& w, int bar) {
  const RECT inside = inside_frame(w), client = client_rect_in_window(w);
  // The bar fills the strip between the client area and the frame. It ends where the client area
  // ends, so with two bars the corner between them belongs to neither.
  if (bar == SB_VERT && has_bar(w, WS_VSCROLL)) return RECT{client.right, client.top, inside.right, client.bottom};
  if (bar == SB_HORZ && has_bar(w, WS_HSCROLL)) return RECT{client.left, client.bottom, client.right, inside.bottom};
  return RECT{0, 0, 0, 0};
}

int scroll_bar_hit(HWND hwnd, POINT screen) {
  auto w = find_window_quiet(hwnd);
  if (!w) return 0;
  UiLock lock(ui_mutex());
  const POINT origin = window_origin_on_screen(*w);
  // Bar rectangles are in window coordinates, so the point is moved there first. A missing bar
  // yields an empty rectangle, which no point can hit.
  const POINT at{screen.x - origin.x, screen.y - origin.y};
  for (int bar : {SB_VERT, SB_HORZ}) {
    const RECT r = scroll_bar_in_window(*w, bar);
    if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
  }
  return 0;
}

void keep_scroll_bars_in_client(HWND hwnd) {
  if (auto w = find_window_quiet(hwnd)) {
    UiLock lock(ui_mutex());
    w->own_scroll_bars = true;
  }
}

// Calls client_origin_on_screen for the parent, which calls back here, so the pair climbs to the
// top-level window. A child whose parent is gone is placed by its rect alone.
POINT window_origin_on_screen(const Window& w) {
  if (!(w.style & WS_CHILD) || !w.parent) return POINT{w.rect.left, w.rect.top};
  auto parent = find_window_quiet(w.parent);
  if (!parent) return POINT{w.rect.left, w.rect.top};
  POINT p = client_origin_on_screen(*parent);
  if (parent->ex_style & WS_EX_LAYOUTRTL) {
    // A mirrored parent places its children from its right edge.
    const RECT c = client_rect_in_window(*parent);
    // With a parent client area at x 100 and 200 wide, a child from 10 to 60 starts at 100 + 200 -
    // 60 = 240 and ends at 290, 10 short of the right edge.
    return POINT{p.x + (c.right - c.left) - w.rect.right, p.y + w.rect.top};
  }
  return POINT{p.x + w.rect.left, p.y + w.rect.top};
}

POINT client_origin_on_screen(const Window& w) {
  POINT p = window_origin_on_screen(w);
  RECT c = client_rect_in_window(w);
  return POINT{p.x + c.left, p.y + c.top};
}

// Climbs by WS_CHILD and parent, not by owner. If a parent is gone, the last window reached is
// returned; the result is null only for null input.
std::shared_ptr<Window> top_level_of(const std::shared_ptr<Window>& window) {
  auto w = window;
  while (w && (w->style & WS_CHILD) && w->parent) {
    auto parent = find_window_quiet(w->parent);
    if (!parent) break;
    w = parent;
  }
  return w;
}

bool really_visible(const Window& window) {
  const Window* w = &window;
  std::shared_ptr<Window> hold;
  for (;;) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!(w->style & WS_CHILD) || !w->parent) return true;
    // `hold` keeps the parent alive while `w` points into it. A child whose parent is gone counts
    // as not visible.
    hold = find_window_quiet(w->parent);
    if (!hold) return false;
    w = hold.get();
  }
}

static RECT intersect(RECT a, const RECT& b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
  // Without overlap the result has no size but is not inverted: 0 to 10 against 20 to 30 gives 20
  // to 20. Further intersections therefore still work.
  if (a.right < a.left) a.right = a.left;
  if (a.bottom < a.top) a.bottom = a.top;
  return a;
}

POINT client_origin_on_surface(const Window& w) {
  auto self = find_window_quiet(w.handle);
  auto top = top_level_of(self);
  // Children paint on the bitmap of their top-level window, which starts at that window's outer
  // corner, so the corner is subtracted from the screen position. Without a top-level window the
  // screen position itself is returned.
  POINT c = client_origin_on_screen(w);
  if (!top) return c;
  return POINT{c.x - top->rect.left, c.y - top->rect.top};
}

RECT visible_client_on_surface(const Window& window, bool whole_window) {
  auto self = find_window_quiet(window.handle);
  auto top = top_level_of(self);
  if (!top) return RECT{0, 0, 0, 0};
  const POINT top_origin{top->rect.left, top->rect.top};
  auto on_surface = [&](const Window& w, bool whole) {
    POINT o = whole ? window_origin_on_screen(w) : client_origin_on_screen(w);
    RECT r = whole ? RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top} : client_rect_in_window(w);
    // The origin already includes the frame, so the client rectangle is shifted to start at 0.
    // Otherwise a frame of 4 and 23 would be counted twice.
    if (!whole) {
      r.right -= r.left;
      r.bottom -= r.top;
      r.left = r.top = 0;
    }
    return RECT{o.x - top_origin.x + r.left, o.y - top_origin.y + r.top, o.x - top_origin.x + r.right,
                o.y - top_origin.y + r.bottom};
  };
  RECT clip = on_surface(window, whole_window);
  std::shared_ptr<Window> w = self;
  while (w && (w->style & WS_CHILD) && w->parent) {
    w = find_window_quiet(w->parent);
    if (!w) break;
    // Each ancestor cuts with its client area even when `whole_window` is set, since a child
    // cannot paint over its parent's frame. Siblings lying above are not cut out.
    clip = intersect(clip, on_surface(*w, false));
  }
  clip = intersect(clip, RECT{0, 0, top->rect.right - top->rect.left, top->rect.bottom - top->rect.top});
  return clip;
}

void ensure_surface(Window& w) {
  // A child has no bitmap of its own. For other windows at least 1 by 1 pixel is made, even when
  // the rectangle is empty.
  if ((w.style & WS_CHILD) && w.parent) return;
  const LONG width = std::max<LONG>(1, w.rect.right - w.rect.left);
  const LONG height = std::max<LONG>(1, w.rect.bottom - w.rect.top);
  // Same size: the bitmap and what is painted on it stay. If making a new one fails below, the old
  // one is kept as well.
  if (w.surface && w.surface->width() == width && w.surface->height() == height) return;
  auto bitmap = gdi::Bitmap::make(width, height, gdi::device_format(32), false, false);
  if (!bitmap) return;
  if (w.surface) {
    // Keep what was painted where the new size still covers it.
    const LONG cw = std::min(width, w.surface->width()), ch = std::min(height, w.surface->height());
    for (LONG y = 0; y < ch; ++y) {
      // Copied row by row because rows of the two bitmaps can differ in length; the factor 4 is
      // the bytes of a 32-bit pixel.
      std::copy_n(w.surface->row(y), static_cast<size_t>(cw) * 4, bitmap->row(y));
    }
  }
  w.surface = std::move(bitmap);
}

DWORD& process_default_layout() { return table().process_layout; }

// Removes all windows of one queue without sending them any message. Unlike DestroyWindow, it does
// not need to run on their thread.
void forget_thread_windows(const std::shared_ptr<Queue>& queue) {
  std::vector<HWND> gone, tops;
  {
    UiLock lock(ui_mutex());
    auto& t = table();
    for (auto it = t.windows.begin(); it != t.windows.end();) {
      auto& w = it->second;
      if (w->queue != queue) {
        ++it;
        continue;
      }
      w->destroyed = true;
      w->surface.reset();
      if (w->cls) --w->cls->windows;
      gone.push_back(w->handle);
      if (!(w->style & WS_CHILD)) tops.push_back(w->handle);
      // erase returns the next entry, so the loop goes on without touching the freed one. What is
      // needed from `w` has to be read before this.
      it = t.windows.erase(it);
    }
    auto drop = [&](std::vector<HWND>& list) {
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](HWND h) { return std::find(gone.begin(), gone.end(), h) != gone.end(); }),
                 list.end());
    };
    drop(t.top_level);
    // Windows of other threads may have had some of these as children, so their lists are cleaned
    // too.
    for (auto& [value, w] : t.windows) drop(w->children);
  }
  // Done after the lock is released, from handles collected before the windows were erased.
  for (HWND h : tops) withdraw_top_level(h);
}

}  // namespace kemaro::platform::ui

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

namespace kemaro::platform::ui {
std::shared_ptr<WindowClass> lookup_class(LPCWSTR name, HINSTANCE instance);
void remove_window_timers(HWND hwnd);
void wake_queue(const std::shared_ptr<Queue>& queue);
}  // namespace kemaro::platform::ui

namespace {

// The name a class argument stands for: a string, or an atom in the low word.
LRESULT send_w(HWND h, UINT m, WPARAM w, LPARAM l) { return send_message(h, m, w, l, true); }

void notify_parents_of(const std::shared_ptr<Window>& w, UINT event) {
  if (!(w->style & WS_CHILD) || (w->ex_style & WS_EX_NOPARENTNOTIFY)) return;
  HWND child = w->handle;
  HWND parent = w->parent;
  const WORD id = static_cast<WORD>(w->id);
  // Windows tells each ancestor in turn, up to the top-level window.
  while (parent) {
    auto p = find_window_quiet(parent);
    if (!p) break;
    // Each ancestor gets the original child in lParam, not the window one level below it. The id
    // shares wParam with the event, so only its low 16 bits fit.
    send_w(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(child));
    // The ancestor that ends the chain has still been told; the style only stops the message from
    // going higher.
    if (!(p->style & WS_CHILD) || (p->ex_style & WS_EX_NOPARENTNOTIFY)) break;
    parent = p->parent;
  }
}

// Takes a window out of every list; it answers no more.
void unlink(const std::shared_ptr<Window>& w) {
  UiLock lock(ui_mutex());
  // From here on lookups of this handle fail. The caller's pointer keeps the object alive after
  // the table entry is erased below.
  w->destroyed = true;
  auto& t = table();
  if (w->parent) {
    if (auto p = find_window_quiet(w->parent)) {
      auto& list = p->children;
      list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
    }
  }
  t.top_level.erase(std::remove(t.top_level.begin(), t.top_level.end(), w->handle), t.top_level.end());
  t.windows.erase(reinterpret_cast<uintptr_t>(w->handle));
  // Matches the increment in create_window, so a window must be unlinked once only.
  if (w->cls) --w->cls->windows;
  if (w->queue) {
    // The queue stores bare handles; left in place, GetFocus, GetActiveWindow or GetCapture would
    // return a dead window.
    if (w->queue->focus == w->handle) w->queue->focus = nullptr;
    if (w->queue->active == w->handle) w->queue->active = nullptr;
    if (w->queue->capture == w->handle) w->queue->capture = nullptr;
  }
  remove_window_timers(w->handle);
  w->surface.reset();
}

void send_destroy(const std::shared_ptr<Window>& w) {
  send_w(w->handle, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    UiLock lock(ui_mutex());
    // Copied after WM_DESTROY was handled, since the handler may have added or destroyed children,
    // and so that the loop survives changes to the list.
    children = w->children;
  }
  for (HWND c : children) {
    if (auto child = find_window_quiet(c)) {
      // Makes DestroyWindow on this child return at once if a handler calls it, so the child is
      // not taken apart twice.
      child->destroying = true;
      send_destroy(child);
    }
  }
}

void finish_destroy(const std::shared_ptr<Window>& w) {
  std::vector<HWND> children;
  {
    UiLock lock(ui_mutex());
    children = w->children;
  }
  for (HWND c : children) {
    // Children finish before their parent. For P with child C the order is WM_DESTROY to P, then
    // C, then WM_NCDESTROY to C, then P.
    if (auto child = find_window_quiet(c)) finish_destroy(child);
  }
  // The last message sent here, while the handle still works; unlink comes after it.
  send_w(w->handle, WM_NCDESTROY, 0, 0);
  if (!(w->style & WS_CHILD)) withdraw_top_level(w->handle);
  unlink(w);
}

std::u16string class_key(LPCWSTR name);

// Serves both character widths. The lookup uses the wide names, while `ansi_class` and `ansi_name`
// keep the caller's own pointers for the ANSI creation messages. A failure at any stage returns
// nullptr.
HWND create_window(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                   int height, HWND parent_handle, HMENU menu, HINSTANCE instance, LPVOID param, bool unicode,
                   const void* ansi_class, const void* ansi_name) {
  register_system_classes();
  if (!(style & WS_CHILD)) attach_display_if_wanted();
  auto cls = lookup_class(class_name, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  std::shared_ptr<Window> parent;
  const bool message_only = parent_handle == HWND_MESSAGE;
  // HWND_MESSAGE is a marker, not a handle in the table, so it is cleared before find_window would
  // reject it.
  if (message_only) parent_handle = nullptr;
  if (parent_handle) {
    parent = find_window(parent_handle);
    if (!parent) return nullptr;
  }
  if ((style & WS_CHILD) && !parent) {
    SetLastError(message_only ? ERROR_INVALID_PARAMETER : ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto w = std::make_shared<Window>();
  auto queue = current_queue();
  {
    UiLock lock(ui_mutex());
    auto& t = table();
    w->handle = reinterpret_cast<HWND>(t.next);
    t.next += 4;
    w->cls = cls;
    ++cls->windows;
    w->queue = queue;
    w->thread_id = queue->thread_id;
    // WS_VISIBLE is held back until the ShowWindow call at the end. If it were set now, that call
    // would see no change and skip WM_SHOWWINDOW and the first painting.
    w->style = style & ~(WS_VISIBLE);
    w->ex_style = ex_style;
    // An overlapped window always has a caption and clips its siblings.
    if (!(style & (WS_CHILD | WS_POPUP))) w->style |= WS_CAPTION | WS_CLIPSIBLINGS;
    if (w->style & WS_CHILD) {
      w->parent = parent->handle;
      // For a child the menu argument carries the control's id, which GetDlgItem compares.
      w->id = reinterpret_cast<LONG_PTR>(menu);
      // Mirroring passes from parent to child unless the parent forbids it. Top-level windows take
      // it from the process default instead.
      if ((parent->ex_style & WS_EX_LAYOUTRTL) && !(parent->ex_style & WS_EX_NOINHERITLAYOUT))
        w->ex_style |= WS_EX_LAYOUTRTL;
    } else {
      // The owner of a top-level window is the parent's top-level window.
      if (parent) w->owner = top_level_of(parent)->handle;
      w->id = reinterpret_cast<LONG_PTR>(menu);
      if (t.process_layout & LAYOUT_RTL) w->ex_style |= WS_EX_LAYOUTRTL;
    }
    const bool top = !(w->style & WS_CHILD);
    // The x value alone asks for the default place, and y is then ignored: a top-level window with
    // x CW_USEDEFAULT and y 300 lands at (40, 40). Width decides for height in the same way.
    if (top && x == CW_USEDEFAULT) {
      x = 40;
      y = 40;
    } else if (x == CW_USEDEFAULT) {
      x = y = 0;
    }
    if (width == CW_USEDEFAULT) {
      width = top ? 640 : 0;
      height = top ? 480 : 0;
    }
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    // Copied from the class, so a later change through SetWindowLongPtr affects this window alone.
    w->proc = cls->proc;
    w->unicode = cls->unicode;
    w->instance = instance;
    // Zero-filled bytes that GetWindowLongPtr and SetWindowLongPtr reach by offsets from 0; a
    // negative count gives none.
    w->extra.assign(static_cast<size_t>(std::max(0, cls->wnd_extra)), 0);
    // Must come before WM_NCCREATE, whose handler may already look the window up or create
    // children in it.
    t.windows.emplace(reinterpret_cast<uintptr_t>(w->handle), w);
    if (top) {
      t.top_level.insert(t.top_level.begin(), w->handle);
      ensure_surface(*w);
    } else {
      // A new child goes below its existing siblings, while a new top-level window goes on top of
      // the others.
      parent->children.push_back(w->handle);
    }
  }
  const HWND hwnd = w->handle;
  // Holds the resolved position and size but the caller's own style, WS_VISIBLE included, although
  // the window does not have that bit yet.
  CREATESTRUCTW cs{param,  instance, menu, parent_handle, height, width, y, x, static_cast<LONG>(style),
                   window_name, class_name, ex_style};
  LRESULT ok;
  if (unicode) {
    ok = call_window(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs), true);
  } else {
    CREATESTRUCTA csa;
    // The two structures have the same layout and differ just in the type of the two string
    // pointers, which are then set to the ANSI originals.
    std::memcpy(&csa, &cs, sizeof csa);
    csa.lpszName = static_cast<LPCSTR>(ansi_name);
    csa.lpszClass = static_cast<LPCSTR>(ansi_class);
    ok = call_window(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&csa), false);
  }
  w->created = true;
  if (!ok) {
    // A refused WM_NCCREATE is followed by WM_NCDESTROY alone, without WM_DESTROY. Nothing is left
    // to do if the handler has already destroyed the window.
    if (!w->destroyed) {
      send_w(hwnd, WM_NCDESTROY, 0, 0);
      unlink(w);
    }
    return nullptr;
  }
  LRESULT created;
  if (unicode) {
    created = call_window(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), true);
  } else {
    CREATESTRUCTA csa;
    std::memcpy(&csa, &cs, sizeof csa);
    csa.lpszName = static_cast<LPCSTR>(ansi_name);
    csa.lpszClass = static_cast<LPCSTR>(ansi_class);
    created = call_window(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&csa), false);
  }
  // After WM_NCCREATE has succeeded, a refusal takes the full DestroyWindow path, so WM_DESTROY is
  // sent too.
  if (created == -1 || w->destroyed) {
    if (!w->destroyed) DestroyWindow(hwnd);
    return nullptr;
  }
  RECT client;
  GetClientRect(hwnd, &client);
  send_w(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  send_w(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  // Each message sent so far may have ended in DestroyWindow; the handle must not be announced to
  // the parents or returned then.
  if (w->destroyed) return nullptr;
  notify_parents_of(w, WM_CREATE);
  if (!(w->style & WS_CHILD)) publish_top_level(*w);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return w->destroyed ? nullptr : hwnd;
}

}  // namespace

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  return create_window(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu,
                       hInstance, lpParam, true, nullptr, nullptr);
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  std::u16string cls, name;
  LPCWSTR wide_class = reinterpret_cast<LPCWSTR>(lpClassName);  // an atom stays an atom
  // An atom is a small number in place of a pointer, so converting it as a string would read from
  // an invalid address.
  if (!IS_INTRESOURCE_ATOM(lpClassName)) {
    cls = multibyte_to_wide(lpClassName, CP_ACP);
    wide_class = cls.c_str();
  }
  // A missing title stays null instead of becoming an empty string. `cls` and `name` own the
  // converted text until create_window returns.
  if (lpWindowName) name = multibyte_to_wide(lpWindowName, CP_ACP);
  return create_window(dwExStyle, wide_class, lpWindowName ? name.c_str() : nullptr, dwStyle, X, Y, nWidth, nHeight,
                       hWndParent, hMenu, hInstance, lpParam, false, lpClassName, lpWindowName);
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  if (w->queue != current_queue()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A handler that destroys the window again during its own destruction gets TRUE, and the outer
  // call finishes the work.
  if (w->destroying) return TRUE;
  w->destroying = true;
  const bool top = !(w->style & WS_CHILD);
  bool was_active = false;
  // Owner and active state are read now because handlers may change them and unlink clears the
  // queue's active window.
  HWND owner = w->owner;
  {
    UiLock lock(ui_mutex());
    was_active = w->queue->active == hWnd;
  }
  if (w->style & WS_VISIBLE) {
    // Hidden without the messages of ShowWindow; what it covered repaints.
    if (!top) {
      if (auto p = find_window_quiet(w->parent)) {
        RECT r = w->rect;
        invalidate(p, &r, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      }
    }
    UiLock lock(ui_mutex());
    w->style &= ~WS_VISIBLE;
  }
  if (top) {
    // Owned windows go first.
    for (auto& other : top_level_windows()) {
      // Owned windows of another thread are left, since that thread alone may destroy them.
      // Handles in the snapshot that are already gone simply fail the lookup.
      if (other->owner == hWnd && other->queue == w->queue) DestroyWindow(other->handle);
    }
  }
  forget_focus_in(w);
  // The parents are told while the child still exists and can be queried.
  notify_parents_of(w, WM_DESTROY);
  send_destroy(w);
  finish_destroy(w);
  if (was_active && owner) {
    // Done after unlink has removed the window from the queue, so activate does not send
    // deactivation messages to a dead handle.
    if (auto o = find_window_quiet(owner)) activate(o, false);
  }
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) { return find_window_quiet(hWnd) ? TRUE : FALSE; }

BOOL WINAPI IsWindowUnicode(HWND hWnd) {
  auto w = find_window(hWnd);
  return w && w->unicode ? TRUE : FALSE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  auto w = find_window(hWnd);
  if (!w) return 0;
  if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
  return w->thread_id;
}

// ---- window data -------------------------------------------------------------------

namespace kemaro::platform::ui {
void note_proc_width(WNDPROC proc, bool unicode);
}

namespace {

LONG_PTR get_long(HWND hWnd, int index) {
  auto w = find_window(hWnd);
  if (!w) return 0;
  UiLock lock(ui_mutex());
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      // One index with two meanings: the parent for a child, the owner for a top-level window.
      return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      // Going through LONG extends the sign, so on 64-bit a style with WS_POPUP set comes back as
      // a negative number. Compare after masking or casting.
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->ex_style);
    case GWLP_USERDATA:
      return w->user_data;
    default:
      break;
  }
  // The whole value must fit. With 16 extra bytes on 64-bit, offset 8 is accepted and 9 is not,
  // since 9 + 8 is more than 16. Unknown negative indexes end here as well.
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR value;
  // memcpy because the offset need not be aligned for a LONG_PTR.
  std::memcpy(&value, w->extra.data() + index, sizeof value);
  return value;
}

// Returns the earlier value, which may itself be 0. The last error is cleared on success, so a
// caller can tell that from a failure.
LONG_PTR set_long(HWND hWnd, int index, LONG_PTR value, bool unicode) {
  auto w = find_window(hWnd);
  if (!w) return 0;
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss;
    {
      UiLock lock(ui_mutex());
      ss.styleOld = index == GWL_STYLE ? w->style : w->ex_style;
    }
    ss.styleNew = static_cast<DWORD>(value);
    // Sent without the lock held. The handler may change styleNew, and the edited value is what
    // gets stored below.
    send_w(hWnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    {
      UiLock lock(ui_mutex());
      (index == GWL_STYLE ? w->style : w->ex_style) = ss.styleNew;
    }
    send_w(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    SetLastError(ERROR_SUCCESS);
    return static_cast<LONG>(ss.styleOld);
  }
  UiLock lock(ui_mutex());
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      if (w->queue != current_queue()) {
        // Only the window's own process and thread may subclass it.
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // Both procedures are recorded with their own width flag, so the old pair must be noted
      // before `proc` and `unicode` are overwritten.
      note_proc_width(w->proc, w->unicode);
      w->proc = reinterpret_cast<WNDPROC>(value);
      // The width follows the function called: SetWindowLongPtrW makes the window Unicode,
      // SetWindowLongPtrA makes it ANSI.
      w->unicode = unicode;
      note_proc_width(w->proc, unicode);
      break;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      if (w->style & WS_CHILD) {
        // For a child the parent is only reported; SetParent is what moves a window between lists.
        old = reinterpret_cast<LONG_PTR>(w->parent);
      } else {
        old = reinterpret_cast<LONG_PTR>(w->owner);
        w->owner = reinterpret_cast<HWND>(value);
      }
      break;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      break;
    case GWLP_USERDATA:
      old = w->user_data;
      w->user_data = value;
      break;
    default:
      if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
      }
      std::memcpy(&old, w->extra.data() + index, sizeof old);
      std::memcpy(w->extra.data() + index, &value, sizeof value);
      break;
  }
  SetLastError(ERROR_SUCCESS);
  return old;
}

}  // namespace

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) { return get_long(hWnd, nIndex); }
LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) { return get_long(hWnd, nIndex); }
LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR v) { return set_long(hWnd, nIndex, v, true); }
LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR v) { return set_long(hWnd, nIndex, v, false); }
// Cut to 32 bits, which is enough for styles but not for a pointer on 64-bit.
LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) { return static_cast<LONG>(get_long(hWnd, nIndex)); }
LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG v) { return static_cast<LONG>(set_long(hWnd, nIndex, v, true)); }

// ---- relations ---------------------------------------------------------------------

HWND WINAPI GetParent(HWND hWnd) {
  auto w = find_window(hWnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  // A pop-up's "parent" is its owner; an overlapped window has none.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
  auto w = find_window(hWndChild);
  if (!w) return nullptr;
  std::shared_ptr<Window> parent;
  if (hWndNewParent) {
    parent = find_window(hWndNewParent);
    if (!parent) return nullptr;
  }
  UiLock lock(ui_mutex());
  HWND old = w->parent;
  if (auto p = find_window_quiet(old)) {
    p->children.erase(std::remove(p->children.begin(), p->children.end(), hWndChild), p->children.end());
  }
  auto& t = table();
  // The window leaves its old parent's list and the top-level list before it enters a new one, so
  // it is in one list at a time.
  t.top_level.erase(std::remove(t.top_level.begin(), t.top_level.end(), hWndChild), t.top_level.end());
  if (parent) {
    w->parent = hWndNewParent;
    parent->children.insert(parent->children.begin(), hWndChild);
  } else {
    w->parent = nullptr;
    // Without a parent the window becomes top-level, so it needs a place in the z-order and a
    // bitmap of its own.
    w->style &= ~WS_CHILD;
    t.top_level.insert(t.top_level.begin(), hWndChild);
    ensure_surface(*w);
  }
  // The desktop stands for "had no parent", because nullptr already means failure.
  return old ? old : GetDesktopWindow();
}

HWND WINAPI GetDesktopWindow(void) {
  // The desktop is the parent of every top-level window; it is a window of
  // its own so that GetAncestor(GA_PARENT) and MapWindowPoints can name it.
  static HWND desktop = [] {
    register_system_classes();
    UiLock lock(ui_mutex());
    auto w = std::make_shared<Window>();
    auto& t = table();
    // Lies below the first value the table hands out, 0x10020, so it cannot clash with another
    // window.
    w->handle = reinterpret_cast<HWND>(0x10010);
    w->cls = lookup_class(u"#32769", nullptr);
    w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    w->rect = RECT{0, 0, 1920, 1080};  // the display of the gdi area
    w->proc = DefWindowProcW;
    w->text = u"";
    // Entered by handle only; the desktop is not in the top-level list, so it is not enumerated or
    // raised.
    t.windows.emplace(reinterpret_cast<uintptr_t>(w->handle), w);
    return w->handle;
  }();
  return desktop;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  auto w = find_window(hWnd);
  if (!w) return nullptr;
  UiLock lock(ui_mutex());
  const std::vector<HWND>* siblings = &table().top_level;
  std::shared_ptr<Window> parent;
  if ((w->style & WS_CHILD) && w->parent) {
    parent = find_window_quiet(w->parent);
    // Siblings are the parent's children for a child window and the top-level list otherwise, both
    // from top to bottom.
    if (parent) siblings = &parent->children;
  }
  auto at = std::find(siblings->begin(), siblings->end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST:
      return siblings->empty() ? nullptr : siblings->front();
    case GW_HWNDLAST:
      return siblings->empty() ? nullptr : siblings->back();
    case GW_HWNDNEXT:
      // `at` is the end when the window is in neither list, as with the desktop; both neighbours
      // are then nullptr.
      return at == siblings->end() || at + 1 == siblings->end() ? nullptr : *(at + 1);
    case GW_HWNDPREV:
      return at == siblings->end() || at == siblings->begin() ? nullptr : *(at - 1);
    case GW_OWNER:
      return (w->style & WS_CHILD) ? nullptr : w->owner;
    case GW_CHILD:
      // The desktop's own child list is not used; its children are the top-level windows.
      if (hWnd == GetDesktopWindow()) return table().top_level.empty() ? nullptr : table().top_level.front();
      return w->children.empty() ? nullptr : w->children.front();
    case GW_ENABLEDPOPUP:
      // Walks from the top, so the highest shown and enabled window owned by `hWnd` wins.
      for (HWND h : table().top_level) {
        auto o = find_window_quiet(h);
        if (o && o->owner == hWnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return h;
      }
      return nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND WINAPI GetTopWindow(HWND hWnd) { return GetWindow(hWnd ? hWnd : GetDesktopWindow(), GW_CHILD); }

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  auto w = find_window(hwnd);
  if (!w) return nullptr;
  if (hwnd == GetDesktopWindow()) return nullptr;
  UiLock lock(ui_mutex());
  switch (gaFlags) {
    case GA_PARENT:
      return (w->style & WS_CHILD) ? w->parent : GetDesktopWindow();
    case GA_ROOT:
      return top_level_of(w)->handle;
    case GA_ROOTOWNER: {
      auto top = top_level_of(w);
      // Climbs by parents and owners in turn. For a button in a dialog owned by a main window,
      // GA_ROOT gives the dialog and GA_ROOTOWNER the main window. An owner that is gone ends the
      // climb.
      while (top->owner) {
        auto o = find_window_quiet(top->owner);
        if (!o) break;
        top = top_level_of(o);
      }
      return top->handle;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  auto w = find_window(hDlg);
  if (!w) return nullptr;
  UiLock lock(ui_mutex());
  for (HWND c : w->children) {
    auto child = find_window_quiet(c);
    // Only direct children are searched, and the highest one wins when ids repeat. The stored id
    // is pointer-sized and is cut to int for the comparison.
    if (child && static_cast<int>(child->id) == nIDDlgItem) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
  auto w = find_window(hWnd);
  // A top-level window keeps its menu argument in `id`, so it is not a control id and 0 is
  // returned.
  if (!w || !(w->style & WS_CHILD)) return 0;
  return static_cast<int>(w->id);
}

LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SendMessageA(item, Msg, wParam, lParam) : 0;
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  auto w = find_window_quiet(hWnd);
  while (w && (w->style & WS_CHILD) && w->parent) {
    // Compared after the first step up, so a window is not its own child. Owned windows do not
    // count, whatever their depth.
    if (w->parent == hWndParent) return TRUE;
    w = find_window_quiet(w->parent);
  }
  return FALSE;
}

namespace {
bool enum_children(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> children;
  if (auto w = find_window_quiet(parent)) {
    UiLock lock(ui_mutex());
    // Copied so that the callback can create, destroy or reorder windows, and called without the
    // lock. Children that have gone meanwhile are skipped.
    children = w->children;
  }
  for (HWND c : children) {
    if (!find_window_quiet(c)) continue;
    if (!proc(c, lParam)) return false;
    // Descendants follow their parent directly. A false from any depth ends the whole walk, not
    // just the present level.
    if (!enum_children(c, proc, lParam)) return false;
  }
  return true;
}
}  // namespace

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  if (!hWndParent) return EnumWindows(lpEnumFunc, lParam);
  // The result is dropped, so a walk stopped by the callback still gives TRUE.
  enum_children(hWndParent, lpEnumFunc, lParam);
  return TRUE;
}

BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  std::vector<HWND> list;
  {
    UiLock lock(ui_mutex());
    list = table().top_level;
  }
  for (HWND h : list) {
    // Windows destroyed since the copy are passed over without ending the walk; a callback that
    // returns FALSE ends it.
    if (find_window_quiet(h) && !lpEnumFunc(h, lParam)) break;
  }
  return TRUE;
}

BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) {
  if (!lpfn) return FALSE;
  std::vector<HWND> list;
  {
    UiLock lock(ui_mutex());
    for (HWND h : table().top_level) {
      auto w = find_window_quiet(h);
      if (w && w->thread_id == dwThreadId) list.push_back(h);
    }
  }
  // Tells whether the thread had top-level windows when the list was taken, even if the callback
  // stops early.
  bool any = !list.empty();
  for (HWND h : list) {
    if (find_window_quiet(h) && !lpfn(h, lParam)) break;
  }
  return any ? TRUE : FALSE;
}

// ---- text ------------------------------------------------------------------------

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!find_window(hWnd)) return FALSE;
  // Text goes through a message, so a window procedure can handle or refuse it. The lookup before
  // it sets the last error for a bad handle.
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  if (!find_window(hWnd)) return FALSE;
  return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // Terminated first, so the caller has an empty string even if the handle is bad or the window
  // writes nothing.
  lpString[0] = 0;
  if (!find_window(hWnd)) return 0;
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  lpString[0] = 0;
  if (!find_window(hWnd)) return 0;
  return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextLengthW(HWND hWnd) {
  if (!find_window(hWnd)) return 0;
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

int WINAPI GetWindowTextLengthA(HWND hWnd) {
  if (!find_window(hWnd)) return 0;
  return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  if (!item) {
    // GetWindowTextW is not reached without an item, so the buffer is emptied here.
    if (lpString && cchMax > 0) lpString[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, lpString, cchMax));
}

// ---- layout ------------------------------------------------------------------------

BOOL WINAPI SetProcessDefaultLayout(DWORD dwDefaultLayout) {
  // Accepts 0 or LAYOUT_RTL and rejects all other bits without changing the stored value.
  if (dwDefaultLayout & ~static_cast<DWORD>(LAYOUT_RTL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UiLock lock(ui_mutex());
  // Affects top-level windows created from now on; existing ones keep the extended style they
  // have.
  table().process_layout = dwDefaultLayout;
  return TRUE;
}

BOOL WINAPI GetProcessDefaultLayout(DWORD* pdwDefaultLayout) {
  if (!pdwDefaultLayout) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  UiLock lock(ui_mutex());
  *pdwDefaultLayout = table().process_layout;
  return TRUE;
}
