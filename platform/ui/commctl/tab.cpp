// The "SysTabControl32" class: a row of tabs over a framed display area.
// The tab control only chooses; the pages belong to its owner. A change
// of tab made by the user (a click, the arrow keys, Ctrl+Tab) asks the
// parent first with TCN_SELCHANGING (a non-zero answer keeps the current
// tab) and then tells it TCN_SELCHANGE; TCM_SETCURSEL changes silently.
#include <algorithm>

#include "ui/commctl/commctl-internal.h"
#include "win/gdi-text.h"

namespace kemaro::platform::ui::commctl {

namespace {

constexpr int kMargin = 2;      // from the control's edges to the tab row and the frame
constexpr int kFrameInset = 4;  // from the frame's outside to the display area
constexpr int kMinTabWidth = 40;

// An image of -1 means the tab has none; measuring and painting both test for an index of at least
// 0.
struct TabItem {
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
  RECT rect{};  // in client coordinates, as laid out last
};

// cur and focus_item are indexes into items, or -1 for none, so whatever adds or removes tabs must
// shift them too. The item rectangles are only a cache of the last layout, which is why the code
// that reads them calls layout first.
struct TabState {
  std::vector<TabItem> items;
  int cur = -1;
  int focus_item = -1;
  // Both handles belong to the caller: they are stored and handed back here, but not deleted.
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;
  bool focused = false;
  bool pressed = false;  // a press on the control waits for its release
  SIZE fixed{0, 0};      // TCM_SETITEMSIZE
  int pad_x = 6, pad_y = 3;
  int min_width = kMinTabWidth;
  // Set by layout only; a trial run of layout_for with store false leaves it as it was.
  int rows = 1;
};

// A positive height from TCM_SETITEMSIZE wins over the font. Otherwise text 16 high with the
// default padding gives 16 + 2 * 3 + 2 = 24.
int tab_height(const TabState& s) {
  if (s.fixed.cy > 0) return s.fixed.cy;
  return controls::text_height(s.font) + 2 * s.pad_y + 2;
}

// A fixed width counts only under TCS_FIXEDWIDTH. Otherwise a text of 30 with padding 6 gives 30 +
// 12 + 4 = 46, and an icon 16 wide adds 16 + 3, making 65.
int tab_width(HWND hwnd, const TabState& s, const TabItem& item) {
  if ((style_of(hwnd) & TCS_FIXEDWIDTH) && s.fixed.cx > 0) return s.fixed.cx;
  int w = controls::text_width(s.font, item.text) + 2 * s.pad_x + 4;
  if (s.images && item.image >= 0) {
    int cx = 0, cy = 0;
    if (ImageList_GetIconSize(s.images, &cx, &cy)) w += cx + s.pad_x / 2;
  }
  // The minimum holds for measured widths only; a fixed width has already been returned and may be
  // smaller.
  return std::max(w, s.min_width);
}

// Places the tabs in rows across `width`; answers the number of rows.
int layout_for(HWND hwnd, TabState& s, int width, bool store) {
  const int th = tab_height(s);
  const bool multi = style_of(hwnd) & TCS_MULTILINE;
  int x = kMargin, row = 0;
  for (TabItem& item : s.items) {
    const int w = tab_width(hwnd, s, item);
    // The test on x keeps a tab wider than the control on the row it starts, instead of leaving an
    // empty row before it. With a width of 200 and tabs of 80, the third would end at 162 + 80 =
    // 242, past 198, and so starts the next row.
    if (multi && x > kMargin && x + w > width - kMargin) {
      ++row;
      x = kMargin;
    }
    // With store false only the rows are counted. For a height of 24 the second row runs from 26
    // to 50.
    if (store) item.rect = RECT{x, kMargin + row * th, x + w, kMargin + (row + 1) * th};
    x += w;
  }
  // A control without tabs still counts as one row, so the frame's top does not move when the
  // first tab arrives.
  return row + 1;
}

// Has to run after a change to the items, font, padding, images or window size. A client rectangle
// starts at 0, so its right edge is the width.
void layout(HWND hwnd, TabState& s) {
  RECT client;
  GetClientRect(hwnd, &client);
  s.rows = layout_for(hwnd, s, client.right, true);
}

// Where the frame around the display area starts, from the control's top.
int body_top(const TabState& s, int rows) { return kMargin + rows * tab_height(s); }

// Needs rectangles from a current layout. PtInRect leaves out the right and bottom edges, so a
// pixel on the border of two neighbours belongs to the second one.
int item_at(const TabState& s, POINT pt) {
  for (size_t i = 0; i < s.items.size(); ++i) {
    if (PtInRect(&s.items[i].rect, pt)) return static_cast<int>(i);
  }
  return -1;
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// The right and bottom are exclusive, so a line one pixel wide runs from l to l + 1.
void line(HDC hdc, int l, int t, int r, int b, int colour) { controls::fill_colour(hdc, RECT{l, t, r, b}, colour); }

// The index must be valid, as it is used unchecked; paint sees to that.
void paint_tab(HWND hwnd, const TabState& s, HDC hdc, int index) {
  const TabItem& item = s.items[static_cast<size_t>(index)];
  const bool selected = index == s.cur;
  // A copy, so the enlarging of a selected tab below does not reach the stored rectangle used for
  // hit testing.
  RECT r = item.rect;
  const bool buttons = style_of(hwnd) & TCS_BUTTONS;
  if (buttons) {
    controls::fill_colour(hdc, r, COLOR_BTNFACE);
    controls::raised_edge(hdc, r, selected || (item.state & TCIS_BUTTONPRESSED));
  } else {
    // A selected tab stands out: wider, taller and joined to the frame.
    if (selected) {
      r.left -= 2;
      r.right += 2;
      r.top -= 2;
      r.bottom += 1;
    }
    controls::fill_colour(hdc, r, COLOR_BTNFACE);
    // Left, top and right sides are drawn with a single pixel cutting each upper corner. No bottom
    // line is drawn, which lets the selected tab open into the frame.
    line(hdc, r.left, r.top + 2, r.left + 1, r.bottom, COLOR_BTNHIGHLIGHT);
    line(hdc, r.left + 1, r.top + 1, r.left + 2, r.top + 2, COLOR_BTNHIGHLIGHT);
    line(hdc, r.left + 2, r.top, r.right - 2, r.top + 1, COLOR_BTNHIGHLIGHT);
    line(hdc, r.right - 2, r.top + 1, r.right - 1, r.top + 2, COLOR_3DDKSHADOW);
    line(hdc, r.right - 1, r.top + 2, r.right, r.bottom, COLOR_3DDKSHADOW);
    line(hdc, r.right - 2, r.top + 2, r.right - 1, r.bottom, COLOR_BTNSHADOW);
  }
  RECT label = item.rect;
  // The text moves up one pixel along with the taller selected tab.
  if (selected && !buttons) OffsetRect(&label, 0, -1);
  if (s.images && item.image >= 0) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(s.images, &cx, &cy);
    const int w = controls::text_width(s.font, item.text);
    // Icon, gap and text are centred as one block. In a tab 100 wide with an icon of 16, padding 6
    // and a text of 40, the total is 59, the icon starts at 20 and the text at 39.
    const int total = cx + s.pad_x / 2 + w;
    const int left = label.left + (label.right - label.left - total) / 2;
    ImageList_Draw(s.images, item.image, hdc, left, label.top + (label.bottom - label.top - cy) / 2, ILD_TRANSPARENT);
    label.left = left + cx + s.pad_x / 2;
    label.right = label.left + w + 1;
  }
  const COLORREF ink = GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  controls::draw_text(hdc, s.font, label, item.text, ink,
                      controls::TextStyle{controls::kCentre | controls::kVCentre | controls::kPrefix});
  if (selected && s.focused) {
    RECT f = item.rect;
    InflateRect(&f, -3, -3);
    if (!buttons) OffsetRect(&f, 0, -1);
    // DrawFocusRect inverts what is beneath it, so it relies on the tab's face having been filled
    // earlier in the same call.
    DrawFocusRect(hdc, &f);
  }
}

// The layout is refreshed first, since both the frame's top and each tab's place come from it.
void paint(HWND hwnd, TabState& s, HDC hdc) {
  layout(hwnd, s);
  RECT client;
  GetClientRect(hwnd, &client);
  controls::fill(hdc, client, controls::control_colours(hwnd, hdc, WM_CTLCOLORSTATIC));
  const bool buttons = style_of(hwnd) & TCS_BUTTONS;
  if (!buttons) {
    RECT body{client.left, body_top(s, s.rows), client.right, client.bottom};
    if (body.bottom > body.top) {
      controls::fill_colour(hdc, body, COLOR_BTNFACE);
      controls::raised_edge(hdc, body, false);
    }
  }
  // The current tab is left for last because it is two pixels wider on both sides and reaches one
  // pixel into the frame; drawn earlier, it would be covered by its neighbours.
  for (size_t i = 0; i < s.items.size(); ++i) {
    if (static_cast<int>(i) != s.cur) paint_tab(hwnd, s, hdc, static_cast<int>(i));
  }
  if (s.cur >= 0 && s.cur < static_cast<int>(s.items.size())) paint_tab(hwnd, s, hdc, s.cur);
}

// A change of tab asked for by the user: the parent may refuse it.
void choose(HWND hwnd, TabState& s, int index) {
  // Choosing the current tab again sends nothing, so the parent hears only of real changes.
  if (index < 0 || index >= static_cast<int>(s.items.size()) || index == s.cur) return;
  NMHDR nm{};
  if (send_notify(hwnd, &nm, TCN_SELCHANGING)) return;
  // The parent's handler has run by now and may have destroyed the window or deleted tabs, so both
  // are checked again before the index is stored.
  if (!IsWindow(hwnd) || index >= static_cast<int>(s.items.size())) return;
  // Stored before TCN_SELCHANGE goes out, so a parent that answers it by asking TCM_GETCURSEL gets
  // the new tab. During TCN_SELCHANGING the same question still gives the old one.
  s.cur = index;
  s.focus_item = index;
  redraw(hwnd);
  NMHDR done{};
  send_notify(hwnd, &done, TCN_SELCHANGE);
}

// TCITEM in either width; `unicode` says which the caller used.
bool put_item(TabItem& item, UINT mask, DWORD state, DWORD state_mask, const void* text, bool unicode, int image,
              LPARAM param) {
  // Only the fields named in the mask are touched, so the others keep their values, or their
  // defaults in a new tab. A null text with TCIF_TEXT empties the label.
  if (mask & TCIF_TEXT) {
    if (!text) item.text.clear();
    else if (unicode) item.text = reinterpret_cast<const char16_t*>(text);
    else item.text = multibyte_to_wide(reinterpret_cast<const char*>(text), CP_ACP);
  }
  if (mask & TCIF_IMAGE) item.image = image;
  if (mask & TCIF_PARAM) item.param = param;
  // Bits outside state_mask survive: state 3 with mask 1 and new value 0 becomes 2.
  if (mask & TCIF_STATE) item.state = (item.state & ~state_mask) | (state & state_mask);
  return true;
}

// A template because TCITEMA and TCITEMW are separate types; `unicode` must agree with the one
// passed. Text is copied into the caller's buffer, cut to cchTextMax - 1 units and always
// terminated, so "Ports" in a buffer of 4 becomes "Por".
template <class TCITEM>
void read_item(const TabItem& item, TCITEM* out, bool unicode) {
  if (out->mask & TCIF_TEXT) {
    if (out->pszText && out->cchTextMax > 0) {
      if (unicode) {
        auto* dst = reinterpret_cast<char16_t*>(out->pszText);
        const size_t n = std::min(item.text.size(), static_cast<size_t>(out->cchTextMax) - 1);
        std::copy_n(item.text.data(), n, dst);
        dst[n] = 0;
      } else {
        std::string a = wide_to_multibyte(item.text, CP_ACP);
        // The limit applies to the converted text, so it counts bytes here and not UTF-16 units.
        const size_t n = std::min(a.size(), static_cast<size_t>(out->cchTextMax) - 1);
        std::copy_n(a.data(), n, reinterpret_cast<char*>(out->pszText));
        reinterpret_cast<char*>(out->pszText)[n] = 0;
      }
    }
  }
  if (out->mask & TCIF_IMAGE) out->iImage = item.image;
  if (out->mask & TCIF_PARAM) out->lParam = item.param;
  // Only the state bits the caller asked for through dwStateMask are answered.
  if (out->mask & TCIF_STATE) out->dwState = item.state & out->dwStateMask;
}

// An ANSI item also comes in as TCITEMW: the two structures differ only in the type of the text
// pointer, and `unicode` tells put_item how to read it. An index past the end appends, while a
// negative one is refused with -1.
LRESULT insert(HWND hwnd, TabState& s, WPARAM index, const TCITEMW* item, bool unicode) {
  if (!item || static_cast<int>(index) < 0) return -1;
  const int at = std::min(static_cast<int>(index), static_cast<int>(s.items.size()));
  TabItem t;
  put_item(t, item->mask, item->dwState, item->dwStateMask, item->pszText, unicode, item->iImage, item->lParam);
  s.items.insert(s.items.begin() + at, std::move(t));
  // The first tab becomes the current one; one inserted before it moves it.
  if (s.cur < 0) s.cur = 0;
  else if (at <= s.cur && s.items.size() > 1) ++s.cur;
  // The focus index is shifted by the same rule, so it stays with its tab: focus on 1 and an
  // insertion at 0 gives 2.
  if (s.focus_item < 0) s.focus_item = s.cur;
  else if (at <= s.focus_item && s.items.size() > 1) ++s.focus_item;
  layout(hwnd, s);
  redraw(hwnd);
  return at;
}

// Sends no notification, even when the current tab goes. With tab 2 current, deleting tab 0 makes
// the current index 1, which is still the same tab.
bool erase(HWND hwnd, TabState& s, WPARAM index) {
  const int i = static_cast<int>(index);
  if (i < 0 || i >= static_cast<int>(s.items.size())) return false;
  s.items.erase(s.items.begin() + i);
  // Deleting the current tab leaves none current; the owner picks the next.
  if (s.cur == i) s.cur = -1;
  else if (s.cur > i) --s.cur;
  // Must follow the correction of cur, because a focus on the deleted tab falls back to whatever
  // cur is now, possibly -1.
  if (s.focus_item == i) s.focus_item = s.cur;
  else if (s.focus_item > i) --s.focus_item;
  layout(hwnd, s);
  redraw(hwnd);
  return true;
}

// With `larger` set the rectangle grows from a display area to the whole control; otherwise it
// shrinks the other way.
void adjust(HWND hwnd, TabState& s, bool larger, RECT* r) {
  if (!r) return;
  if (style_of(hwnd) & TCS_BUTTONS) {
    // Buttons have no frame, so only the top edge moves, by the rows plus one margin.
    const int top = body_top(s, layout_for(hwnd, s, r->right - r->left, false)) + kMargin;
    r->top += larger ? -top : top;
    return;
  }
  if (larger) {
    // Rows are counted at the outer width, so the insets are added first: a display area of 192 is
    // laid out at 200. This makes the two directions agree on the number of rows.
    const int width = r->right - r->left + 2 * kFrameInset;
    const int rows = layout_for(hwnd, s, width, false);
    r->left -= kFrameInset;
    r->right += kFrameInset;
    r->bottom += kFrameInset;
    // With one row 24 high this is 2 + 24 + 4 = 30, the amount the other branch takes off again.
    r->top -= body_top(s, rows) + kFrameInset;
  } else {
    const int rows = layout_for(hwnd, s, r->right - r->left, false);
    r->top += body_top(s, rows) + kFrameInset;
    r->left += kFrameInset;
    r->right -= kFrameInset;
    r->bottom -= kFrameInset;
  }
}

}  // namespace

LRESULT CALLBACK tab_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // The state has to exist before the lookup below. Messages that come before it is made take the
  // default path.
  if (msg == WM_NCCREATE) put_state(hwnd, std::make_shared<TabState>());
  auto sp = state_of<TabState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  TabState& s = *sp;
  // Computed once for the message pairs that share a case label below.
  const bool unicode = msg == TCM_INSERTITEMW || msg == TCM_SETITEMW || msg == TCM_GETITEMW;
  // The helper is also given the address of the focus flag, which paint_tab reads to decide on the
  // focus rectangle.
  if (auto done = controls::painting_message(hwnd, msg, wparam, [&](HDC hdc) { paint(hwnd, s, hdc); }, &s.focused))
    return *done;
  switch (msg) {
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wparam);
      layout(hwnd, s);
      if (lparam) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE:
      layout(hwnd, s);
      redraw(hwnd);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      // Ctrl+Tab turns the tabs instead of moving the focus.
      const auto* m = reinterpret_cast<const MSG*>(lparam);
      // Tab is claimed only while Ctrl is down, so plain Tab still leaves the control. The query
      // may come without a message, hence the null test.
      if (m && m->message == WM_KEYDOWN && m->wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000)) {
        code |= DLGC_WANTTAB;
      }
      return code;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(hwnd)) return 0;
      // Hit testing reads the stored rectangles, so they are brought up to date with the present
      // width first.
      layout(hwnd, s);
      const int hit = item_at(s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      // Set even when no tab was hit, so a click on the empty part of the row still ends in
      // NM_CLICK.
      s.pressed = true;
      // Focus moves before the tab changes, and only for a press on a tab.
      if (hit >= 0 && !(style_of(hwnd) & TCS_FOCUSNEVER) && GetFocus() != hwnd) SetFocus(hwnd);
      if (hit >= 0) choose(hwnd, s, hit);
      return 0;
    }
    case WM_LBUTTONUP:
      if (s.pressed) {
        // Cleared before the parent is told, so one press gives one NM_CLICK even if the handler
        // sends further messages here.
        s.pressed = false;
        NMHDR nm{};
        send_notify(hwnd, &nm, NM_CLICK);
      }
      return 0;
    case WM_RBUTTONUP: {
      NMHDR nm{};
      // A non-zero answer stops here; otherwise DefWindowProcW goes on to produce WM_CONTEXTMENU.
      if (send_notify(hwnd, &nm, NM_RCLICK)) return 0;
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    case WM_KEYDOWN: {
      NMTCKEYDOWN kd{};
      kd.wVKey = static_cast<WORD>(wparam);
      kd.flags = HIWORD(lparam);
      send_notify(hwnd, &kd.hdr, TCN_KEYDOWN);
      // The parent may have closed the window in its handler. The tabs are counted only after
      // this, since it may have changed them too.
      if (!IsWindow(hwnd)) return 0;
      const int n = static_cast<int>(s.items.size());
      if (n == 0) return 0;
      const int from = s.cur < 0 ? 0 : s.cur;
      switch (wparam) {
        case VK_LEFT:
        case VK_UP:
          // The arrows stop at the first and last tab and do not wrap. With none current, left
          // does nothing and right picks the first.
          if (s.cur > 0) choose(hwnd, s, s.cur - 1);
          return 0;
        case VK_RIGHT:
        case VK_DOWN:
          if (s.cur < n - 1) choose(hwnd, s, s.cur < 0 ? 0 : s.cur + 1);
          return 0;
        case VK_HOME:
          choose(hwnd, s, 0);
          return 0;
        case VK_END:
          choose(hwnd, s, n - 1);
          return 0;
        case VK_TAB:
          if (GetKeyState(VK_CONTROL) & 0x8000) {
            const bool back = GetKeyState(VK_SHIFT) & 0x8000;
            // Adding n before the remainder keeps it from going negative: of 3 tabs, going back
            // from 0 gives (0 + 3 - 1) % 3 = 2.
            choose(hwnd, s, back ? (from + n - 1) % n : (from + 1) % n);
            return 0;
          }
          return DefWindowProcW(hwnd, msg, wparam, lparam);
        default:
          return DefWindowProcW(hwnd, msg, wparam, lparam);
      }
    }
    case TCM_GETITEMCOUNT:
      return static_cast<LRESULT>(s.items.size());
    case TCM_INSERTITEMW:
    case TCM_INSERTITEMA:
      return insert(hwnd, s, wparam, reinterpret_cast<const TCITEMW*>(lparam), unicode);
    case TCM_SETITEMW:
    case TCM_SETITEMA: {
      const int i = static_cast<int>(wparam);
      const auto* item = reinterpret_cast<const TCITEMW*>(lparam);
      if (!item || i < 0 || i >= static_cast<int>(s.items.size())) return FALSE;
      put_item(s.items[static_cast<size_t>(i)], item->mask, item->dwState, item->dwStateMask, item->pszText, unicode,
               item->iImage, item->lParam);
      // A new text or image can change the tab's width and so move the ones after it.
      layout(hwnd, s);
      redraw(hwnd);
      return TRUE;
    }
    case TCM_GETITEMW:
    case TCM_GETITEMA: {
      const int i = static_cast<int>(wparam);
      if (!lparam || i < 0 || i >= static_cast<int>(s.items.size())) return FALSE;
      if (unicode) read_item(s.items[static_cast<size_t>(i)], reinterpret_cast<TCITEMW*>(lparam), true);
      else read_item(s.items[static_cast<size_t>(i)], reinterpret_cast<TCITEMA*>(lparam), false);
      return TRUE;
    }
    case TCM_DELETEITEM:
      return erase(hwnd, s, wparam) ? TRUE : FALSE;
    case TCM_DELETEALLITEMS:
      s.items.clear();
      // Reset together with the list, as an old index would point at nothing.
      s.cur = s.focus_item = -1;
      layout(hwnd, s);
      redraw(hwnd);
      return TRUE;
    case TCM_GETCURSEL:
      return s.cur;
    case TCM_SETCURSEL: {
      const int i = static_cast<int>(wparam);
      // A bad index leaves the selection alone. The same -1 is answered when no tab was current
      // before.
      if (i < 0 || i >= static_cast<int>(s.items.size())) return -1;
      const int old = s.cur;
      s.cur = s.focus_item = i;
      redraw(hwnd);
      return old;
    }
    case TCM_GETCURFOCUS:
      return s.focus_item;
    case TCM_SETCURFOCUS: {
      const int i = static_cast<int>(wparam);
      if (i < 0 || i >= static_cast<int>(s.items.size())) return 0;
      // With buttons the focus can sit on a tab that is not the current one. Without them, focus
      // and selection move together, through the parent's consent.
      if (style_of(hwnd) & TCS_BUTTONS) {
        s.focus_item = i;
        redraw(hwnd);
      } else {
        choose(hwnd, s, i);
      }
      return 0;
    }
    case TCM_GETITEMRECT: {
      const int i = static_cast<int>(wparam);
      auto* r = reinterpret_cast<RECT*>(lparam);
      if (i < 0 || i >= static_cast<int>(s.items.size())) return FALSE;
      layout(hwnd, s);
      // The rectangle is optional; the answer still tells whether the tab exists.
      if (r) *r = s.items[static_cast<size_t>(i)].rect;
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lparam);
      if (!info) return -1;
      layout(hwnd, s);
      const int hit = item_at(s, info->pt);
      info->flags = hit < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
      return hit;
    }
    case TCM_ADJUSTRECT:
      adjust(hwnd, s, wparam != 0, reinterpret_cast<RECT*>(lparam));
      return 0;
    case TCM_GETROWCOUNT:
      layout(hwnd, s);
      return s.rows;
    case TCM_SETITEMSIZE: {
      // Taken before the new size is stored. Only the height is reported, with 0 for the width.
      const LRESULT old = MAKELONG(0, tab_height(s));
      // Read as signed 16-bit values; a size of zero or less falls back to measuring in tab_height
      // and tab_width.
      s.fixed = SIZE{static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))};
      layout(hwnd, s);
      redraw(hwnd);
      return old;
    }
    case TCM_SETPADDING:
      s.pad_x = std::max<int>(0, static_cast<SHORT>(LOWORD(lparam)));
      s.pad_y = std::max<int>(0, static_cast<SHORT>(HIWORD(lparam)));
      layout(hwnd, s);
      redraw(hwnd);
      return 0;
    case TCM_SETMINTABWIDTH: {
      const int old = s.min_width;
      // A negative value restores the default of 40.
      s.min_width = static_cast<int>(lparam) < 0 ? kMinTabWidth : static_cast<int>(lparam);
      layout(hwnd, s);
      redraw(hwnd);
      return old;
    }
    case TCM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s.images);
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      // The previous list is handed back and not destroyed, so its owner can still use or free it.
      s.images = reinterpret_cast<HIMAGELIST>(lparam);
      layout(hwnd, s);
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_SETITEMEXTRA:
      // Only the standard LPARAM of item data is kept.
      return static_cast<size_t>(wparam) == sizeof(LPARAM) && s.items.empty() ? TRUE : FALSE;
    case TCM_DESELECTALL:
      // Only the pressed look is cleared; the current tab stays as it is.
      for (TabItem& item : s.items) item.state &= ~TCIS_BUTTONPRESSED;
      redraw(hwnd);
      return 0;
    case TCM_HIGHLIGHTITEM: {
      const int i = static_cast<int>(wparam);
      if (i < 0 || i >= static_cast<int>(s.items.size())) return FALSE;
      auto& st = s.items[static_cast<size_t>(i)].state;
      st = LOWORD(lparam) ? (st | TCIS_HIGHLIGHTED) : (st & ~TCIS_HIGHLIGHTED);
      redraw(hwnd);
      return TRUE;
    }
    case TCM_GETTOOLTIPS:
    case TCM_SETTOOLTIPS:
    case TCM_GETEXTENDEDSTYLE:
    case TCM_SETEXTENDEDSTYLE:
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::commctl
