// The "msctls_progress32" class: a bar filled in proportion to its
// position within its range. The range may be given inverted (low above
// high); the position is then kept between the two and the bar shows
// nothing filled, rather than failing.
#include <algorithm>

#include "ui/commctl/commctl-internal.h"

namespace kemaro::platform::ui::commctl {

namespace {

// Defaults give a range of 0 to 100. Each change of pos goes through clamp_pos, so paint can take
// it to lie between the two ends.
struct ProgressState {
  int low = 0, high = 100;
  int pos = 0;
  int step = 10;
};

// std::clamp requires its lower bound not to exceed the upper one, so the ends are put in order
// first.
int clamp_pos(const ProgressState& s, int pos) {
  return std::clamp(pos, std::min(s.low, s.high), std::max(s.low, s.high));
}

void paint(HWND hwnd, const ProgressState& s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  controls::fill_colour(hdc, client, COLOR_BTNFACE);
  controls::sunken_edge(hdc, client);
  RECT inner = client;
  InflateRect(&inner, -2, -2);
  // This also keeps the divisions below from meeting a zero span, and drops a client area with
  // nothing left inside its edge.
  if (s.high <= s.low || inner.right <= inner.left || inner.bottom <= inner.top) return;
  // Widened first, since a range from INT_MIN to INT_MAX has a span no int can hold.
  const long long span = static_cast<long long>(s.high) - s.low;
  const long long done = static_cast<long long>(s.pos) - s.low;
  RECT bar = inner;
  if (style_of(hwnd) & PBS_VERTICAL) {
    bar.top = inner.bottom - static_cast<int>((inner.bottom - inner.top) * done / span);
  } else {
    // Multiplying before dividing keeps the fraction: 200 pixels at position 60 of 0 to 100 give
    // 200 * 60 / 100 = 120.
    bar.right = inner.left + static_cast<int>((inner.right - inner.left) * done / span);
  }
  if (bar.right > bar.left && bar.bottom > bar.top) controls::fill_colour(hdc, bar, COLOR_HIGHLIGHT);
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Sets the position, answering the previous one.
LRESULT move_to(HWND hwnd, ProgressState& s, long long pos) {
  const int old = s.pos;
  // The sum from a caller may lie outside int, so it is cut to int limits before the narrowing
  // cast, which could otherwise wrap it.
  s.pos = clamp_pos(s, static_cast<int>(std::clamp<long long>(pos, INT32_MIN, INT32_MAX)));
  if (s.pos != old) redraw(hwnd);
  return old;
}

LRESULT set_range(HWND hwnd, ProgressState& s, int low, int high) {
  // Only 16 bits of each end fit in the answer, so a high of 70000 is answered as 4464.
  const LRESULT old = MAKELONG(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
  s.low = low;
  s.high = high;
  // Runs after both ends are stored; position 60 becomes 50 under a new range of 0 to 50.
  s.pos = clamp_pos(s, s.pos);
  redraw(hwnd);
  return old;
}

}  // namespace

LRESULT CALLBACK progress_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) put_state(hwnd, std::make_shared<ProgressState>());
  auto sp = state_of<ProgressState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  ProgressState& s = *sp;
  if (auto done = controls::painting_message(hwnd, msg, wparam, [&](HDC hdc) { paint(hwnd, s, hdc); })) return *done;
  switch (msg) {
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case PBM_SETRANGE:
      return set_range(hwnd, s, LOWORD(lparam), HIWORD(lparam));
    case PBM_SETRANGE32:
      return set_range(hwnd, s, static_cast<int>(wparam), static_cast<int>(lparam));
    case PBM_GETRANGE: {
      if (auto* r = reinterpret_cast<PBRANGE*>(lparam)) *r = PBRANGE{s.low, s.high};
      // The caller may pass no PBRANGE and still learn one end: low for a non-zero wparam,
      // otherwise high.
      return wparam ? s.low : s.high;
    }
    case PBM_SETPOS:
      return move_to(hwnd, s, static_cast<int>(wparam));
    case PBM_DELTAPOS:
      return move_to(hwnd, s, static_cast<long long>(s.pos) + static_cast<int>(wparam));
    case PBM_GETPOS:
      return s.pos;
    case PBM_SETSTEP: {
      const int old = s.step;
      s.step = static_cast<int>(wparam);
      return old;
    }
    case PBM_STEPIT: {
      // Past the maximum the bar starts over from the minimum.
      long long next = static_cast<long long>(s.pos) + s.step;
      // An empty or inverted range skips the wrapping, as the remainder needs a positive span.
      if (s.high > s.low) {
        const long long span = static_cast<long long>(s.high) - s.low;
        // From 95 a step of 10 gives 105 and wraps to 5, while landing exactly on 100 stays there.
        if (next > s.high) next = s.low + (next - s.low) % span;
        // A negative step wraps the other way: 5 - 10 = -5 becomes 100 - 5 = 95.
        if (next < s.low) next = s.high - (s.low - next) % span;
      }
      return move_to(hwnd, s, next);
    }
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::commctl
