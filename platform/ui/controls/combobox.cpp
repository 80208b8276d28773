// The "ComboBox" class with its drop-down list (a "ComboLBox" pop-up): a
// drop-down list (CBS_DROPDOWNLIST) or a drop-down with an edit field
// (CBS_DROPDOWN), sorted or owner-drawn. The notifications keep Windows'
// orders: a pick with the mouse is CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP,
// CBN_SELCHANGE; a cancel (Escape, a click outside, the focus leaving) is
// CBN_SELENDCANCEL, CBN_CLOSEUP, then CBN_SELCHANGE as the selection the
// list had when it opened comes back; arrow keys move the selection with
// one CBN_SELCHANGE per move while dropped, and with CBN_SELENDOK and
// CBN_SELCHANGE while closed.
#include <algorithm>
#include <cstring>

#include "ui/controls/list-model.h"
#include "ui/ui-window.h"

namespace kemaro::platform::ui::controls {

namespace {

constexpr int kEditId = 1001;
constexpr int kListId = 1000;
constexpr int kButtonWidth = 17;

// One per combo, owned by the combo's window and reached by the drop-down list through
// ListPopupState. Both window procedures and the helpers work on it, so the field and the list
// show the same items and selection without copying.
struct ComboState {
  ListModel model;
  HWND edit = nullptr;
  HWND list = nullptr;
  HFONT font = nullptr;
  bool focused = false;
  bool dropped = false;
  bool extended_ui = false;
  bool setting_text = false;  // the combo itself sets the edit's text: no notifications
  int drop_height = 0;        // the height the combo was made with: field and list
  int field_height = 21;
  int min_visible = 30;
  int dropped_width = 0;
  int selection_at_drop = -1;
};

// combo stays null until the combo has made the list and stored itself here. pressed is set by a
// press on an item, so that the release ending the click that opened the list does not pick one.
struct ListPopupState {
  HWND combo = nullptr;
  bool pressed = false;
};

// CBS_SIMPLE, CBS_DROPDOWN and CBS_DROPDOWNLIST are 1, 2 and 3 in the two low bits; 3 holds the
// bits of both others, so compare the number and do not test flags.
DWORD kind_of(DWORD style) { return style & 3; }
bool has_edit(DWORD style) { return kind_of(style) == CBS_DROPDOWN || kind_of(style) == CBS_SIMPLE; }

// Built afresh from the window's style at each call, so nothing has to be kept in step. An
// owner-drawn combo without CBS_HASSTRINGS has no texts, just one data value per item.
ListOwner owner_of(HWND combo) {
  const DWORD style = style_of(combo);
  ListOwner o;
  o.owner = GetParent(combo);
  o.control = combo;
  o.type = ODT_COMBOBOX;
  o.id = control_id(combo);
  o.owner_draw = style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
  o.has_strings = !o.owner_draw || (style & CBS_HASSTRINGS);
  o.sorted = style & CBS_SORT;
  return o;
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// With 100 items, min_visible 5, a combo made 200 high, a field of 21 and rows of 16, the height
// has room for 177 / 16 = 11 rows, and 11 wins over 5. With 3 items both limits drop to 3, and an
// empty list still gets one row.
int list_rows(const ComboState& s) {
  const int wanted = std::max(1, std::min(s.model.count(), s.min_visible));
  // Not below the height the combo was made with, when that shows more.
  const int from_height = std::max(1, (s.drop_height - s.field_height - 2) / std::max(1, s.model.item_height));
  return std::min(std::max(1, s.model.count()), std::max(wanted, std::min(from_height, s.model.count())));
}

RECT field_rect(HWND combo) {
  RECT client;
  GetClientRect(combo, &client);
  return client;
}

RECT button_rect(HWND combo) {
  RECT r = field_rect(combo);
  return RECT{r.right - 2 - kButtonWidth, r.top + 2, r.right - 2, r.bottom - 2};
}

std::u16string item_text(const ComboState& s, int index) {
  if (!s.model.valid(index)) return {};
  return s.model.items[static_cast<size_t>(index)].text;
}

// The edit field shows the selected item's text (set quietly).
void show_selection_in_edit(HWND combo, ComboState& s) {
  // Without a valid selection the text stays as it is; callers that want it empty use
  // set_edit_text.
  if (!s.edit || !owner_of(combo).has_strings) return;
  if (!s.model.valid(s.model.selected)) return;
  // SendMessageW returns after the edit has reported EN_UPDATE and EN_CHANGE, so the flag is up
  // while they arrive and WM_COMMAND keeps them from the parent.
  s.setting_text = true;
  std::u16string text = item_text(s, s.model.selected);
  SendMessageW(s.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // Selects the whole text, so that typing replaces it.
  SendMessageW(s.edit, EM_SETSEL, 0, -1);
  s.setting_text = false;
}

void set_edit_text(ComboState& s, const std::u16string& text) {
  if (!s.edit) return;
  s.setting_text = true;
  SendMessageW(s.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  s.setting_text = false;
}

void refresh(HWND combo, ComboState& s) {
  redraw(combo);
  if (s.list && s.dropped) redraw(s.list);
}

void place_list(HWND combo, ComboState& s) {
  RECT r;
  GetWindowRect(combo, &r);
  const int rows = list_rows(s);
  const int width = std::max<int>(s.dropped_width, r.right - r.left);
  SetWindowPos(s.list, HWND_TOPMOST, r.left, r.bottom, width, rows * s.model.item_height + 2, SWP_NOACTIVATE);
  s.model.ensure_visible(s.model.selected, rows);
}

// The combo is as high as its field; the edit fills the field.
void fit_field(HWND combo, ComboState& s) {
  RECT r;
  GetWindowRect(combo, &r);
  SetWindowPos(combo, nullptr, 0, 0, r.right - r.left, s.field_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (s.edit) {
    RECT f = field_rect(combo);
    // Three pixels in from the edge and clear of the button: a combo 120 wide gets an edit 97
    // wide, ending at 100, and the button begins at 101.
    MoveWindow(s.edit, 3, 3, f.right - 6 - kButtonWidth, f.bottom - 6, TRUE);
  }
}

void drop_down(HWND combo, const std::shared_ptr<ComboState>& sp, bool notify) {
  ComboState& s = *sp;
  if (s.dropped || !s.list) return;
  // Before the list opens, so that the parent may fill it.
  if (notify) notify_parent(combo, CBN_DROPDOWN);
  // The parent may have destroyed the combo or opened the list itself while it handled
  // CBN_DROPDOWN. sp keeps the state readable in either case.
  if (!IsWindow(combo) || s.dropped) return;
  // Taken after the notification, since filling the list may change the selection; close_cancel
  // returns to this one.
  s.selection_at_drop = s.model.selected;
  s.model.caret = std::max(0, s.model.selected);
  place_list(combo, s);
  s.dropped = true;
  // Shown without being activated: the focus stays with the combo or its edit, so the keys keep
  // coming there and WM_KILLFOCUS does not close the list at once.
  ShowWindow(s.list, SW_SHOWNA);
  SetCapture(s.list);
  refresh(combo, s);
}

void hide_list(HWND combo, ComboState& s) {
  if (!s.dropped) return;
  // Must come before the release: ReleaseCapture sends WM_CAPTURECHANGED to the list at once, and
  // with dropped still set that handler would run close_cancel and undo the selection just made.
  s.dropped = false;
  if (GetCapture() == s.list) ReleaseCapture();
  ShowWindow(s.list, SW_HIDE);
  redraw(combo);
}

// Closes the list keeping the selection (a pick, Enter, F4).
void close_ok(HWND combo, const std::shared_ptr<ComboState>& sp, bool by_mouse) {
  ComboState& s = *sp;
  if (!s.dropped) return;
  notify_parent(combo, CBN_SELENDOK);
  hide_list(combo, s);
  notify_parent(combo, CBN_CLOSEUP);
  // Moving the mouse over the rows changes the selection without telling the parent, so it hears
  // of it here. With the keys, move_selection has already sent CBN_SELCHANGE for each step.
  if (by_mouse) notify_parent(combo, CBN_SELCHANGE);
  show_selection_in_edit(combo, s);
  redraw(combo);
}

// Closes the list dropping what the user did in it.
void close_cancel(HWND combo, const std::shared_ptr<ComboState>& sp) {
  ComboState& s = *sp;
  if (!s.dropped) return;
  notify_parent(combo, CBN_SELENDCANCEL);
  hide_list(combo, s);
  notify_parent(combo, CBN_CLOSEUP);
  // Restored before CBN_SELCHANGE, so the parent reads the old selection in its handler. Opened at
  // 3 and moved to 7, the combo goes back to 3; if that index is no longer valid, nothing is
  // selected.
  s.model.selected = s.model.valid(s.selection_at_drop) ? s.selection_at_drop : -1;
  notify_parent(combo, CBN_SELCHANGE);
  show_selection_in_edit(combo, s);
  redraw(combo);
}

// The way the keys and typed letters change the selection. The target is clamped and does not
// wrap: with 5 items and the last selected, Down asks for 5, gets 4, and returns without a
// notification.
void move_selection(HWND combo, const std::shared_ptr<ComboState>& sp, int to) {
  ComboState& s = *sp;
  ListModel& m = s.model;
  if (m.count() == 0) return;
  to = std::clamp(to, 0, m.count() - 1);
  if (to == m.selected) return;
  m.selected = m.caret = to;
  if (s.dropped) {
    m.ensure_visible(to, list_rows(s));
    show_selection_in_edit(combo, s);
    refresh(combo, s);
    notify_parent(combo, CBN_SELCHANGE);
    return;
  }
  show_selection_in_edit(combo, s);
  redraw(combo);
  // With the list closed the move is itself a finished choice, hence CBN_SELENDOK first.
  notify_parent(combo, CBN_SELENDOK);
  notify_parent(combo, CBN_SELCHANGE);
}

void key_down(HWND combo, const std::shared_ptr<ComboState>& sp, WPARAM vk) {
  ComboState& s = *sp;
  const ListModel& m = s.model;
  const int rows = list_rows(s);
  // -1 when nothing is selected; the arrow and page keys then pick the first item.
  const int from = m.selected;
  switch (vk) {
    case VK_F4:
      if (s.dropped) close_ok(combo, sp, false);
      else drop_down(combo, sp, true);
      return;
    case VK_RETURN:
      if (s.dropped) close_ok(combo, sp, false);
      return;
    case VK_ESCAPE:
      if (s.dropped) close_cancel(combo, sp);
      return;
    case VK_UP:
    case VK_LEFT:
      // In a combo with an edit, Left and Right belong to the caret in the text, so of these two
      // keys just Up moves the selection there.
      if (!has_edit(style_of(combo)) || vk == VK_UP) move_selection(combo, sp, from < 0 ? 0 : from - 1);
      return;
    case VK_DOWN:
    case VK_RIGHT:
      // With the extended interface Down opens a closed list instead of changing the selection
      // unseen.
      if (vk == VK_DOWN && s.extended_ui && !s.dropped) {
        drop_down(combo, sp, true);
        return;
      }
      if (!has_edit(style_of(combo)) || vk == VK_DOWN) move_selection(combo, sp, from < 0 ? 0 : from + 1);
      return;
    case VK_PRIOR:
      // One row less than a page, so that the old and the new page share a row: with 10 rows, item
      // 20 leads to 11.
      move_selection(combo, sp, from < 0 ? 0 : from - (rows - 1));
      return;
    case VK_NEXT:
      move_selection(combo, sp, from < 0 ? 0 : from + (rows - 1));
      return;
    case VK_HOME:
      if (!has_edit(style_of(combo))) move_selection(combo, sp, 0);
      return;
    case VK_END:
      if (!has_edit(style_of(combo))) move_selection(combo, sp, m.count() - 1);
      return;
    default:
      return;
  }
}

void paint_field(HWND combo, ComboState& s, HDC hdc) {
  const DWORD style = style_of(combo);
  RECT client = field_rect(combo);
  const bool enabled = IsWindowEnabled(combo);
  // Asked for before anything is drawn: the text colour read with GetTextColor further down is the
  // one left in hdc by this call.
  HBRUSH brush = control_colours(combo, hdc, WM_CTLCOLORLISTBOX);
  fill_colour(hdc, client, COLOR_BTNFACE);
  sunken_edge(hdc, client);
  RECT inner{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
  fill(hdc, inner, enabled ? brush : GetSysColorBrush(COLOR_BTNFACE));
  RECT button = button_rect(combo);
  fill_colour(hdc, button, COLOR_BTNFACE);
  raised_edge(hdc, button, s.dropped);
  draw_arrow(hdc, button, Arrow::down, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  if (has_edit(style)) return;  // the edit shows the text
  RECT item{inner.left + 1, inner.top + 1, button.left - 1, inner.bottom - 1};
  const ListOwner o = owner_of(combo);
  // While the list is open the highlight is on its row, so the field goes plain.
  const bool highlight = s.focused && !s.dropped;
  if (o.owner_draw) {
    UINT state = ODS_COMBOBOXEDIT;
    if (highlight) state |= ODS_SELECTED | ODS_FOCUS;
    if (!enabled) state |= ODS_DISABLED;
    const int sel = s.model.selected;
    send_draw_item(o.owner, combo, ODT_COMBOBOX, o.id, s.model.valid(sel) ? static_cast<UINT>(sel) : static_cast<UINT>(-1),
                   ODA_DRAWENTIRE, state, hdc, item,
                   s.model.valid(sel) ? s.model.items[static_cast<size_t>(sel)].data : 0);
    return;
  }
  COLORREF colour = enabled ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
  if (highlight) {
    fill_colour(hdc, item, COLOR_HIGHLIGHT);
    colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  RECT text_box{item.left + 2, item.top, item.right, item.bottom};
  draw_text(hdc, s.font, text_box, item_text(s, s.model.selected), colour, TextStyle{kVCentre});
  if (highlight) DrawFocusRect(hdc, &item);
}

void paint_popup(HWND list, ComboState& s, HDC hdc, HWND combo) {
  RECT client;
  GetClientRect(list, &client);
  HBRUSH brush = control_colours(combo, hdc, WM_CTLCOLORLISTBOX);
  fill(hdc, client, brush);
  ListLook look;
  look.font = s.font;
  look.focused = false;
  look.enabled = true;
  // Counts whole rows from the real height. combolbox_proc uses the same sum and the same rule for
  // the bar, and the two must stay alike or a click would hit another row than the one drawn.
  const int visible = std::max(1, static_cast<int>(client.bottom) / std::max(1, s.model.item_height));
  RECT area = client;
  const bool bar = s.model.count() > visible;
  if (bar) area.right -= kListBarWidth;
  paint_rows(hdc, area, s.model, owner_of(combo), look);
  if (bar) paint_list_bar(hdc, RECT{area.right, 0, client.right, client.bottom}, s.model.top, s.model.count(), visible);
}

}  // namespace

LRESULT CALLBACK combobox_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    put_state(hwnd, std::make_shared<ComboState>());
    // WS_VSCROLL asks for the list's own bar, drawn in the client area.
    keep_scroll_bars_in_client(hwnd);
  }
  // sp is a share in the state held for the whole message: the parent may destroy the combo inside
  // a notification, and s and m refer into it.
  auto sp = state_of<ComboState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  ComboState& s = *sp;
  ListModel& m = s.model;
  const DWORD style = style_of(hwnd);
  switch (msg) {
    case WM_CREATE: {
      RECT r;
      GetWindowRect(hwnd, &r);
      // The height the combo is created with includes the open list; it is kept here, before the
      // window shrinks to its field.
      s.drop_height = r.bottom - r.top;
      m.item_height = text_height(s.font);
      int field_item = m.item_height + 2;
      if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        // The owner measures the selection field first, then the items.
        HWND parent = GetParent(hwnd);
        const UINT width = static_cast<UINT>(r.right - r.left);
        // Item -1 asks for the field, item 0 for the rows. The row height is held to 1 to 255, the
        // range CB_SETITEMHEIGHT accepts, so an answer of 0 does not get through.
        field_item = static_cast<int>(send_measure_item(parent, ODT_COMBOBOX, control_id(hwnd), static_cast<UINT>(-1),
                                                        width, static_cast<UINT>(field_item), 0));
        m.item_height = std::clamp(static_cast<int>(send_measure_item(parent, ODT_COMBOBOX, control_id(hwnd), 0, width,
                                                                      static_cast<UINT>(m.item_height), 0)),
                                   1, 255);
      }
      // Six pixels for edge and margin: text 16 high gives an item of 18 and a field of 24, the
      // same as the 16 + 8 in WM_SETFONT.
      s.field_height = std::max(field_item, m.item_height) + 6;
      SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, s.field_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (has_edit(style)) {
        RECT f = field_rect(hwnd);
        DWORD es = WS_CHILD | WS_VISIBLE | ES_LEFT;
        if (style & CBS_AUTOHSCROLL) es |= ES_AUTOHSCROLL;
        if (style & CBS_UPPERCASE) es |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE) es |= ES_LOWERCASE;
        s.edit = CreateWindowExW(0, u"Edit", u"", es, 3, 3, f.right - 6 - kButtonWidth, f.bottom - 6, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                                 reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)), nullptr);
        attach_edit_to_combo(s.edit, hwnd);
      }
      // The list is a pop-up, not a child, so that it can reach beyond the combo and its parent.
      // Its owner has to be a top-level window, hence the root.
      HWND top = GetAncestor(hwnd, GA_ROOT);
      s.list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", u"", WS_POPUP | WS_BORDER, 0, 0, 10, 10,
                               top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), nullptr, nullptr);
      if (s.list) {
        // Until this link is made the list passes its messages to DefWindowProcW. If the list
        // could not be made, drop_down returns at once.
        if (auto ls = state_of<ListPopupState>(s.list)) ls->combo = hwnd;
      }
      return 0;
    }
    case WM_DESTROY:
      // A pop-up is not destroyed with the combo as a child would be. The fields are cleared
      // first, so the messages that DestroyWindow sends find the list closed and cause no cancel.
      if (s.list) {
        HWND list = s.list;
        s.dropped = false;
        s.list = nullptr;
        DestroyWindow(list);
      }
      return 0;
    case WM_NCDESTROY:
      m.reset(owner_of(hwnd));
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_GETDLGCODE: {
      // While the list is open, Enter and Escape are the list's.
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      const MSG* key = reinterpret_cast<const MSG*>(lparam);
      // lparam is null when the dialog manager asks without a key. Without DLGC_WANTMESSAGE, Enter
      // would press the dialog's default button and Escape would cancel the dialog, with the list
      // still open.
      if (s.dropped && key && key->message == WM_KEYDOWN && (key->wParam == VK_RETURN || key->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      paint_field(hwnd, s, hdc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
      // The edit field's colours are the parent's to give.
      if (HWND parent = GetParent(hwnd)) return SendMessageW(parent, msg, wparam, lparam);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wparam);
      if (s.edit) SendMessageW(s.edit, WM_SETFONT, wparam, lparam);
      if (!(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
        // The field and the rows follow the font.
        m.item_height = text_height(s.font);
        s.field_height = m.item_height + 8;
        fit_field(hwnd, s);
      }
      if (LOWORD(lparam)) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_ENABLE:
      if (s.edit) EnableWindow(s.edit, wparam != 0);
      redraw(hwnd);
      return 0;
    case WM_SETFOCUS:
      // CBN_SETFOCUS is then sent from EN_SETFOCUS, once the edit has the focus.
      if (s.edit) {
        SetFocus(s.edit);
        return 0;
      }
      if (!s.focused) {
        s.focused = true;
        redraw(hwnd);
        notify_parent(hwnd, CBN_SETFOCUS);
      }
      return 0;
    case WM_KILLFOCUS: {
      HWND gaining = reinterpret_cast<HWND>(wparam);
      // The focus passing from the combo to its own edit does not leave the control.
      if (s.edit && gaining == s.edit) return 0;
      if (s.dropped) close_cancel(hwnd, sp);
      if (s.focused) {
        s.focused = false;
        redraw(hwnd);
        notify_parent(hwnd, CBN_KILLFOCUS);
      }
      return 0;
    }
    case WM_COMMAND: {
      // A combo without an edit has null here, and a command with a null lparam would match it;
      // the second test stops that.
      if (reinterpret_cast<HWND>(lparam) != s.edit || !s.edit) return 0;
      switch (HIWORD(wparam)) {
        case EN_SETFOCUS:
          if (!s.focused) {
            s.focused = true;
            notify_parent(hwnd, CBN_SETFOCUS);
          }
          break;
        case EN_KILLFOCUS: {
          HWND now = GetFocus();
          // With the focus on the combo or still on the edit, the control has not lost it: focused
          // stays set, and the EN_SETFOCUS that follows is not passed on either.
          if (now != hwnd && now != s.edit) {
            if (s.dropped) close_cancel(hwnd, sp);
            if (s.focused) {
              s.focused = false;
              notify_parent(hwnd, CBN_KILLFOCUS);
            }
          }
          break;
        }
        case EN_UPDATE:
          if (!s.setting_text) notify_parent(hwnd, CBN_EDITUPDATE);
          break;
        case EN_CHANGE:
          if (!s.setting_text) notify_parent(hwnd, CBN_EDITCHANGE);
          break;
        case EN_MAXTEXT:
          break;
        default:
          break;
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(hwnd)) return 0;
      HWND focus_target = s.edit ? s.edit : hwnd;
      if (GetFocus() != focus_target) SetFocus(hwnd);
      if (s.dropped) {
        close_cancel(hwnd, sp);
      } else {
        drop_down(hwnd, sp, true);
      }
      return 0;
    }
    case WM_KEYDOWN:
      key_down(hwnd, sp, wparam);
      return 0;
    case WM_CHAR: {
      if (has_edit(style)) return s.edit ? SendMessageW(s.edit, msg, wparam, lparam) : 0;
      const char16_t c = static_cast<char16_t>(wparam);
      if (c == u'\r' || c == 27) return 0;
      if (c < 32 || m.count() == 0 || !owner_of(hwnd).has_strings) return 0;
      const int from = std::max(0, m.selected);
      // Starts after the selected item and wraps, so repeating a letter steps through the items
      // that begin with it. With 5 items and 3 selected it tries 4, 0, 1, 2 and last 3.
      for (int k = 1; k <= m.count(); ++k) {
        const int i = (from + k) % m.count();
        if (starts_with_folded(m.items[static_cast<size_t>(i)].text, std::u16string_view(&c, 1))) {
          move_selection(hwnd, sp, i);
          break;
        }
      }
      return 0;
    }
    case WM_SETTEXT: {
      std::u16string text = lparam ? std::u16string(reinterpret_cast<const char16_t*>(lparam)) : std::u16string();
      if (s.edit) {
        set_edit_text(s, text);
        return TRUE;
      }
      // Without an edit, setting the text means selecting the item with that text; the parent is
      // not notified, and an unknown text leaves the selection as it was.
      const ListOwner o = owner_of(hwnd);
      if (!o.has_strings) return CB_ERR;
      for (int i = 0; i < m.count(); ++i) {
        if (compare_texts(m.items[static_cast<size_t>(i)].text, text) == 0) {
          m.selected = i;
          redraw(hwnd);
          return TRUE;
        }
      }
      return CB_ERR;
    }
    case WM_GETTEXT: {
      if (s.edit) return SendMessageW(s.edit, WM_GETTEXT, wparam, lparam);
      return copy_out(item_text(s, m.selected), lparam, static_cast<size_t>(wparam));
    }
    case WM_GETTEXTLENGTH:
      if (s.edit) return SendMessageW(s.edit, WM_GETTEXTLENGTH, 0, 0);
      return static_cast<LRESULT>(item_text(s, m.selected).size());
    // ---- the combo messages ----
    case CB_ADDSTRING: {
      const ListOwner o = owner_of(hwnd);
      const int index = m.add(o, m.item_from(o, lparam));
      refresh(hwnd, s);
      return index;
    }
    case CB_INSERTSTRING: {
      const ListOwner o = owner_of(hwnd);
      const int index = m.insert(static_cast<int>(wparam), m.item_from(o, lparam));
      refresh(hwnd, s);
      return index;
    }
    case CB_DELETESTRING: {
      const int left = m.erase(owner_of(hwnd), static_cast<int>(wparam));
      refresh(hwnd, s);
      return left;
    }
    case CB_RESETCONTENT:
      m.reset(owner_of(hwnd));
      set_edit_text(s, u"");
      refresh(hwnd, s);
      return CB_OKAY;
    case CB_SETCURSEL: {
      const int index = static_cast<int>(wparam);
      // An index of -1 is the way to clear the selection, and the answer is CB_ERR then too. No
      // notification goes out: the caller knows what it set.
      if (!m.valid(index)) {
        m.selected = -1;
        set_edit_text(s, u"");
        refresh(hwnd, s);
        return CB_ERR;
      }
      m.selected = m.caret = index;
      if (s.dropped) m.ensure_visible(index, list_rows(s));
      show_selection_in_edit(hwnd, s);
      refresh(hwnd, s);
      return index;
    }
    case CB_GETCURSEL:
      return m.selected >= 0 ? m.selected : CB_ERR;
    case CB_GETLBTEXT: {
      const int index = static_cast<int>(wparam);
      if (!m.valid(index)) return CB_ERR;
      const ListItem& item = m.items[static_cast<size_t>(index)];
      if (!owner_of(hwnd).has_strings) {
        if (lparam) std::memcpy(reinterpret_cast<void*>(lparam), &item.data, sizeof item.data);
        return sizeof item.data;
      }
      // The message carries no buffer size: the caller must have room for the length that
      // CB_GETLBTEXTLEN gives and the terminating null.
      return copy_out(item.text, lparam, SIZE_MAX);
    }
    case CB_GETLBTEXTLEN: {
      const int index = static_cast<int>(wparam);
      if (!m.valid(index)) return CB_ERR;
      if (!owner_of(hwnd).has_strings) return sizeof(ULONG_PTR);
      return length_out(m.items[static_cast<size_t>(index)].text);
    }
    case CB_GETCOUNT:
      return m.count();
    case CB_GETITEMDATA: {
      const int index = static_cast<int>(wparam);
      if (!m.valid(index)) return CB_ERR;
      return static_cast<LRESULT>(m.items[static_cast<size_t>(index)].data);
    }
    case CB_SETITEMDATA: {
      const int index = static_cast<int>(wparam);
      if (!m.valid(index)) return CB_ERR;
      m.items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lparam);
      return TRUE;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return m.find(owner_of(hwnd), static_cast<int>(wparam), lparam, msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      const int index = m.find(owner_of(hwnd), static_cast<int>(wparam), lparam, false);
      if (index < 0) return CB_ERR;
      m.selected = m.caret = index;
      show_selection_in_edit(hwnd, s);
      refresh(hwnd, s);
      return index;
    }
    case CB_LIMITTEXT:
      if (s.edit) SendMessageW(s.edit, EM_LIMITTEXT, wparam, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!s.edit) return CB_ERR;
      return SendMessageW(s.edit, EM_GETSEL, wparam, lparam);
    case CB_SETEDITSEL:
      if (!s.edit) return CB_ERR;
      // Through SHORT, so that 0xFFFF stays -1, which EM_SETSEL reads as the end of the text or as
      // no selection, and does not become 65535.
      SendMessageW(s.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lparam))),
                   static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lparam))));
      return TRUE;
    case CB_SHOWDROPDOWN:
      if (wparam) {
        drop_down(hwnd, sp, true);
      } else if (s.dropped) {
        // Closed by message, the list keeps its selection and sends CBN_CLOSEUP alone, neither
        // CBN_SELENDOK nor CBN_SELENDCANCEL.
        hide_list(hwnd, s);
        notify_parent(hwnd, CBN_CLOSEUP);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s.dropped ? TRUE : FALSE;
    // Gives field and list together in screen coordinates, worked out from the row count, so it
    // answers for a closed list too.
    case CB_GETDROPPEDCONTROLRECT: {
      auto* rc = reinterpret_cast<RECT*>(lparam);
      if (!rc) return CB_ERR;
      RECT r;
      GetWindowRect(hwnd, &r);
      *rc = RECT{r.left, r.top, r.left + std::max<LONG>(s.dropped_width, r.right - r.left),
                 r.bottom + list_rows(s) * m.item_height + 2};
      return TRUE;
    }
    case CB_SETITEMHEIGHT: {
      const int h = static_cast<int>(lparam);
      if (h <= 0 || h > 255) return CB_ERR;
      if (static_cast<int>(wparam) == -1) {
        // The same 6 is taken off in CB_GETITEMHEIGHT: setting 18 makes a field of 24 and reads
        // back as 18.
        s.field_height = h + 6;
        fit_field(hwnd, s);
      } else {
        m.item_height = h;
      }
      refresh(hwnd, s);
      return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
      return static_cast<int>(wparam) == -1 ? s.field_height - 6 : m.item_height;
    case CB_SETEXTENDEDUI:
      s.extended_ui = wparam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return s.extended_ui ? TRUE : FALSE;
    case CB_GETTOPINDEX:
      return m.top;
    case CB_SETTOPINDEX: {
      const int index = static_cast<int>(wparam);
      if (index < 0 || (index > 0 && index >= m.count())) return CB_ERR;
      m.top = m.clamp_top(index, list_rows(s));
      refresh(hwnd, s);
      return CB_OKAY;
    }
    case CB_SETMINVISIBLE:
      if (static_cast<int>(wparam) <= 0) return FALSE;
      s.min_visible = static_cast<int>(wparam);
      return TRUE;
    case CB_GETMINVISIBLE:
      return s.min_visible;
    case CB_GETDROPPEDWIDTH: {
      RECT r;
      GetWindowRect(hwnd, &r);
      return std::max<LONG>(s.dropped_width, r.right - r.left);
    }
    case CB_SETDROPPEDWIDTH:
      s.dropped_width = static_cast<int>(wparam);
      return CB_GETDROPPEDWIDTH == 0 ? 0 : s.dropped_width;
    case CB_INITSTORAGE:
      return static_cast<LRESULT>(m.count() + wparam);
    case CB_DIR:
      return CB_ERR;
    case CB_GETLOCALE:
    case CB_SETLOCALE:
      return 0x0409;
    case CB_GETHORIZONTALEXTENT:
    case CB_SETHORIZONTALEXTENT:
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

// The drop-down list: a pop-up showing the combo's items. While it is open
// it holds the mouse: a press outside it cancels, a release on an item
// picks it.
LRESULT CALLBACK combolbox_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    put_state(hwnd, std::make_shared<ListPopupState>());
    // WS_VSCROLL asks for the list's own bar, drawn in the client area.
    keep_scroll_bars_in_client(hwnd);
  }
  auto ls = state_of<ListPopupState>(hwnd);
  if (!ls) return DefWindowProcW(hwnd, msg, wparam, lparam);
  HWND combo = ls->combo;
  auto sp = combo ? state_of<ComboState>(combo) : nullptr;
  // Comes before the test of sp, so the list drops its own state even when the combo's is gone or
  // was never linked.
  if (msg == WM_NCDESTROY) {
    drop_state(hwnd);
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  ComboState& s = *sp;
  ListModel& m = s.model;
  RECT client;
  GetClientRect(hwnd, &client);
  const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  const int visible = std::max(1, static_cast<int>(client.bottom) / std::max(1, m.item_height));
  const bool bar = m.count() > visible;
  RECT rows = client;
  if (bar) rows.right -= kListBarWidth;
  // The item under the mouse, or -1 off the rows, on the bar or below the last item. With top 5,
  // rows of 16 and y at 40 it is 5 + 2 = 7.
  auto item_at = [&]() -> int {
    if (!PtInRect(&rows, p)) return -1;
    const int index = m.top + p.y / std::max(1, m.item_height);
    return m.valid(index) ? index : -1;
  };
  switch (msg) {
    case WM_MOUSEACTIVATE:
      // A click must not activate the list: the combo would lose the focus, and WM_KILLFOCUS would
      // cancel the list before the pick.
      return MA_NOACTIVATE;
    // The list answers what a list box would about the combo's rows.
    case LB_GETCOUNT:
      return m.count();
    case LB_GETCURSEL:
      return m.selected >= 0 ? m.selected : LB_ERR;
    case LB_GETTOPINDEX:
      return m.top;
    case LB_GETITEMHEIGHT:
      return m.item_height;
    case LB_GETITEMDATA:
      return m.valid(static_cast<int>(wparam)) ? static_cast<LRESULT>(m.items[wparam].data) : LB_ERR;
    case LB_GETTEXTLEN:
      return SendMessageW(combo, CB_GETLBTEXTLEN, wparam, 0);
    case LB_GETTEXT:
      return SendMessageW(combo, CB_GETLBTEXT, wparam, lparam);
    case LB_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lparam);
      if (!rc || !m.valid(static_cast<int>(wparam))) return LB_ERR;
      // Counted from the first row shown, so an item scrolled off above has a negative top: with
      // top 5, item 3 begins at -2 rows.
      const int i = static_cast<int>(wparam) - m.top;
      *rc = RECT{0, i * m.item_height, rows.right, (i + 1) * m.item_height};
      return 1;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      paint_popup(hwnd, s, hdc, combo);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_MOUSEMOVE: {
      // The row under the mouse becomes the list's selection.
      if (!s.dropped) return 0;
      const int index = item_at();
      // Off the rows the last one stays selected. The parent hears nothing yet; close_ok reports
      // the pick and close_cancel takes it back.
      if (index >= 0 && index != m.selected) {
        m.selected = m.caret = index;
        redraw(hwnd);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!s.dropped) return 0;
      if (!PtInRect(&client, p)) {
        close_cancel(combo, sp);
        return 0;
      }
      if (bar && p.x >= rows.right) {
        // The two ends of the bar move by one row, the track between them by a page: back above
        // the middle, on below it.
        const int step = p.y < kListBarWidth ? -1 : p.y >= client.bottom - kListBarWidth ? 1
                         : p.y < client.bottom / 2                                    ? -visible
                                                                                      : visible;
        m.top = m.clamp_top(m.top + step, visible);
        redraw(hwnd);
        return 0;
      }
      const int index = item_at();
      if (index >= 0) {
        m.selected = m.caret = index;
        ls->pressed = true;
        redraw(hwnd);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!s.dropped || !ls->pressed) return 0;
      ls->pressed = false;
      const int index = item_at();
      // Let go off the rows, the list stays open and picks nothing.
      if (index < 0) return 0;
      m.selected = m.caret = index;
      close_ok(combo, sp, true);
      return 0;
    }
    case WM_CAPTURECHANGED:
      ls->pressed = false;
      // The capture taken away (not by the list closing) closes it.
      if (s.dropped && reinterpret_cast<HWND>(lparam) != hwnd) close_cancel(combo, sp);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::controls
