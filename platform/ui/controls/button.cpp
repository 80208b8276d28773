// The "Button" class: push buttons (plain and default), check boxes (plain,
// automatic, three-state), radio buttons (plain and automatic), group boxes
// and owner-drawn buttons. Clicks are the mouse's press and release inside
// the button, the space bar, or BM_CLICK; an automatic check box toggles and
// an automatic radio button checks itself and clears the others of its group
// before the parent hears BN_CLICKED.
#include "ui/controls/controls-internal.h"
#include "win/gdi-draw.h"

namespace kemaro::platform::ui::controls {

namespace {

// The window owns one of these from WM_NCCREATE to WM_NCDESTROY. button_proc holds its own shared
// pointer while it handles a message, so the struct outlives a parent that destroys the button
// from inside a notification.
struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;     // drawn pressed
  bool tracking = false;   // the mouse is held on it
  // Set when the space bar goes down and asked for when it comes up, so a release whose press went
  // to another window is no click.
  bool space_down = false;
  bool focused = false;
  HFONT font = nullptr;
  HANDLE image = nullptr;
};

// The kinds are numbers in the low four bits, not flags: BS_AUTOCHECKBOX is 3 and shares a bit
// with BS_DEFPUSHBUTTON, which is 1. Mask first and compare with ==.
DWORD kind_of(DWORD style) { return style & BS_TYPEMASK; }

bool is_check_kind(DWORD kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE ||
         kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

bool is_radio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

bool is_push(DWORD kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_PUSHBOX; }

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Takes a check value from a click or straight from BM_SETCHECK and forces it into the range the
// kind allows. It sends no notification; clicked does that, so a parent can set a check without
// hearing BN_CLICKED.
void set_check(HWND hwnd, ButtonState& s, UINT check) {
  const DWORD style = style_of(hwnd);
  const DWORD kind = kind_of(style);
  if (!is_check_kind(kind)) return;
  // BST_CHECKED is 1 and BST_INDETERMINATE 2, so a value of 7 becomes 1 here; a 2 passes this line
  // and becomes 1 on the next unless the button has three states.
  if (check > BST_INDETERMINATE) check = BST_CHECKED;
  if (check == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE) check = BST_CHECKED;
  // A radio button is a tab stop while it is checked, so that Tab lands on
  // the checked one of its group.
  if (is_radio(kind)) {
    // Done before the check is compared, so BM_SETCHECK with 0 on a radio button that is already
    // clear still takes away a WS_TABSTOP it was created with.
    const DWORD wanted = check ? (style | WS_TABSTOP) : (style & ~static_cast<DWORD>(WS_TABSTOP));
    if (wanted != style) SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wanted));
  }
  if (s.check != check) {
    s.check = check;
    redraw(hwnd);
  }
}

