// The "msctls_updown32" class: two arrow buttons that step a position
// within a range, optionally shown in a buddy window's text.
//
// A click on an arrow first asks the parent with UDN_DELTAPOS (a non-zero
// answer vetoes the step), then moves the position, wrapping with
// UDS_WRAP and otherwise stopping at the limit, and then tells the parent
// WM_VSCROLL (WM_HSCROLL with UDS_HORZ) SB_THUMBPOSITION with the new
// position in the high word, even when the position did not change at a
// limit. Releasing the button sends SB_ENDSCROLL. "Up" moves towards the
// maximum, so a range whose minimum is above its maximum counts down.
// Without UDS_SETBUDDYINT the buddy's text is left to the owner.
#include <algorithm>
#include <map>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/commctl/commctl-internal.h"

namespace kemaro::platform::ui::commctl {

namespace {

// Which arrow the mouse is pressing. It doubles as the "a press is in progress" flag: anything but
// none means capture was taken and a release or a loss of capture must still clear it.
enum class Held { none, up, down };

// One per up-down window, created at WM_NCCREATE. The position is kept even when a buddy shows it,
// and read_buddy overwrites it only with text that parses and lies in range.
struct UpDownState {
  // Windows' default range: minimum 100, maximum 0.
  int min = 100, max = 0;
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  Held held = Held::none;
};

bool horizontal(HWND hwnd) { return style_of(hwnd) & UDS_HORZ; }

// min may be above max, as it is by default, so range checks go through lo and hi instead of
// comparing with min and max directly.
int lo(const UpDownState& s) { return std::min(s.min, s.max); }
int hi(const UpDownState& s) { return std::max(s.min, s.max); }

std::u16string format(const UpDownState& s, int value, bool thousands) {
  if (s.base == 16) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(value));
    return std::u16string(buf, buf + strlen(buf));
  }
  // Widened to long long before negating, because the lowest int has no positive counterpart in
  // int.
  std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  if (thousands) {
    // Inserts from the right so that earlier insertions do not shift later ones: 1234567 has 7
    // digits, so commas go in at 4 and then at 1, giving 1,234,567.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  }
  // The sign goes on after grouping; counted as a digit it would turn -123456 into -,123,456.
  if (value < 0) digits.insert(0, "-");
  return std::u16string(digits.begin(), digits.end());
}

void show_in_buddy(HWND hwnd, const UpDownState& s) {
  if (!s.buddy || !(style_of(hwnd) & UDS_SETBUDDYINT)) return;
  const std::u16string text = format(s, s.pos, !(style_of(hwnd) & UDS_NOTHOUSANDS));
  SetWindowTextW(s.buddy, reinterpret_cast<LPCWSTR>(text.c_str()));
}

// Reads the buddy's number (with UDS_SETBUDDYINT); false when its text is
// not a number within the range.
bool read_buddy(HWND hwnd, UpDownState& s) {
  // Without a buddy to read, the stored position is the authority, so this counts as success.
  if (!s.buddy || !(style_of(hwnd) & UDS_SETBUDDYINT)) return true;
  char16_t buf[64] = {};
  GetWindowTextW(s.buddy, reinterpret_cast<LPWSTR>(buf), 64);
  std::string text;
  for (const char16_t* p = buf; *p; ++p) {
    // Skips the separators that format puts in, so "1,234" reads back as 1234.
    if (*p == u',' || *p == u' ') continue;
    if (*p > 0x7f) return false;
    text.push_back(static_cast<char>(*p));
  }
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = strtoll(text.c_str(), &end, s.base == 16 ? 16 : 10);
  // Text left over after the number, as in "12x", rejects the whole entry and leaves s.pos alone.
  if (!end || *end) return false;
  // Compared as long long, before narrowing. strtoll saturates on overflow, and that value is
  // outside any int range, so it fails here too.
  if (v < lo(s) || v > hi(s)) return false;
  s.pos = static_cast<int>(v);
  return true;
}

void step(HWND hwnd, UpDownState& s, bool up);
void tell_scroll(HWND hwnd, WORD code, int pos);

// Buddies of UDS_ARROWKEYS up-downs: their own procedure, kept while the
// up-down hands them the up and down arrow keys.
struct Subclassed {
  HWND updown;
  WNDPROC proc;
};
std::mutex& buddies_lock() {
  static std::mutex m;
  return m;
}
std::map<HWND, Subclassed>& buddies() {
  // Allocated once and not deleted, so no static destructor takes the map away from a window
  // procedure still running at exit.
  static auto* m = new std::map<HWND, Subclassed>;
  return *m;
}

// Copies the entry under the lock and releases it before calling out. The saved procedure and step
// can send messages that come back here, and std::mutex cannot be locked twice by one thread.
LRESULT CALLBACK buddy_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Subclassed sub{};
  {
    std::lock_guard guard(buddies_lock());
    auto it = buddies().find(hwnd);
    if (it == buddies().end()) return DefWindowProcW(hwnd, msg, wparam, lparam);
    sub = it->second;
    // The entry goes with the window, but the copy in sub still lets the original procedure see
    // this last message.
    if (msg == WM_NCDESTROY) buddies().erase(it);
  }
  if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && (wparam == VK_UP || wparam == VK_DOWN)) {
    if (auto us = state_of<UpDownState>(sub.updown)) {
      if (msg == WM_KEYDOWN) step(sub.updown, *us, wparam == VK_UP);
      else tell_scroll(sub.updown, SB_ENDSCROLL, us->pos);
      // The arrow key is consumed here and does not reach the buddy's own procedure. If the
      // up-down has no state any more, the key falls through to it instead.
      return 0;
    }
  }
  if (msg == WM_GETDLGCODE) {
    // Asks the dialog manager to leave the arrow keys to the buddy instead of moving the focus
    // with them.
    return CallWindowProcW(sub.proc, hwnd, msg, wparam, lparam) | DLGC_WANTARROWS;
  }
  return CallWindowProcW(sub.proc, hwnd, msg, wparam, lparam);
}

