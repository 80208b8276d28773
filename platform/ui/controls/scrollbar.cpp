// The "ScrollBar" class (SB_CTL) and the scroll bar functions. A scroll
// bar control reports what the user does to its parent as WM_VSCROLL or
// WM_HSCROLL (the position of thumb messages in the high word, as 16 bits)
// and never moves its thumb by itself: the parent sets the position. The
// functions on SB_HORZ/SB_VERT keep the values of a window's own bars.
#include <algorithm>
#include <tuple>

#include "ui/controls/controls-internal.h"
#include "ui/ui-window.h"
#include "win/errors.h"

namespace kemaro::platform::ui::controls {

namespace {

// Keeps the range, page and position of scroll bars, draws them and turns presses and drags into
// scroll messages. A control holds its values in its own ScrollBarState, while a window's standard
// bars live in one map behind a lock, keyed by window and direction. Both kinds share the same
// geometry functions, which work on a plain box and a set of values. A drag only reports a
// position; the thumb is drawn from the stored one and moves once the receiver sets it. The API
// functions send SB_CTL calls to the control as messages and serve the standard bars from the map.
// Every change of range, page or position is followed by normalise, on which the geometry relies.
struct ScrollValues {
  int min = 0, max = 100;
  UINT page = 0;
  int pos = 0;
  int track = 0;
};

// Keeps page and position inside the range, as Windows does.
void normalise(ScrollValues& v) {
  // The order matters: the range is settled first, then the page is cut to the range, then the
  // position to what the page leaves. An inverted range shrinks to its minimum.
  if (v.max < v.min) v.max = v.min;
  const long long span = static_cast<long long>(v.max) - v.min + 1;
  if (static_cast<long long>(v.page) > span) v.page = static_cast<UINT>(span);
  // The last position is the one that shows the final page: for 0..99 with a page of 10 it is 90,
  // so a position of 95 becomes 90. A page of 0 takes nothing off, and the position may reach the
  // maximum.
  const long long top = static_cast<long long>(v.max) - std::max<long long>(static_cast<long long>(v.page) - 1, 0);
  v.pos = static_cast<int>(std::clamp<long long>(v.pos, v.min, std::max<long long>(v.min, top)));
}

// none serves twice: no part is held, or the point is on a track that has no thumb.
enum class Part { none, arrow_back, arrow_forward, page_back, page_forward, thumb };

struct ScrollBarState {
  ScrollValues v;
  bool focused = false;
  Part held = Part::none;
  int drag_offset = 0;  // where in the thumb the press landed
  // Set by a key that scrolled, so that its release sends SB_ENDSCROLL while the release of other
  // keys goes to the default handling.
  bool key_down = false;
};

bool vertical(HWND hwnd) { return style_of(hwnd) & SBS_VERT; }

// Offsets count from the start of the bar, not of the window, and thumb_start includes the first
// arrow. Without a thumb, both thumb values stay 0.
struct Layout {
  int length = 0;  // along the bar
  int arrow = 0;
  int thumb_start = 0, thumb_length = 0;
  bool has_thumb = false;
};

// The range's size and the positions the thumb can take, in 64 bits: a
// range SetScrollInfo took may span every int.
long long span_of(const ScrollValues& v) { return static_cast<long long>(v.max) - v.min + 1; }
// For 0..99 with a page of 10 this is 90 steps. A page of 0 counts as 1, and a page as large as
// the range leaves 0 steps, which callers must test before dividing.
long long travel_of(const ScrollValues& v) { return span_of(v) - std::max<long long>(v.page, 1); }

// The parts of a bar filling `box`, along the bar from the box's start.
Layout layout_in(const RECT& box, bool vert, const ScrollValues& v) {
  Layout l;
  l.length = vert ? box.bottom - box.top : box.right - box.left;
  const int thickness = vert ? box.right - box.left : box.bottom - box.top;
  // The arrows are square until the bar is too short for two of them; then they share its length
  // and no track is left.
  l.arrow = std::min(thickness, l.length / 2);
  const int track = l.length - 2 * l.arrow;
  // With under 8 pixels of track, or a range of a single value, there is no thumb, and the arrows
  // are drawn grey.
  if (track < 8 || v.max <= v.min) return l;
  l.has_thumb = true;
  // The thumb takes the page's share of the track, but at least 8 pixels. A bar 200 long and 16
  // thick has a track of 168; a page of 10 in 0..99 gives 16. Without a page the thumb is square.
  l.thumb_length = v.page ? static_cast<int>(std::max<long long>(8, static_cast<long long>(track) * v.page / span_of(v)))
                          : std::min(thickness, track);
  l.thumb_length = std::min(l.thumb_length, track);
  // The thumb's free run is the track less its own length. In the same bar, position 45 of 90
  // steps gives 152 * 45 / 90 = 76, so the thumb starts at 92 behind the arrow. With no steps it
  // stays next to the arrow.
  const long long range = travel_of(v);
  l.thumb_start =
      l.arrow + (range > 0 ? static_cast<int>(static_cast<long long>(track - l.thumb_length) *
                                              (static_cast<long long>(v.pos) - v.min) / range)
                           : 0);
  return l;
}

RECT client_box(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  return client;
}

Layout layout(HWND hwnd, const ScrollValues& v) { return layout_in(client_box(hwnd), vertical(hwnd), v); }

// A bar's arrows and thumb in `box` (its background already filled); the
// control's and the windows' own bars look the same.
void paint_bar(HDC hdc, const RECT& box, bool vert, const ScrollValues& v, bool enabled, Part held, bool focused) {
  const Layout l = layout_in(box, vert, v);
  // Turns a stretch along the bar into a rectangle over its full thickness, so the drawing below
  // needs no separate code for the two directions.
  auto along = [&](int from, int to) {
    return vert ? RECT{box.left, box.top + from, box.right, box.top + to}
                : RECT{box.left + from, box.top, box.left + to, box.bottom};
  };
  const COLORREF arrow = GetSysColor(enabled && l.has_thumb ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  RECT back = along(0, l.arrow), forward = along(l.length - l.arrow, l.length);
  for (auto [r, pressed, dir] : {std::tuple{back, held == Part::arrow_back, vert ? Arrow::up : Arrow::left},
                                 std::tuple{forward, held == Part::arrow_forward, vert ? Arrow::down : Arrow::right}}) {
    fill_colour(hdc, r, COLOR_BTNFACE);
    raised_edge(hdc, r, pressed);
    draw_arrow(hdc, r, dir, arrow);
  }
  // A disabled bar shows its arrows in grey and no thumb, though the layout still has one.
  if (l.has_thumb && enabled) {
    RECT t = along(l.thumb_start, l.thumb_start + l.thumb_length);
    fill_colour(hdc, t, COLOR_BTNFACE);
    raised_edge(hdc, t, false);
    if (focused) {
      RECT f = t;
      InflateRect(&f, -2, -2);
      DrawFocusRect(hdc, &f);
    }
  }
}

void paint(HWND hwnd, ScrollBarState& s, HDC hdc) {
  const RECT client = client_box(hwnd);
  HBRUSH brush = control_colours(hwnd, hdc, WM_CTLCOLORSCROLLBAR);
  fill(hdc, client, brush);
  paint_bar(hdc, client, vertical(hwnd), s.v, IsWindowEnabled(hwnd), s.held, s.focused);
}

void tell(HWND hwnd, WORD code, int pos = 0) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // Only the thumb messages carry a position, and just its low 16 bits: 70000 arrives as 4464.
  // During a drag, a parent with a larger range can ask the control for SIF_TRACKPOS to get the
  // whole value.
  const WPARAM wparam = MAKEWPARAM(code, (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
                                             ? static_cast<WORD>(pos)
                                             : 0);
  // The message is sent, not posted, so a parent that sets the new position has done so by the
  // time this returns. The control's handle in lparam tells the parent which bar it was.
  SendMessageW(parent, vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, wparam, reinterpret_cast<LPARAM>(hwnd));
}

// The part of a bar in `box` at (x, y), in the box's coordinates.
Part part_in(const RECT& box, bool vert, const ScrollValues& v, int x, int y) {
  const Layout l = layout_in(box, vert, v);
  const int at = vert ? y - box.top : x - box.left;
  // The arrows are tested first, and a point before the bar's start counts as the back arrow. With
  // the thumb at 92 to 107 in a bar of 200, 50 is a page back, 100 the thumb, 150 a page forward
  // and 184 the forward arrow.
  if (at < l.arrow) return Part::arrow_back;
  if (at >= l.length - l.arrow) return Part::arrow_forward;
  if (!l.has_thumb) return Part::none;
  if (at < l.thumb_start) return Part::page_back;
  if (at >= l.thumb_start + l.thumb_length) return Part::page_forward;
  return Part::thumb;
}

Part part_at(HWND hwnd, const ScrollValues& v, int x, int y) { return part_in(client_box(hwnd), vertical(hwnd), v, x, y); }

// The position a thumb dragged to `thumb_start` (along the bar, from the
// box's start) stands for.
int position_in(const RECT& box, bool vert, const ScrollValues& v, int thumb_start) {
  const Layout l = layout_in(box, vert, v);
  // Here this is the free run of the thumb, not the whole track, to match the way layout_in places
  // it.
  const int track = l.length - 2 * l.arrow - l.thumb_length;
  const long long range = travel_of(v);
  // A thumb that fills its track or has no steps stands for the minimum; this also keeps the
  // division below from zero.
  if (track <= 0 || range <= 0) return v.min;
  // Dragging past either end holds at the first or last position.
  const int offset = std::clamp(thumb_start - l.arrow, 0, track);
  // Adding half the run rounds to the nearest position. It reverses layout_in: a thumb at 92 has
  // offset 76, and (76 * 90 + 76) / 152 is 45 again.
  return static_cast<int>(v.min + (static_cast<long long>(offset) * range + track / 2) / track);
}

int position_at(HWND hwnd, const ScrollValues& v, int thumb_start) {
  return position_in(client_box(hwnd), vertical(hwnd), v, thumb_start);
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// The values of windows' own bars (SB_HORZ, SB_VERT), kept for the window's
// life.
std::mutex& own_bars_lock() {
  static std::mutex m;
  return m;
}
std::map<std::pair<HWND, int>, ScrollValues>& own_bars() {
  // Allocated once and never freed, so no destructor takes it away while the process exits. The
  // reference may be used only while own_bars_lock is held.
  static auto* m = new std::map<std::pair<HWND, int>, ScrollValues>;
  return *m;
}

}  // namespace

LRESULT CALLBACK scrollbar_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) put_state(hwnd, std::make_shared<ScrollBarState>());
  auto sp = state_of<ScrollBarState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  ScrollBarState& s = *sp;
  // Painting and focus are offered to the shared helper first; when it gives an answer, the switch
  // below is not reached.
  if (auto done = painting_message(hwnd, msg, wparam, [&](HDC hdc) { paint(hwnd, s, hdc); }, &s.focused))
    return *done;
  switch (msg) {
    case WM_CREATE:
      // A fresh scroll bar control has the range 0..0.
      s.v = ScrollValues{0, 0, 0, 0, 0};
      return 0;
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(hwnd)) return 0;
      // Only a bar that is a tab stop takes the focus from a press; others leave it where the user
      // was typing.
      if ((style_of(hwnd) & WS_TABSTOP) && GetFocus() != hwnd) SetFocus(hwnd);
      const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
      // The part is remembered and the mouse captured before the parent hears anything, because
      // the parent may answer by setting values or asking for them.
      s.held = part_at(hwnd, s.v, x, y);
      if (s.held == Part::none) return 0;
      SetCapture(hwnd);
      redraw(hwnd);
      switch (s.held) {
        case Part::arrow_back: tell(hwnd, SB_LINEUP); break;
        case Part::arrow_forward: tell(hwnd, SB_LINEDOWN); break;
        case Part::page_back: tell(hwnd, SB_PAGEUP); break;
        case Part::page_forward: tell(hwnd, SB_PAGEDOWN); break;
        case Part::thumb: {
          const Layout l = layout(hwnd, s.v);
          // Keeps the grabbed point under the mouse: a press at 100 on a thumb starting at 92
          // gives 8, which every move subtracts again.
          s.drag_offset = (vertical(hwnd) ? y : x) - l.thumb_start;
          // A press released without moving so reports the position the bar already had.
          s.v.track = s.v.pos;
          break;
        }
        default: break;
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.held == Part::thumb) {
        const int at = (vertical(hwnd) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam)) - s.drag_offset;
        const int pos = position_at(hwnd, s.v, at);
        // Several pixels can stand for one position; the parent hears only when the position
        // changes.
        if (pos != s.v.track) {
          s.v.track = pos;
          tell(hwnd, SB_THUMBTRACK, pos);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (s.held == Part::none) return 0;
      // Copied and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED: that handler then
      // finds nothing held, and the copy still tells whether a thumb was dragged.
      const Part held = s.held;
      s.held = Part::none;
      ReleaseCapture();
      redraw(hwnd);
      // The final position comes before SB_ENDSCROLL, which closes the action for every part.
      if (held == Part::thumb) tell(hwnd, SB_THUMBPOSITION, s.v.track);
      tell(hwnd, SB_ENDSCROLL);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // True only when the capture is lost in the middle of a press, as a normal release has
      // cleared held already. The parent is sent nothing.
      if (s.held != Part::none) {
        s.held = Part::none;
        redraw(hwnd);
      }
      return 0;
    case WM_KEYDOWN: {
      WORD code;
      // The codes for lines and pages are the same numbers for both directions, so one table
      // serves vertical and horizontal bars.
      switch (wparam) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return DefWindowProcW(hwnd, msg, wparam, lparam);
      }
      s.key_down = true;
      tell(hwnd, code);
      return 0;
    }
    case WM_KEYUP:
      if (s.key_down) {
        s.key_down = false;
        tell(hwnd, SB_ENDSCROLL);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case SBM_SETPOS: {
      const int old = s.v.pos;
      s.v.pos = static_cast<int>(wparam);
      // The new position may end up cut to the range; the answer is the one before the call.
      normalise(s.v);
      if (lparam) redraw(hwnd);
      return old;
    }
    case SBM_GETPOS:
      return s.v.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int old = s.v.pos;
      s.v.min = static_cast<int>(wparam);
      s.v.max = static_cast<int>(lparam);
      // A narrower range can move the position too, with no message to the parent.
      normalise(s.v);
      if (msg == SBM_SETRANGEREDRAW) redraw(hwnd);
      return old;
    }
    case SBM_GETRANGE:
      if (wparam) *reinterpret_cast<INT*>(wparam) = s.v.min;
      if (lparam) *reinterpret_cast<INT*>(lparam) = s.v.max;
      return 0;
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lparam);
      if (!si) return s.v.pos;
      if (si->fMask & SIF_RANGE) {
        s.v.min = si->nMin;
        s.v.max = si->nMax;
      }
      if (si->fMask & SIF_PAGE) s.v.page = si->nPage;
      if (si->fMask & SIF_POS) s.v.pos = si->nPos;
      // Done once, after all masked fields are in: going from 0..10 to 0..100 with position 50 in
      // one call must not cut the 50 by the old range.
      normalise(s.v);
      if (wparam) redraw(hwnd);
      return s.v.pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lparam);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) {
        si->nMin = s.v.min;
        si->nMax = s.v.max;
      }
      if (si->fMask & SIF_PAGE) si->nPage = s.v.page;
      if (si->fMask & SIF_POS) si->nPos = s.v.pos;
      // Outside a thumb drag there is no tracked position, so the set one is given.
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s.held == Part::thumb ? s.v.track : s.v.pos;
      return TRUE;
    }
    case SBM_ENABLE_ARROWS:
      return TRUE;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::controls

