// The "msctls_trackbar32" class: a thumb slid along a channel. Unlike a
// scroll bar, the trackbar moves its own thumb and then tells the parent
// WM_HSCROLL (WM_VSCROLL with TBS_VERT) with the TB_ request; every key
// or mouse action ends with TB_ENDTRACK, so an owner may read TBM_GETPOS
// there whatever the step was. TBM_SETPOS moves the thumb silently.
#include <algorithm>

#include "ui/commctl/commctl-internal.h"

namespace kemaro::platform::ui::commctl {

namespace {

constexpr int kMargin = 8;      // from the ends of the control to the channel's ends
constexpr int kThumbHalf = 5;   // half the thumb's width along the channel
constexpr int kThumbDepth = 20; // the thumb's size across the channel

// One of these belongs to each window: it is made at WM_NCCREATE and dropped at WM_NCDESTROY. pos
// is kept between min and max by move_to and clamp_into_range, and sits at min when max is not
// above min.
struct TrackbarState {
  int min = 0, max = 100;
  int pos = 0;
  int page = 20;
  int line = 1;
  int tic_freq = 1;
  bool focused = false;
  bool dragging = false;
  bool clicked = false;  // a press on the channel waits for its release
  bool key_down = false;
  // Pointer position minus thumb centre at the press; it has meaning only while dragging is set.
  int drag_offset = 0;
};

bool vertical(HWND hwnd) { return style_of(hwnd) & TBS_VERT; }

struct Geometry {
  int start = 0, end = 0;  // the channel's ends along the control
  int across = 0;          // the control's thickness
};

Geometry geometry(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  const bool vert = vertical(hwnd);
  const int length = vert ? client.bottom : client.right;
  // A control shorter than two margins gets end equal to start instead of a channel of negative
  // length. position_at tests for that before dividing by the length.
  return Geometry{kMargin, std::max(kMargin, length - kMargin), vert ? client.right : client.bottom};
}

// The range's width and a value's distance from the minimum, in 64 bits:
// a 32-bit range may span every int.
long long width_of(const TrackbarState& s) { return static_cast<long long>(s.max) - s.min; }
long long from_min(const TrackbarState& s, long long v) { return v - s.min; }

// Multiplies before dividing, in 64 bits, so the fraction is not lost and the product does not
// overflow an int. The caller must have checked that max is above min, since the width is the
// divisor. With a channel from 8 to 192 and a range of 0 to 100, the value 50 lands at 8 + 184 *
// 50 / 100 = 100.
int along_channel(const Geometry& g, const TrackbarState& s, long long v) {
  return g.start + static_cast<int>(static_cast<long long>(g.end - g.start) * from_min(s, v) / width_of(s));
}

int centre_of(HWND hwnd, const TrackbarState& s) {
  const Geometry g = geometry(hwnd);
  if (s.max <= s.min) return g.start;
  return along_channel(g, s, s.pos);
}

// The inverse of along_channel, rounded to the nearest value by adding half the channel's length
// before dividing. On a channel from 8 to 192 with a range of 0 to 100, the point 101 is offset
// 93, and (9300 + 92) / 184 gives 51. Points beyond the channel are clamped to its ends, so the
// result stays in the range.
int position_at(HWND hwnd, const TrackbarState& s, int at) {
  const Geometry g = geometry(hwnd);
  if (s.max <= s.min || g.end <= g.start) return s.min;
  const int offset = std::clamp(at - g.start, 0, g.end - g.start);
  return static_cast<int>(s.min + (static_cast<long long>(offset) * width_of(s) + (g.end - g.start) / 2) /
                                      (g.end - g.start));
}

// A RECT leaves out its right and bottom edges, hence the + 1: the thumb covers its centre pixel
// and kThumbHalf pixels on both sides, 11 in all. Across the channel it is centred, and it shrinks
// to fit a control thinner than kThumbDepth.
RECT thumb_rect(HWND hwnd, const TrackbarState& s) {
  const int c = centre_of(hwnd, s);
  const Geometry g = geometry(hwnd);
  const int depth = std::min(kThumbDepth, g.across);
  const int top = (g.across - depth) / 2;
  if (vertical(hwnd)) return RECT{top, c - kThumbHalf, top + depth, c + kThumbHalf + 1};
  return RECT{c - kThumbHalf, top, c + kThumbHalf + 1, top + depth};
}

void paint(HWND hwnd, const TrackbarState& s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH brush = controls::control_colours(hwnd, hdc, WM_CTLCOLORSTATIC);
  controls::fill(hdc, client, brush);
  const Geometry g = geometry(hwnd);
  const bool vert = vertical(hwnd);
  const int mid = g.across / 2;
  RECT channel = vert ? RECT{mid - 2, g.start - 2, mid + 2, g.end + 2} : RECT{g.start - 2, mid - 2, g.end + 2, mid + 2};
  controls::fill_colour(hdc, channel, COLOR_WINDOW);
  controls::sunken_edge(hdc, channel);
  if ((style_of(hwnd) & TBS_AUTOTICKS) && !(style_of(hwnd) & TBS_NOTICKS) && s.max > s.min && s.tic_freq > 0) {
    const RECT t = thumb_rect(hwnd, s);
    const int tick_at = (vert ? t.right : t.bottom) + 2;
    // Ticks closer than a pixel fall together: at most one per pixel, so a
    // wide range with a small frequency paints in the channel's length.
    const long long pixels = std::max(1, g.end - g.start);
    const long long ticks = width_of(s) / s.tic_freq + 1;
    // The step is a whole multiple of tic_freq, rounded up. A range of 0 to 1000 with frequency 1
    // on 184 pixels has 1001 ticks, so the step is (1001 + 183) / 184 = 6.
    const long long step = static_cast<long long>(s.tic_freq) * ((ticks + pixels - 1) / pixels);
    // The counter is 64 bits wide because v + step may pass the largest int when max is close to
    // it; an int would overflow there.
    for (long long v = s.min; v <= s.max; v += step) {
      const int along = along_channel(g, s, v);
      RECT tick = vert ? RECT{tick_at, along, tick_at + 3, along + 1} : RECT{along, tick_at, along + 1, tick_at + 3};
      controls::fill_colour(hdc, tick, COLOR_BTNTEXT);
    }
  }
  if (!(style_of(hwnd) & TBS_NOTHUMB)) {
    RECT t = thumb_rect(hwnd, s);
    controls::fill_colour(hdc, t, COLOR_BTNFACE);
    controls::raised_edge(hdc, t, s.dragging);
  }
  if (s.focused) {
    RECT f = client;
    DrawFocusRect(hdc, &f);
  }
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// The position travels in 16 bits and only with the two thumb codes; 70000 arrives as 4464. An
// owner with a larger range has to ask with TBM_GETPOS. The control's handle in lparam tells the
// parent that this is not its own scroll bar.
void tell(HWND hwnd, WORD code, int pos = 0) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  const WPARAM wparam =
      MAKEWPARAM(code, (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(pos) : 0);
  SendMessageW(parent, vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, wparam, reinterpret_cast<LPARAM>(hwnd));
}

// Takes 64 bits so that callers can add or subtract a page or line at the ends of the int range
// without overflow; the clamp then brings the result back. The upper bound is never below min, as
// std::clamp requires.
void move_to(HWND hwnd, TrackbarState& s, long long pos) {
  const int next = static_cast<int>(std::clamp<long long>(pos, s.min, std::max(s.min, s.max)));
  if (next != s.pos) {
    s.pos = next;
    redraw(hwnd);
  }
}

void clamp_into_range(TrackbarState& s) { s.pos = std::clamp(s.pos, s.min, std::max(s.min, s.max)); }

}  // namespace

LRESULT CALLBACK trackbar_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // The state has to exist before the lookup below. Messages that arrive without one go to the
  // default procedure.
  if (msg == WM_NCCREATE) put_state(hwnd, std::make_shared<TrackbarState>());
  auto sp = state_of<TrackbarState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  TrackbarState& s = *sp;
  if (auto done = controls::painting_message(hwnd, msg, wparam, [&](HDC hdc) { paint(hwnd, s, hdc); }, &s.focused))
    return *done;
  switch (msg) {
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move the focus, and they would not reach
      // WM_KEYDOWN here.
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair can arrive as a double click. Treating it as a plain press
    // lets fast clicking on the channel page twice.
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(hwnd)) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      const int at = vertical(hwnd) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam);
      const RECT t = thumb_rect(hwnd, s);
      const int t_start = vertical(hwnd) ? t.top : t.left, t_end = vertical(hwnd) ? t.bottom : t.right;
      // With the capture, moves and the release still arrive when the pointer leaves the control.
      SetCapture(hwnd);
      if (at >= t_start && at < t_end) {
        s.dragging = true;
        // Remembers where the thumb was grabbed, so it does not jump to centre itself on the
        // pointer. Grabbed at 103 with its centre at 100, the offset is 3, and a move to 123 puts
        // the centre near 120.
        s.drag_offset = at - centre_of(hwnd, s);
        redraw(hwnd);
        return 0;
      }
      // A press on the channel moves one page towards the press.
      s.clicked = true;
      if (at < t_start) {
        // The thumb moves before the parent is told, so TBM_GETPOS gives the new position inside
        // the notification. The parent is told even when the thumb was already at the end.
        move_to(hwnd, s, static_cast<long long>(s.pos) - s.page);
        tell(hwnd, TB_PAGEUP);
      } else {
        move_to(hwnd, s, static_cast<long long>(s.pos) + s.page);
        tell(hwnd, TB_PAGEDOWN);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.dragging) {
        const int at = (vertical(hwnd) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam)) - s.drag_offset;
        const int pos = position_at(hwnd, s, at);
        // Several pixels may map to one value; the parent hears only of moves that change it.
        if (pos != s.pos) {
          move_to(hwnd, s, pos);
          tell(hwnd, TB_THUMBTRACK, s.pos);
        }
      }
      return 0;
    case WM_LBUTTONUP:
    {
      // A release whose press did not start here, or was cancelled by the loss of the capture, is
      // ignored.
      if (!s.dragging && !s.clicked) return 0;
      // Clear the press before releasing the capture (whose
      // WM_CAPTURECHANGED would otherwise end the drag untold).
      const bool dragged = s.dragging;
      s.dragging = s.clicked = false;
      ReleaseCapture();
      redraw(hwnd);
      // The end of a drag gives two messages, the final position first and then TB_ENDTRACK. A
      // press on the channel gives just the second.
      if (dragged) tell(hwnd, TB_THUMBPOSITION, s.pos);
      tell(hwnd, TB_ENDTRACK);
      return 0;
    }
    // The capture went elsewhere in the middle of a press. The press is forgotten without a word
    // to the parent, and the thumb stays where the drag had brought it.
    case WM_CAPTURECHANGED:
      if (s.dragging || s.clicked) {
        s.dragging = s.clicked = false;
        redraw(hwnd);
      }
      return 0;
    case WM_KEYDOWN: {
      WORD code;
      long long next;
      switch (wparam) {
        case VK_LEFT:
        case VK_UP: code = TB_LINEUP; next = static_cast<long long>(s.pos) - s.line; break;
        case VK_RIGHT:
        case VK_DOWN: code = TB_LINEDOWN; next = static_cast<long long>(s.pos) + s.line; break;
        case VK_PRIOR: code = TB_PAGEUP; next = static_cast<long long>(s.pos) - s.page; break;
        case VK_NEXT: code = TB_PAGEDOWN; next = static_cast<long long>(s.pos) + s.page; break;
        case VK_HOME: code = TB_TOP; next = s.min; break;
        case VK_END: code = TB_BOTTOM; next = s.max; break;
        default: return DefWindowProcW(hwnd, msg, wparam, lparam);
      }
      // Marks that a key handled here is down, so that the key's release is answered with
      // TB_ENDTRACK. A held key repeats WM_KEYDOWN, giving many steps and one end. The release of
      // a key pressed while another window had the focus finds the flag clear.
      s.key_down = true;
      move_to(hwnd, s, next);
      tell(hwnd, code);
      return 0;
    }
    case WM_KEYUP:
      if (s.key_down) {
        s.key_down = false;
        tell(hwnd, TB_ENDTRACK);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case TBM_GETPOS:
      return s.pos;
    case TBM_GETRANGEMIN:
      return s.min;
    case TBM_GETRANGEMAX:
      return s.max;
    case TBM_SETPOS:
      s.pos = static_cast<int>(lparam);
      // An out-of-range position is not refused but brought to the nearest end; 150 in a range of
      // 0 to 100 becomes 100.
      clamp_into_range(s);
      if (wparam) redraw(hwnd);
      return 0;
    case TBM_SETRANGE:
      // Both ends are packed into one lparam as signed 16-bit halves, so the low word 0xFFF6 means
      // -10. TBM_SETRANGEMIN and TBM_SETRANGEMAX take a full int.
      s.min = static_cast<SHORT>(LOWORD(lparam));
      s.max = static_cast<SHORT>(HIWORD(lparam));
      clamp_into_range(s);
      if (wparam) redraw(hwnd);
      return 0;
    case TBM_SETRANGEMIN:
      s.min = static_cast<int>(lparam);
      clamp_into_range(s);
      if (wparam) redraw(hwnd);
      return 0;
    case TBM_SETRANGEMAX:
      s.max = static_cast<int>(lparam);
      // A maximum below the minimum is stored as given. The position then becomes min, and the
      // thumb rests at the channel's start.
      clamp_into_range(s);
      if (wparam) redraw(hwnd);
      return 0;
    case TBM_SETTICFREQ:
      s.tic_freq = static_cast<int>(wparam);
      redraw(hwnd);
      return 0;
    case TBM_SETPAGESIZE: {
      const int old = s.page;
      s.page = static_cast<int>(lparam);
      return old;
    }
    case TBM_GETPAGESIZE:
      return s.page;
    case TBM_SETLINESIZE: {
      const int old = s.line;
      s.line = static_cast<int>(lparam);
      return old;
    }
    case TBM_GETLINESIZE:
      return s.line;
    case TBM_GETTHUMBRECT:
      if (auto* r = reinterpret_cast<RECT*>(lparam)) *r = thumb_rect(hwnd, s);
      return 0;
    case TBM_GETCHANNELRECT:
      if (auto* r = reinterpret_cast<RECT*>(lparam)) {
        const Geometry g = geometry(hwnd);
        const int mid = g.across / 2;
        *r = vertical(hwnd) ? RECT{mid - 2, g.start, mid + 2, g.end} : RECT{g.start, mid - 2, g.end, mid + 2};
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::commctl