void subclass_buddy(HWND updown, HWND buddy) {
  std::lock_guard guard(buddies_lock());
  // An already subclassed buddy is only pointed at the new up-down. Swapping again would save
  // buddy_proc as its own predecessor, and forwarding would recurse without end.
  if (buddies().count(buddy)) {
    buddies()[buddy].updown = updown;
    return;
  }
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&buddy_proc)));
  if (old) buddies()[buddy] = Subclassed{updown, old};
}

void attach_buddy(HWND hwnd, UpDownState& s, HWND buddy) {
  s.buddy = buddy;
  if (!buddy) return;
  const DWORD style = style_of(hwnd);
  if (style & UDS_ARROWKEYS) subclass_buddy(hwnd, buddy);
  if (!(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT))) return;
  // Sit against the buddy's side, taking the room from the buddy.
  HWND parent = GetParent(hwnd);
  RECT b, me;
  GetWindowRect(buddy, &b);
  GetWindowRect(hwnd, &me);
  // MoveWindow places a child in its parent's coordinates, while GetWindowRect gives screen ones.
  // The up-down's own rectangle needs no mapping, since only its width is used.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
  const int width = me.right - me.left;
  const int height = b.bottom - b.top;
  if (style & UDS_ALIGNRIGHT) {
    // With a buddy from 10 to 110 and an up-down 16 wide, the buddy shrinks to 10..94 and the
    // up-down takes 94..110.
    MoveWindow(buddy, b.left, b.top, b.right - b.left - width, height, TRUE);
    MoveWindow(hwnd, b.right - width, b.top, width, height, TRUE);
  } else {
    MoveWindow(buddy, b.left + width, b.top, b.right - b.left - width, height, TRUE);
    MoveWindow(hwnd, b.left, b.top, width, height, TRUE);
  }
}

// Must split the client area as paint does, or clicks would land on the wrong arrow. With a height
// of 21 the border is 10, so y 0 to 9 is up and 10 onwards is down.
Held part_at(HWND hwnd, int x, int y) {
  RECT client;
  GetClientRect(hwnd, &client);
  if (horizontal(hwnd)) return x >= client.right / 2 ? Held::up : Held::down;
  return y < client.bottom / 2 ? Held::up : Held::down;
}

void paint(HWND hwnd, const UpDownState& s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  const bool horz = horizontal(hwnd);
  RECT up = client, down = client;
  if (horz) {
    down.right = client.right / 2;
    up.left = down.right;
  } else {
    up.bottom = client.bottom / 2;
    down.top = up.bottom;
  }
  const COLORREF ink = GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  controls::fill_colour(hdc, up, COLOR_BTNFACE);
  controls::raised_edge(hdc, up, s.held == Held::up);
  controls::draw_arrow(hdc, up, horz ? controls::Arrow::right : controls::Arrow::up, ink);
  controls::fill_colour(hdc, down, COLOR_BTNFACE);
  controls::raised_edge(hdc, down, s.held == Held::down);
  controls::draw_arrow(hdc, down, horz ? controls::Arrow::left : controls::Arrow::down, ink);
}

void tell_scroll(HWND hwnd, WORD code, int pos) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // Only the low 16 bits of the position fit in the message: -5 travels as 0xFFFB.
  SendMessageW(parent, horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
               reinterpret_cast<LPARAM>(hwnd));
}