using namespace kemaro::platform::ui;
using namespace kemaro::platform::ui::controls;

namespace kemaro::platform::ui::controls {
namespace {

bool valid_info(LPCSCROLLINFO si) {
  // The shorter size is the structure without its last member, nTrackPos, which callers may also
  // pass. A null pointer is refused here too.
  return si && (si->cbSize == sizeof(SCROLLINFO) || si->cbSize == sizeof(SCROLLINFO) - sizeof(int));
}

int set_own(HWND hwnd, int bar, const SCROLLINFO& si) {
  // The lock covers only the values. Messages to the window are sent after it is released, since a
  // handler may call the scroll functions again and this mutex cannot be locked twice by one
  // thread.
  std::lock_guard guard(own_bars_lock());
  // A bar set for the first time starts from the range 0..100, which stays if the call gives none.
  ScrollValues& v = own_bars()[{hwnd, bar}];
  if (si.fMask & SIF_RANGE) {
    v.min = si.nMin;
    v.max = si.nMax;
  }
  if (si.fMask & SIF_PAGE) v.page = si.nPage;
  if (si.fMask & SIF_POS) v.pos = si.nPos;
  normalise(v);
  return v.pos;
}

bool get_own(HWND hwnd, int bar, SCROLLINFO& si) {
  std::lock_guard guard(own_bars_lock());
  auto it = own_bars().find({hwnd, bar});
  // A bar that was never set reads as 0..0, and asking does not add it to the map.
  ScrollValues v = it == own_bars().end() ? ScrollValues{0, 0, 0, 0, 0} : it->second;
  if (si.fMask & SIF_RANGE) {
    si.nMin = v.min;
    si.nMax = v.max;
  }
  if (si.fMask & SIF_PAGE) si.nPage = v.page;
  if (si.fMask & SIF_POS) si.nPos = v.pos;
  if (si.fMask & SIF_TRACKPOS) si.nTrackPos = v.pos;
  return true;
}

// Gives a copy, so that drawing and tracking can go on without the lock while the window changes
// its values.
ScrollValues own_values(HWND hwnd, int bar) {
  std::lock_guard guard(own_bars_lock());
  auto it = own_bars().find({hwnd, bar});
  return it == own_bars().end() ? ScrollValues{0, 0, 0, 0, 0} : it->second;
}

void set_own_track(HWND hwnd, int bar, int track) {
  std::lock_guard guard(own_bars_lock());
  own_bars()[{hwnd, bar}].track = track;
}

// A window's standard bar is shown while its range is more than a page
// (always with SIF_DISABLENOSCROLL), as Windows shows it; showing or hiding
// it changes the client area, so the window hears WM_SIZE.
void show_as_needed(HWND hwnd, int bar, bool keep_shown, bool redraw) {
  if (auto w = find_window_quiet(hwnd); !w || w->own_scroll_bars) return;
  const ScrollValues v = own_values(hwnd, bar);
  // For 0..99 a page of 99 still needs the bar and a page of 100 does not. A page of 0 needs it
  // whenever the range has more than one value.
  const bool needed =
      v.max > v.min && (v.page == 0 || static_cast<long long>(v.page) < static_cast<long long>(v.max) - v.min + 1);
  const bool show = needed || keep_shown;
  const DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  // WM_SIZE goes out only when the style bit really flips. A window that sets the same values
  // again while handling it finds the bit already right, which ends the recursion.
  if (((style & bit) != 0) != show) {
    // The style changes before the client is measured, so that WM_SIZE carries the size with the
    // bar added or removed.
    SetWindowLongPtrW(hwnd, GWL_STYLE, show ? (style | bit) : (style & ~static_cast<LONG_PTR>(bit)));
    RECT client;
    GetClientRect(hwnd, &client);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  } else if (show && redraw) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME);
  }
}

}  // namespace
}  // namespace kemaro::platform::ui::controls

