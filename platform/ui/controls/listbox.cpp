// The "ListBox" class: a single-selection list of texts (or, owner-drawn
// without LBS_HASSTRINGS, of item data), sorted with LBS_SORT, with tab
// stops in dialog units, fixed-height owner-drawn rows, keyboard input
// offered to the parent (WM_VKEYTOITEM/WM_CHARTOITEM), and LBN_* for what
// the user does (only with LBS_NOTIFY).
#include <algorithm>
#include <cstring>

#include "ui/controls/list-model.h"
#include "ui/ui-window.h"
#include "win/base.h"

namespace kemaro::platform::ui::controls {

namespace {

// Each list box window has one ListBoxState, made at WM_NCCREATE and dropped at WM_NCDESTROY, and
// the window procedure is the way in to it. A message changes the ListModel inside and then
// invalidates the window; painting later reads the same model, so nothing is drawn at the moment
// of a change. The styles are read afresh whenever they are needed, not kept in the state. Hit
// testing, scrolling and painting share one geometry: the client height gives the full rows, these
// decide whether the bar is there, and the bar narrows the rows' area. User input sends
// notifications to the parent, while the LB_ messages change the selection silently.
struct ListBoxState {
  ListModel model;
  HFONT font = nullptr;
  bool focused = false;
  bool pressed = false;  // a press on an item waits for its release
  // Kept in dialog units and turned into pixels at each paint, so a new font moves the stops
  // without the program setting them again.
  std::vector<int> tab_units;  // dialog units
  int default_tab_units = 32;
};

ListOwner owner_of(HWND hwnd) {
  const DWORD style = style_of(hwnd);
  ListOwner o;
  o.owner = GetParent(hwnd);
  o.control = hwnd;
  o.type = ODT_LISTBOX;
  o.id = control_id(hwnd);
  o.owner_draw = style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  // A list that is not owner-drawn has strings whatever LBS_HASSTRINGS says; the style bit decides
  // only for owner-drawn lists.
  o.has_strings = !o.owner_draw || (style & LBS_HASSTRINGS);
  o.sorted = style & LBS_SORT;
  return o;
}

// Without LBS_NOINTEGRALHEIGHT the list is a whole number of rows high.
void fit_rows(HWND hwnd, const ListModel& m) {
  if (style_of(hwnd) & LBS_NOINTEGRALHEIGHT) return;
  RECT client;
  GetClientRect(hwnd, &client);
  // A client no taller than one row is left alone, since cutting the remainder off a shorter one
  // would leave no height at all.
  if (client.bottom <= m.item_height) return;
  // With a client 100 high and rows of 13, 9 pixels are left over; the window loses them and the
  // client becomes 91, exactly 7 rows.
  const int extra = client.bottom % m.item_height;
  if (!extra) return;
  RECT r;
  GetWindowRect(hwnd, &r);
  // The remainder comes off the outer height, so the borders keep their size. The WM_SIZE this can
  // cause only redraws and does not come back here.
  SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top - extra, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool has_bar(HWND hwnd, const ListModel& m, int visible) {
  const DWORD style = style_of(hwnd);
  // The number of rows can be passed in because it does not depend on the bar: the bar takes width
  // from the client, never height.
  return (style & WS_VSCROLL) && (m.count() > visible || (style & LBS_DISABLENOSCROLL));
}

int visible_rows(HWND hwnd, const ListModel& m) {
  RECT client;
  GetClientRect(hwnd, &client);
  // A row cut off at the bottom does not count: 100 / 13 gives 7. The result is at least 1, even
  // in a tiny window, and the inner max keeps the division from a zero row height.
  return std::max(1, static_cast<int>(client.bottom) / std::max(1, m.item_height));
}

RECT rows_area(HWND hwnd, const ListModel& m) {
  RECT client;
  GetClientRect(hwnd, &client);
  // The right edge left here is also where the bar begins, which painting and mouse presses both
  // rely on. A client narrower than the bar gives an empty area, not a negative one.
  if (has_bar(hwnd, m, visible_rows(hwnd, m))) client.right = std::max<LONG>(0, client.right - kListBarWidth);
  return client;
}

void redraw(HWND hwnd) {
  if (!(style_of(hwnd) & LBS_NOREDRAW)) InvalidateRect(hwnd, nullptr, TRUE);
}

void notify(HWND hwnd, int code) {
  if (style_of(hwnd) & LBS_NOTIFY) notify_parent(hwnd, code);
}

std::vector<int> tab_pixels(const ListBoxState& s) {
  const SIZE base = base_units(s.font);
  std::vector<int> out;
  // A horizontal dialog unit is a quarter of the font's base width: 32 units at a base width of 6
  // are 48 pixels.
  for (int du : s.tab_units) out.push_back(MulDiv(du, base.cx, 4));
  return out;
}

void paint(HWND hwnd, ListBoxState& s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  // The brush is settled first and the whole client filled, since paint_rows expects its
  // background to be there already.
  HBRUSH brush = control_colours(hwnd, hdc, WM_CTLCOLORLISTBOX);
  fill(hdc, client, brush);
  ListLook look;
  look.font = s.font;
  look.focused = s.focused;
  look.enabled = IsWindowEnabled(hwnd);
  look.use_tabs = style_of(hwnd) & LBS_USETABSTOPS;
  look.tab_stops = tab_pixels(s);
  look.default_tab = MulDiv(s.default_tab_units, base_units(s.font).cx, 4);
  const int visible = visible_rows(hwnd, s.model);
  RECT area = rows_area(hwnd, s.model);
  paint_rows(hdc, area, s.model, owner_of(hwnd), look);
  if (has_bar(hwnd, s.model, visible)) {
    paint_list_bar(hdc, RECT{area.right, 0, client.right, client.bottom}, s.model.top, s.model.count(), visible);
  }
}

// A user's selection: the row changes, comes into view and the parent hears.
void user_select(HWND hwnd, ListBoxState& s, int index) {
  ListModel& m = s.model;
  if (!m.valid(index)) return;
  // Choosing the selected item again still scrolls it into view and redraws, but the parent hears
  // only of a real change.
  const bool changed = m.selected != index;
  m.selected = index;
  m.caret = index;
  m.ensure_visible(index, visible_rows(hwnd, m));
  redraw(hwnd);
  if (changed) notify(hwnd, LBN_SELCHANGE);
}

int item_at(HWND hwnd, const ListModel& m, int y) {
  // Tested before the division, which rounds toward zero: y = -5 would otherwise count as the
  // first visible row.
  if (y < 0) return -1;
  // With top 4 and rows of 13, y = 30 lies in row 4 + 2 = 6.
  const int index = m.top + y / std::max(1, m.item_height);
  return m.valid(index) ? index : -1;
}

// The default action of a key on the current item.
void default_key(HWND hwnd, ListBoxState& s, WPARAM vk) {
  ListModel& m = s.model;
  if (m.count() == 0) return;
  const int visible = visible_rows(hwnd, m);
  // Keys start from the caret, not from the selection, so an index the parent gave for
  // WM_VKEYTOITEM takes effect here. A caret outside the items counts as 0.
  const int from = m.valid(m.caret) ? m.caret : 0;
  int to = from;
  switch (vk) {
    case VK_UP:
    case VK_LEFT: to = from - 1; break;
    case VK_DOWN:
    // With nothing selected, the first press selects the caret's item itself instead of skipping
    // past it.
    case VK_RIGHT: to = m.selected < 0 ? from : from + 1; break;
    // A page is one row less than the visible rows, so one row stays in sight as context: with 7
    // visible, the caret moves by 6.
    case VK_PRIOR: to = from - (visible - 1); break;
    case VK_NEXT: to = from + (visible - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = m.count() - 1; break;
    default: return;
  }
  to = std::clamp(to, 0, m.count() - 1);
  // At either end of the list the key changes nothing, so there is no redraw and no LBN_SELCHANGE.
  if (to == m.selected) {
    m.caret = to;
    return;
  }
  user_select(hwnd, s, to);
}

void scroll_to(HWND hwnd, ListBoxState& s, int top) {
  // The bar, the wheel and LB_SETTOPINDEX all scroll through here, so they may ask for rows before
  // the first or past the last page and leave the limits to clamp_top.
  const int clamped = s.model.clamp_top(top, visible_rows(hwnd, s.model));
  if (clamped == s.model.top) return;
  s.model.top = clamped;
  redraw(hwnd);
}

LRESULT get_text(const ListBoxState& s, const ListOwner& o, int index, LPARAM buffer) {
  if (!s.model.valid(index)) return LB_ERR;
  const ListItem& item = s.model.items[static_cast<size_t>(index)];
  if (!o.has_strings) {
    // Without strings the "text" is the item's data, copied as raw bytes; the answer is its size,
    // also when there is no buffer.
    if (buffer) std::memcpy(reinterpret_cast<void*>(buffer), &item.data, sizeof item.data);
    return sizeof item.data;
  }
  // LB_GETTEXT carries no buffer size, so no limit can be applied here: the caller must have made
  // room first, from LB_GETTEXTLEN.
  return copy_out(item.text, buffer, SIZE_MAX);
}

}  // namespace

LRESULT CALLBACK listbox_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    put_state(hwnd, std::make_shared<ListBoxState>());
    // WS_VSCROLL asks for the list's own bar, drawn in the client area.
    keep_scroll_bars_in_client(hwnd);
  }
  // Messages that come before WM_NCCREATE or after WM_NCDESTROY find no state and get the default
  // handling. WM_NCCREATE itself goes on to the default case below, whose answer lets the creation
  // continue.
  auto sp = state_of<ListBoxState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  ListBoxState& s = *sp;
  ListModel& m = s.model;
  switch (msg) {
    case WM_CREATE: {
      const DWORD style = style_of(hwnd);
      // The text height is the row height for plain lists, and the value an owner-drawn list's
      // parent is offered to change.
      m.item_height = text_height(s.font);
      RECT client;
      GetClientRect(hwnd, &client);
      if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        // The owner gives the row height while the list is made.
        m.item_height = static_cast<int>(send_measure_item(GetParent(hwnd), ODT_LISTBOX, control_id(hwnd), 0,
                                                           static_cast<UINT>(client.right),
                                                           static_cast<UINT>(m.item_height), 0));
        // The owner's answer is held to 1..255, the same limits LB_SETITEMHEIGHT accepts, so a
        // height of 0 cannot reach the row arithmetic.
        m.item_height = std::clamp(m.item_height, 1, 255);
      }
      fit_rows(hwnd, m);
      return 0;
    }
    case WM_NCDESTROY: {
      // The items go before the state does: m lives inside it, and reset needs the owner to report
      // deleted items to.
      m.reset(owner_of(hwnd));
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    case WM_GETDLGCODE:
      // Without these a dialog would take the arrow keys to move between controls and typed
      // letters as mnemonics.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      // Painting fills the whole client itself, so erasing beforehand would only add flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A DC in wparam belongs to the sender and is drawn on directly; BeginPaint and EndPaint are
      // then both left out, as they must be used as a pair.
      HDC hdc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      paint(hwnd, s, hdc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      paint(hwnd, s, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_SETFONT: {
      s.font = reinterpret_cast<HFONT>(wparam);
      // Owner-drawn rows keep the height their owner gave; only text rows follow the font.
      if (!(style_of(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) {
        m.item_height = text_height(s.font);
        fit_rows(hwnd, m);
      }
      if (LOWORD(lparam)) redraw(hwnd);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_ENABLE:
    case WM_SIZE:
      redraw(hwnd);
      return 0;
    case WM_SETFOCUS:
      s.focused = true;
      redraw(hwnd);
      notify(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      if (s.pressed) {
        // The press ends with the focus, so a button release that arrives later finds nothing to
        // finish.
        s.pressed = false;
        ReleaseCapture();
      }
      redraw(hwnd);
      notify(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(hwnd)) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
      RECT area = rows_area(hwnd, m);
      // Without a bar the area is as wide as the client, so a press inside the window cannot get
      // in here.
      if (x >= area.right) {
        // The scroll bar: the arrows move a row, the track a page.
        RECT client;
        GetClientRect(hwnd, &client);
        const int visible = visible_rows(hwnd, m);
        // In a client 100 high, y below 16 is the up arrow and y from 84 the down arrow; between
        // them, 16 to 49 pages up and 50 to 83 pages down. The middle of the client divides the
        // track, not the thumb.
        if (y < kListBarWidth) scroll_to(hwnd, s, m.top - 1);
        else if (y >= client.bottom - kListBarWidth) scroll_to(hwnd, s, m.top + 1);
        else if (y < client.bottom / 2) scroll_to(hwnd, s, m.top - visible);
        else scroll_to(hwnd, s, m.top + visible);
        return 0;
      }
      const int index = item_at(hwnd, m, y);
      if (index < 0) return 0;
      // The selection is set directly and not through user_select, because the notification waits
      // for the release: a drag over several rows is reported once, at its end.
      m.selected = index;
      m.caret = index;
      redraw(hwnd);
      // A double click takes no capture and sets no press, so the button release after it sends no
      // LBN_SELCHANGE.
      if (msg == WM_LBUTTONDBLCLK) {
        notify(hwnd, LBN_DBLCLK);
        return 0;
      }
      s.pressed = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.pressed) {
        const int index = item_at(hwnd, m, GET_Y_LPARAM(lparam));
        // Outside the items the last selection stays, so dragging into empty space does not clear
        // it.
        if (index >= 0 && index != m.selected) {
          m.selected = m.caret = index;
          redraw(hwnd);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.pressed) {
        s.pressed = false;
        ReleaseCapture();
        // Sent for every finished press, even one on the item that was already selected.
        notify(hwnd, LBN_SELCHANGE);
      }
      return 0;
    case WM_CAPTURECHANGED:
      s.pressed = false;
      return 0;
    case WM_MOUSEWHEEL:
      // One wheel notch is 120 and moves three rows. The cast to SHORT keeps the sign: 0xFF88 is
      // -120, a roll toward the user, and adds 3 to the top row.
      scroll_to(hwnd, s, m.top - 3 * (static_cast<SHORT>(HIWORD(wparam)) / 120));
      return 0;
    case WM_KEYDOWN: {
      if (style_of(hwnd) & LBS_WANTKEYBOARDINPUT) {
        // The parent may take the key: -2 done, -1 the default action,
        // an index the default action on that item.
        const LRESULT r = SendMessageW(GetParent(hwnd), WM_VKEYTOITEM, MAKEWPARAM(wparam, m.caret),
                                       reinterpret_cast<LPARAM>(hwnd));
        if (r == -2) return 0;
        // The index becomes the caret and default_key then moves from it: an answer of 5 to the
        // Down key ends on item 6 when something is selected and item 6 exists. An index outside
        // the list changes nothing.
        if (r >= 0 && m.valid(static_cast<int>(r))) m.caret = static_cast<int>(r);
      }
      default_key(hwnd, s, wparam);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    case WM_CHAR: {
      const ListOwner o = owner_of(hwnd);
      if (!o.has_strings) {
        if (style_of(hwnd) & LBS_WANTKEYBOARDINPUT) {
          const LRESULT r = SendMessageW(GetParent(hwnd), WM_CHARTOITEM, MAKEWPARAM(wparam, m.caret),
                                         reinterpret_cast<LPARAM>(hwnd));
          // Only an item's index selects; a negative answer leaves the selection as it is.
          if (r >= 0 && m.valid(static_cast<int>(r))) user_select(hwnd, s, static_cast<int>(r));
        }
        return 0;
      }
      // A typed letter moves to the next item that begins with it.
      const char16_t c[2] = {static_cast<char16_t>(wparam), 0};
      // Control characters, such as those of Backspace and Enter, are not searched for.
      if (c[0] < 32 || m.count() == 0) return 0;
      // The search starts after the caret, wraps, and tries the caret's own item last: with 5
      // items and the caret on 3 the order is 4, 0, 1, 2, 3. Repeating a letter so walks through
      // its matches.
      for (int k = 1; k <= m.count(); ++k) {
        const int i = (m.caret + k) % m.count();
        if (starts_with_folded(m.items[static_cast<size_t>(i)].text, std::u16string_view(c, 1))) {
          user_select(hwnd, s, i);
          break;
        }
      }
      return 0;
    }
    // ---- the list messages ----
    case LB_ADDSTRING: {
      const ListOwner o = owner_of(hwnd);
      const int index = m.add(o, m.item_from(o, lparam));
      redraw(hwnd);
      return index;
    }
    case LB_INSERTSTRING: {
      const ListOwner o = owner_of(hwnd);
      // insert is not given the owner, so it cannot sort: the item goes where the index says, even
      // in a sorted list.
      const int index = m.insert(static_cast<int>(wparam), m.item_from(o, lparam));
      redraw(hwnd);
      return index;
    }
    case LB_DELETESTRING: {
      const int left = m.erase(owner_of(hwnd), static_cast<int>(wparam));
      // With fewer items the old top row may lie past the last full page.
      m.top = m.clamp_top(m.top, visible_rows(hwnd, m));
      redraw(hwnd);
      return left;
    }
    case LB_RESETCONTENT:
      m.reset(owner_of(hwnd));
      redraw(hwnd);
      return 0;
    case LB_SETCURSEL: {
      const int index = static_cast<int>(wparam);
      // Clearing the selection answers LB_ERR although it succeeds, as Windows does; the caret
      // stays where it was.
      if (index == -1) {
        m.selected = -1;
        redraw(hwnd);
        return LB_ERR;
      }
      if (!m.valid(index)) return LB_ERR;
      m.selected = index;
      m.caret = index;
      m.ensure_visible(index, visible_rows(hwnd, m));
      redraw(hwnd);
      return index;
    }
    case LB_GETCURSEL:
      return m.selected >= 0 ? m.selected : LB_ERR;
    case LB_GETSEL: {
      const int index = static_cast<int>(wparam);
      if (!m.valid(index)) return LB_ERR;
      return index == m.selected ? 1 : 0;
    }
    case LB_SETSEL:
    case LB_GETSELCOUNT:
    case LB_GETSELITEMS:
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX:
      return LB_ERR;  // a single-selection list
    case LB_GETTEXT:
      return get_text(s, owner_of(hwnd), static_cast<int>(wparam), lparam);
    case LB_GETTEXTLEN: {
      const int index = static_cast<int>(wparam);
      if (!m.valid(index)) return LB_ERR;
      if (!owner_of(hwnd).has_strings) return sizeof(ULONG_PTR);
      return length_out(m.items[static_cast<size_t>(index)].text);
    }
    case LB_GETCOUNT:
      return m.count();
    case LB_GETITEMDATA: {
      const int index = static_cast<int>(wparam);
      if (!m.valid(index)) return LB_ERR;
      return static_cast<LRESULT>(m.items[static_cast<size_t>(index)].data);
    }
    case LB_SETITEMDATA: {
      const int index = static_cast<int>(wparam);
      if (!m.valid(index)) return LB_ERR;
      m.items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lparam);
      return TRUE;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return m.find(owner_of(hwnd), static_cast<int>(wparam), lparam, msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      const int index = m.find(owner_of(hwnd), static_cast<int>(wparam), lparam, false);
      if (index < 0) return LB_ERR;
      // Found by prefix, and selected without LBN_SELCHANGE, as with LB_SETCURSEL.
      m.selected = m.caret = index;
      m.ensure_visible(index, visible_rows(hwnd, m));
      redraw(hwnd);
      return index;
    }
    case LB_SETTABSTOPS: {
      const int n = static_cast<int>(wparam);
      const INT* stops = reinterpret_cast<const INT*>(lparam);
      s.tab_units.clear();
      // No stops brings back the spacing of 32 units; a single value is a new spacing for the
      // whole row, at least 1; several values are positions and leave the spacing as it was. The
      // old positions are dropped in each case.
      if (n == 0) {
        s.default_tab_units = 32;
      } else if (n == 1 && stops) {
        s.default_tab_units = std::max(1, stops[0]);
      } else if (stops && n > 0) {
        s.tab_units.assign(stops, stops + n);
      }
      redraw(hwnd);
      return TRUE;
    }
    case LB_GETTOPINDEX:
      return m.top;
    case LB_SETTOPINDEX: {
      const int index = static_cast<int>(wparam);
      // Index 0 is accepted for an empty list too. Near the end of the list the row asked for may
      // not become the top one, since scroll_to keeps the last page full.
      if (index < 0 || (index > 0 && index >= m.count())) return LB_ERR;
      scroll_to(hwnd, s, index);
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      return m.item_height;
    case LB_SETITEMHEIGHT: {
      const int h = static_cast<int>(LOWORD(lparam));
      // One height holds for all rows, so the index in wparam is not looked at.
      if (h <= 0 || h > 255) return LB_ERR;
      m.item_height = h;
      redraw(hwnd);
      return LB_OKAY;
    }
    case LB_GETITEMRECT: {
      const int index = static_cast<int>(wparam);
      auto* rc = reinterpret_cast<RECT*>(lparam);
      // An empty list still answers for index 0, with the place its first item would take.
      if (!rc || (!m.valid(index) && !(index == 0 && m.count() == 0))) return LB_ERR;
      // The rectangle is measured from the top row and not clipped: with top 4 and rows of 13,
      // item 2 reaches from -26 to -13.
      RECT area = rows_area(hwnd, m);
      *rc = RECT{0, (index - m.top) * m.item_height, area.right, (index - m.top + 1) * m.item_height};
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      const int y = GET_Y_LPARAM(lparam);
      RECT client;
      GetClientRect(hwnd, &client);
      // The nearest item is answered even for a point outside; the high word tells the two apart.
      // Below the last item that is the last one, and an empty list gives index 0 marked as
      // outside.
      int index = m.top + std::max(0, y) / std::max(1, m.item_height);
      bool outside = y < 0 || y >= client.bottom || GET_X_LPARAM(lparam) < 0 || GET_X_LPARAM(lparam) >= client.right;
      if (index >= m.count()) {
        index = std::max(0, m.count() - 1);
        outside = true;
      }
      return MAKELONG(index, outside ? 1 : 0);
    }
    case LB_GETCARETINDEX:
      return m.count() ? m.caret : 0;
    case LB_SETCARETINDEX: {
      const int index = static_cast<int>(wparam);
      if (!m.valid(index)) return LB_ERR;
      m.caret = index;
      m.ensure_visible(index, visible_rows(hwnd, m));
      redraw(hwnd);
      return LB_OKAY;
    }
    case LB_GETANCHORINDEX:
      return m.caret;
    case LB_SETANCHORINDEX:
      return LB_OKAY;
    case LB_INITSTORAGE:
      // Nothing is reserved, as the vector grows by itself; the answer is the room the caller may
      // count on.
      return static_cast<LRESULT>(m.count() + wparam);
    case LB_GETHORIZONTALEXTENT:
      return 0;
    case LB_SETHORIZONTALEXTENT:
    case LB_SETCOLUMNWIDTH:
      return 0;
    case LB_GETLOCALE:
      return 0x0409;
    case LB_SETLOCALE:
      return 0x0409;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::controls