// One step towards the maximum (up) or the minimum (down).
void step(HWND hwnd, UpDownState& s, bool up) {
  // Picks up a number typed since the last step. The result can be ignored, because a failed read
  // leaves the last position to step from.
  read_buddy(hwnd, s);
  // With the default range, minimum 100 and maximum 0, this is -1, so "up" takes 50 to 49.
  const int towards_max = s.max >= s.min ? 1 : -1;
  NMUPDOWN nm{};
  nm.iPos = s.pos;
  nm.iDelta = up ? towards_max : -towards_max;
  if (send_notify(hwnd, &nm.hdr, UDN_DELTAPOS)) return;  // vetoed
  // Uses iDelta as it stands after the notification, so a parent that changes it there changes the
  // step. The sum is long long so that it cannot overflow near the int limits.
  long long next = static_cast<long long>(s.pos) + nm.iDelta;
  if (next > hi(s) || next < lo(s)) {
    // Wrapping lands exactly on the opposite limit, whatever the overshoot: in 0..100, a step of 5
    // from 98 gives 0, not 2.
    if (style_of(hwnd) & UDS_WRAP) next = next > hi(s) ? lo(s) : hi(s);
    else next = std::clamp<long long>(next, lo(s), hi(s));
  }
  s.pos = static_cast<int>(next);
  show_in_buddy(hwnd, s);
  tell_scroll(hwnd, SB_THUMBPOSITION, s.pos);
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

}  // namespace

LRESULT CALLBACK updown_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // State exists from WM_NCCREATE on, so WM_CREATE can already use it. Messages that arrive
  // without state get default handling.
  if (msg == WM_NCCREATE) put_state(hwnd, std::make_shared<UpDownState>());
  auto sp = state_of<UpDownState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  UpDownState& s = *sp;
  if (auto done = controls::painting_message(hwnd, msg, wparam, [&](HDC hdc) { paint(hwnd, s, hdc); })) return *done;
  switch (msg) {
    case WM_CREATE:
      // UDS_AUTOBUDDY takes the window before it in the z-order.
      if (style_of(hwnd) & UDS_AUTOBUDDY) attach_buddy(hwnd, s, GetWindow(hwnd, GW_HWNDPREV));
      return 0;
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A second press while one is held is ignored, so each press steps once and is paired with
      // one release.
      if (!IsWindowEnabled(hwnd) || s.held != Held::none) return 0;
      s.held = part_at(hwnd, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      SetCapture(hwnd);
      redraw(hwnd);
      step(hwnd, s, s.held == Held::up);
      return 0;
    case WM_LBUTTONUP:
      if (s.held == Held::none) return 0;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler then
      // finds nothing held and does nothing.
      s.held = Held::none;
      ReleaseCapture();
      redraw(hwnd);
      tell_scroll(hwnd, SB_ENDSCROLL, s.pos);
      return 0;
    case WM_CAPTURECHANGED:
      // Capture was taken away during a press. The arrow pops back up, but no SB_ENDSCROLL is
      // sent.
      if (s.held != Held::none) {
        s.held = Held::none;
        redraw(hwnd);
      }
      return 0;
    case UDM_SETRANGE:
      // The maximum is in the low word and the minimum in the high word, both signed 16-bit.
      // Setting a range does not move the position.
      s.max = static_cast<SHORT>(LOWORD(lparam));
      s.min = static_cast<SHORT>(HIWORD(lparam));
      return 0;
    case UDM_SETRANGE32:
      s.min = static_cast<int>(wparam);
      s.max = static_cast<int>(lparam);
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(s.max), static_cast<WORD>(s.min));
    case UDM_GETRANGE32:
      if (wparam) *reinterpret_cast<int*>(wparam) = s.min;
      if (lparam) *reinterpret_cast<int*>(lparam) = s.max;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = s.pos;
      const int want = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lparam)) : static_cast<int>(lparam);
      // Unlike step, this clamps even with UDS_WRAP and does not notify the parent.
      s.pos = std::clamp(want, lo(s), hi(s));
      show_in_buddy(hwnd, s);
      return old;
    }
    case UDM_GETPOS: {
      const bool ok = read_buddy(hwnd, s);
      // The high word is 1 when the buddy's text could not be used; the low word is then the last
      // good position.
      return MAKELONG(static_cast<WORD>(s.pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      const bool ok = read_buddy(hwnd, s);
      if (lparam) *reinterpret_cast<BOOL*>(lparam) = ok ? FALSE : TRUE;
      return s.pos;
    }
    case UDM_SETBUDDY: {
      HWND old = s.buddy;
      attach_buddy(hwnd, s, reinterpret_cast<HWND>(wparam));
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s.buddy);
    case UDM_SETBASE: {
      if (wparam != 10 && wparam != 16) return 0;
      const int old = s.base;
      s.base = static_cast<int>(wparam);
      // Rewrites the buddy in the new base, so 255 becomes 0x00FF and read_buddy parses it with
      // the matching base.
      show_in_buddy(hwnd, s);
      return old;
    }
    case UDM_GETBASE:
      return s.base;
    case UDM_SETACCEL:
      return TRUE;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::commctl