// The siblings of an automatic radio button's group: from the nearest
// WS_GROUP at or before it to the next WS_GROUP after it.
void clear_group(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  std::vector<HWND> siblings;
  // GetWindow walks the children in Z order, the order that also defines dialog groups. The list
  // is taken whole first because the search below goes backwards and then forwards.
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) siblings.push_back(h);
  size_t me = 0;
  while (me < siblings.size() && siblings[me] != hwnd) ++me;
  if (me == siblings.size()) return;
  // The search starts at the button itself, which may carry WS_GROUP. With A (group), B, C, D
  // (group) and C clicked, first goes from 2 to 0, the loop covers A, B and C, and D ends it. With
  // no WS_GROUP before it, the group starts at the first child.
  size_t first = me;
  while (first > 0 && !(style_of(siblings[first]) & WS_GROUP)) --first;
  for (size_t i = first; i < siblings.size(); ++i) {
    if (i > first && (style_of(siblings[i]) & WS_GROUP)) break;
    HWND h = siblings[i];
    if (h == hwnd) continue;
    WCHAR cls[16] = {};
    GetClassNameW(h, cls, 16);
    if (std::u16string_view(reinterpret_cast<const char16_t*>(cls)) != u"Button") continue;
    // Sent as a message because the check is kept in the sibling's own state; its set_check also
    // removes the sibling's tab stop. Plain radio buttons are left to the parent.
    if (kind_of(style_of(h)) == BS_AUTORADIOBUTTON) SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// The click itself: the automatic kinds change state, then the parent hears.
void clicked(HWND hwnd, ButtonState& s) {
  const DWORD kind = kind_of(style_of(hwnd));
  switch (kind) {
    case BS_AUTOCHECKBOX:
      set_check(hwnd, s, s.check ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      set_check(hwnd, s, (s.check + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      set_check(hwnd, s, BST_CHECKED);
      clear_group(hwnd);
      break;
    default:
      break;
  }
  // Last, because the parent may destroy the button while it handles this; nothing after it uses
  // the window. The callers have tested that the button is enabled.
  notify_parent(hwnd, BN_CLICKED);
}

void set_pushed(HWND hwnd, ButtonState& s, bool pushed) {
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  redraw(hwnd);
}

// Draws the whole client area, since WM_ERASEBKGND erases nothing. The tests run in order:
// owner-drawn, push look, group box, and what is left is drawn as a box with a label.
void paint(HWND hwnd, ButtonState& s, HDC hdc) {
  const DWORD style = style_of(hwnd);
  const DWORD kind = kind_of(style);
  RECT client;
  GetClientRect(hwnd, &client);
  const bool enabled = IsWindowEnabled(hwnd);
  // GetWindowTextW counts the terminating null in the size but not in its result: for a text of 2
  // characters the buffer holds 3 and the resize cuts it back to 2.
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(text.data()),
                                                 static_cast<int>(text.size()))));
  HFONT font = s.font;
  if (kind == BS_OWNERDRAW) {
    UINT state = 0;
    if (s.pushed) state |= ODS_SELECTED;
    if (s.focused) state |= ODS_FOCUS;
    if (!enabled) state |= ODS_DISABLED;
    send_draw_item(GetParent(hwnd), hwnd, ODT_BUTTON, control_id(hwnd), 0, ODA_DRAWENTIRE, state, hdc, client, 0);
    return;
  }
  const COLORREF text_colour = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  const unsigned prefix = kPrefix;
  if (is_push(kind) || (style & BS_PUSHLIKE)) {
    HBRUSH brush = control_colours(hwnd, hdc, WM_CTLCOLORBTN);
    fill(hdc, client, brush);
    RECT face = client;
    const bool is_default = kind == BS_DEFPUSHBUTTON;
    if (is_default) {
      frame_rect(hdc, face, GetSysColor(COLOR_WINDOWFRAME));
      InflateRect(&face, -1, -1);
    }
    const bool down = s.pushed || ((style & BS_PUSHLIKE) && s.check);
    if (down && is_default) {
      frame_rect(hdc, face, GetSysColor(COLOR_BTNSHADOW));
    } else {
      raised_edge(hdc, face, down);
    }
    RECT label = face;
    if (down) OffsetRect(&label, 1, 1);
    draw_text(hdc, font, label, text, text_colour, TextStyle{prefix | kCentre | kVCentre});
    if (s.focused) {
      // DrawFocusRect inverts what is there, so it goes last, over a face drawn afresh in this
      // call. On a default button of 75 by 23 the face runs from 1 to 74 across and the focus from
      // 4 to 71.
      RECT f = face;
      InflateRect(&f, -3, -3);
      DrawFocusRect(hdc, &f);
    }
    return;
  }
  HBRUSH brush = control_colours(hwnd, hdc, WM_CTLCOLORSTATIC);
  fill(hdc, client, brush);
  if (kind == BS_GROUPBOX) {
    const int th = text_height(font);
    RECT frame{client.left, client.top + th / 2, client.right, client.bottom};
    etched_frame(hdc, frame);
    if (!text.empty()) {
      // Filled over the frame to break its line behind the caption, two pixels wider than the text
      // at either end. A text 40 wide fills 8 to 52 and starts at 10.
      RECT label{client.left + 8, client.top, client.left + 8 + text_width(font, text) + 4, client.top + th};
      fill(hdc, label, brush);
      label.left += 2;
      draw_text(hdc, font, label, text, text_colour, TextStyle{prefix});
    }
    return;
  }
  // Check boxes and radio buttons: a 13-pixel box and the label beside it.
  const int box = 13;
  const bool left_text = style & BS_LEFTTEXT;
  const int top = (client.bottom - box) / 2;
  const int bx = left_text ? client.right - box : client.left;
  RECT square{bx, top, bx + box, top + box};
  HBRUSH field = GetSysColorBrush(s.pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
  if (is_radio(kind)) {
    // A round field drawn row by row.
    static const int half_widths[13] = {2, 4, 5, 5, 6, 6, 6, 6, 6, 5, 5, 4, 2};
    // Each row is 2 * hw + 1 pixels about the centre column: 5 in the first row, all 13 in the
    // middle. The shadow goes down first and the field over it, which leaves a ring.
    for (int row = 0; row < box; ++row) {
      const int hw = half_widths[row];
      const int cx = square.left + 6;
      fill_colour(hdc, RECT{cx - hw, square.top + row, cx + hw + 1, square.top + row + 1}, COLOR_BTNSHADOW);
      if (row > 0 && row < box - 1) {
        // Next to the first and last rows the ring needs two pixels at each end to stay closed: 4
        // - 2 gives a field of 5 pixels in a row of 9.
        const int inner = row == 1 || row == box - 2 ? half_widths[row] - 2 : half_widths[row] - 1;
        fill(hdc, RECT{cx - inner, square.top + row, cx + inner + 1, square.top + row + 1}, field);
      }
    }
    if (s.check) fill(hdc, RECT{square.left + 4, square.top + 4, square.left + 9, square.top + 9},
                      GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  } else {
    sunken_edge(hdc, square);
    fill(hdc, RECT{square.left + 2, square.top + 2, square.right - 2, square.bottom - 2}, field);
    if (s.check) {
      // A tick: a short stroke down and a long one up, three pixels thick.
      HBRUSH mark = GetSysColorBrush(s.check == BST_INDETERMINATE || !enabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
      const int x0 = square.left + 3, y0 = square.top + 5;
      for (int i = 0; i < 7; ++i) {
        // Gives 0, 1, 2, 1, 0, -1, -2: down to the third column, then up to the seventh.
        const int dy = i < 3 ? i : 4 - i;
        fill(hdc, RECT{x0 + i, y0 + dy, x0 + i + 1, y0 + dy + 3}, mark);
      }
    }
  }
  RECT label = client;
  if (left_text) {
    label.right = square.left - 4;
  } else {
    label.left = square.right + 4;
  }
  draw_text(hdc, font, label, text, text_colour, TextStyle{prefix | kVCentre | (left_text ? kRight : kLeft)});
  if (s.focused && !text.empty()) {
    RECT f{label.left - 1, (client.bottom - text_height(font)) / 2 - 1, 0, 0};
    f.right = std::min<LONG>(label.left + text_width(font, text) + 2, client.right);
    f.bottom = f.top + text_height(font) + 2;
    DrawFocusRect(hdc, &f);
  }
}

LRESULT dlg_code(DWORD kind) {
  switch (kind) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_PUSHBOX:
    case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
  }
}

bool inside(HWND hwnd, LPARAM lparam) {
  RECT client;
  GetClientRect(hwnd, &client);
  // While the mouse is captured the point may lie left of or above the button, so the coordinates
  // must be read as signed.
  POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  return PtInRect(&client, p);
}

}  // namespace

LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) put_state(hwnd, std::make_shared<ButtonState>());
  auto s = state_of<ButtonState>(hwnd);
  if (!s) return DefWindowProcW(hwnd, msg, wparam, lparam);
  const DWORD kind = kind_of(style_of(hwnd));
  switch (msg) {
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_GETDLGCODE:
      return dlg_code(kind);
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A device context in wparam is the caller's, to be drawn on without BeginPaint and
      // EndPaint.
      HDC hdc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      paint(hwnd, *s, hdc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      paint(hwnd, *s, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_SETTEXT:
    case WM_ENABLE: {
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      redraw(hwnd);
      return r;
    }
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wparam);
      if (LOWORD(lparam)) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETFOCUS:
      s->focused = true;
      redraw(hwnd);
      if (style_of(hwnd) & BS_NOTIFY) notify_parent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      s->space_down = false;
      if (s->tracking) {
        // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED at once and
        // that handler acts while tracking is set.
        s->tracking = false;
        ReleaseCapture();
      }
      set_pushed(hwnd, *s, false);
      redraw(hwnd);
      if (style_of(hwnd) & BS_NOTIFY) notify_parent(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!IsWindowEnabled(hwnd) || kind == BS_GROUPBOX) return 0;
      // These kinds report the second press as a double click and start no new press. For the
      // others it is an ordinary press, so two fast clicks toggle an automatic check box twice.
      if (msg == WM_LBUTTONDBLCLK && (kind == BS_OWNERDRAW || is_radio(kind) || (style_of(hwnd) & BS_NOTIFY))) {
        notify_parent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      SetFocus(hwnd);
      SetCapture(hwnd);
      s->tracking = true;
      set_pushed(hwnd, *s, true);
      return 0;
    case WM_MOUSEMOVE:
      if (s->tracking) set_pushed(hwnd, *s, inside(hwnd, lparam));
      return 0;
    case WM_LBUTTONUP: {
      if (!s->tracking) return 0;
      s->tracking = false;
      const bool hit = inside(hwnd, lparam);
      set_pushed(hwnd, *s, false);
      ReleaseCapture();
      if (hit && IsWindowEnabled(hwnd)) clicked(hwnd, *s);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (s->tracking) {
        s->tracking = false;
        set_pushed(hwnd, *s, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE && IsWindowEnabled(hwnd) && kind != BS_GROUPBOX) {
        s->space_down = true;
        set_pushed(hwnd, *s, true);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_KEYUP:
      if (wparam == VK_SPACE && s->space_down) {
        s->space_down = false;
        set_pushed(hwnd, *s, false);
        if (IsWindowEnabled(hwnd)) clicked(hwnd, *s);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case BM_GETCHECK:
      return is_check_kind(kind) || (style_of(hwnd) & BS_PUSHLIKE) ? s->check : 0;
    case BM_SETCHECK:
      set_check(hwnd, *s, static_cast<UINT>(wparam));
      return 0;
    case BM_GETSTATE:
      // The check fills the two low bits, BST_PUSHED is 4 and BST_FOCUS 8, so a checked button
      // with the focus answers 9.
      return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      set_pushed(hwnd, *s, wparam != 0);
      return 0;
    case BM_SETSTYLE: {
      const DWORD style = style_of(hwnd);
      // The kind changes (the dialog manager moves the default with it);
      // the other button styles stay.
      const DWORD wanted = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | (static_cast<DWORD>(wparam) & BS_TYPEMASK);
      if (wanted != style) SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wanted));
      if (lparam) redraw(hwnd);
      return 0;
    }
    case BM_CLICK:
      // As if the user clicked: nothing for a disabled button.
      if (!IsWindowEnabled(hwnd) || kind == BS_GROUPBOX) return 0;
      set_pushed(hwnd, *s, true);
      set_pushed(hwnd, *s, false);
      clicked(hwnd, *s);
      return 0;
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s->image);
    case BM_SETIMAGE: {
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lparam);
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::controls