namespace kemaro::platform::ui {

void wait_for_queue(const std::shared_ptr<Queue>& q, DWORD limit_ms);

void paint_window_scroll_bars(HDC hdc, const Window& w) {
  for (int bar : {SB_HORZ, SB_VERT}) {
    const RECT box = scroll_bar_in_window(w, bar);
    // An empty box means there is no bar to draw in that direction.
    if (box.right <= box.left || box.bottom <= box.top) continue;
    controls::fill(hdc, box, GetSysColorBrush(COLOR_SCROLLBAR));
    // paint_bar leaves the track to its caller, hence the fill before it. A window's own bar is
    // drawn with no part pressed and no focus mark.
    controls::paint_bar(hdc, box, bar == SB_VERT, controls::own_values(w.handle, bar), IsWindowEnabled(w.handle),
                        controls::Part::none, false);
  }
}

void track_scroll_bar(HWND hwnd, int bar, POINT screen) {
  using controls::Part;
  auto w = find_window_quiet(hwnd);
  if (!w || !IsWindowEnabled(hwnd)) return;
  RECT box;
  POINT origin;
  {
    // Held only to copy the geometry. The messages below run the window's own code and must not be
    // sent under this lock.
    UiLock lock(ui_mutex());
    box = scroll_bar_in_window(*w, bar);
    origin = window_origin_on_screen(*w);
  }
  const bool vert = bar == SB_VERT;
  const UINT message = vert ? WM_VSCROLL : WM_HSCROLL;
  // Works like the control's tell, but the message goes to the window itself, and an lparam of 0
  // marks it as coming from a standard bar.
  auto tell = [&](WORD code, int pos = 0) {
    const bool thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
    SendMessageW(hwnd, message, MAKEWPARAM(code, thumb ? static_cast<WORD>(pos) : 0), 0);
  };
  auto along = [&](POINT p) { return vert ? p.y - origin.y - box.top : p.x - origin.x - box.left; };
  controls::ScrollValues v = controls::own_values(hwnd, bar);
  const Part part = controls::part_in(box, vert, v, screen.x - origin.x, screen.y - origin.y);
  if (part == Part::none) return;
  // Plays the role of drag_offset in the control: the distance from the thumb's start to the
  // mouse, kept through the whole drag. It is used only when the thumb was pressed.
  const int grip = along(screen) - controls::layout_in(box, vert, v).thumb_start;
  int track = v.pos;
  switch (part) {
    case Part::arrow_back: tell(SB_LINEUP); break;
    case Part::arrow_forward: tell(SB_LINEDOWN); break;
    case Part::page_back: tell(SB_PAGEUP); break;
    case Part::page_forward: tell(SB_PAGEDOWN); break;
    default: break;
  }
  // As on Windows, the bar is tracked in a loop of its own until the
  // button is released; headless, the queue running dry ends it (nobody
  // holds the button any more).
  SetCapture(hwnd);
  auto q = current_queue();
  // Handling a scroll message may destroy the window or give up the capture, so both are checked
  // on every round.
  for (int quiet = 0; IsWindow(hwnd) && GetCapture() == hwnd;) {
    MSG m;
    if (PeekMessageW(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      quiet = 0;
      // The release is taken off the queue and not passed on, so the window sees only the scroll
      // messages, not this button-up.
      if (m.message == WM_LBUTTONUP) break;
      if (m.message == WM_MOUSEMOVE && part == Part::thumb) {
        // Read again for each move, because the window may have changed its range or page in
        // answer to the last message.
        v = controls::own_values(hwnd, bar);
        const int pos = controls::position_in(box, vert, v, along(m.pt) - grip);
        if (pos != track) {
          track = pos;
          controls::set_own_track(hwnd, bar, track);
          tell(SB_THUMBTRACK, track);
        }
      }
      continue;
    }
    // Each mouse message starts the count again. Without one, a display is waited on for 3000
    // rounds of up to 10 ms, about 30 seconds at most, so a lost button release cannot hold the
    // loop for good.
    if (!display_attached() || ++quiet > 3000) break;
    wait_for_queue(q, 10);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  // The window may have gone during the loop, and then there is nobody left to tell.
  if (!IsWindow(hwnd)) return;
  if (part == Part::thumb) tell(SB_THUMBPOSITION, track);
  tell(SB_ENDSCROLL);
}

}  // namespace kemaro::platform::ui

int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw) {
  if (!IsWindow(hwnd)) return 0;
  if (!valid_info(lpsi)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // For SB_CTL the handle is the scroll bar control itself, which keeps its own values and does
  // its own redrawing.
  if (nBar == SB_CTL) return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
  if (nBar != SB_HORZ && nBar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The values are stored first because show_as_needed reads them back to decide on the bar. The
  // answer is the position after cutting it to the range, not the one asked for.
  const int pos = set_own(hwnd, nBar, *lpsi);
  show_as_needed(hwnd, nBar, (lpsi->fMask & SIF_DISABLENOSCROLL) != 0, redraw);
  return pos;
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
  if (!IsWindow(hwnd)) return FALSE;
  if (!valid_info(lpsi)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (nBar == SB_CTL) return SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)) ? TRUE : FALSE;
  if (nBar != SB_HORZ && nBar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return get_own(hwnd, nBar, *lpsi) ? TRUE : FALSE;
}

int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  // The old position has to be read before the new one is stored. If that fails nothing is set,
  // and the 0 returned looks the same as a real position 0.
  if (!GetScrollInfo(hWnd, nBar, &si)) return 0;
  const int old = si.nPos;
  si.fMask = SIF_POS;
  si.nPos = nPos;
  SetScrollInfo(hWnd, nBar, &si, bRedraw);
  return old;
}

int WINAPI GetScrollPos(HWND hWnd, int nBar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hWnd, nBar, &si)) return 0;
  return si.nPos;
}

BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
  // Subtracted in 64 bits, as the difference may not fit an int: 0..0x7FFFFFFF is accepted, while
  // -1..0x7FFFFFFF is one too wide.
  if (static_cast<long long>(nMaxPos) - nMinPos > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_SCROLLBAR_RANGE);
    return FALSE;
  }
  SCROLLINFO si{sizeof si, SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
  // Checked here because SetScrollInfo answers 0 both for a bad window and for position 0, so its
  // result cannot tell them apart.
  if (!IsWindow(hWnd)) return FALSE;
  SetScrollInfo(hWnd, nBar, &si, bRedraw);
  return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, INT* lpMinPos, INT* lpMaxPos) {
  if (!lpMinPos || !lpMaxPos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  // The caller's two values are written only after a successful read and are left untouched on
  // failure.
  if (!GetScrollInfo(hWnd, nBar, &si)) return FALSE;
  *lpMinPos = si.nMin;
  *lpMaxPos = si.nMax;
  return TRUE;
}
