// The "SysListView32" class, in its report view: rows of items under a
// header (a SysHeader32 child holding the columns and their widths), each
// row an item with its state image, small image, text and sub-item texts.
//
// Rows are as tall as the font (plus a little) or the images, so item
// rectangles and the count per page follow the font height. A press on an
// item selects and focuses it (LVN_ITEMCHANGING, which the parent may
// refuse, then LVN_ITEMCHANGED, per item whose state changes); the
// release sends NM_CLICK while the release is the message being handled,
// so GetMessagePos gives the click's position. The state image (a check
// box) changes on a click only with LVS_EX_CHECKBOXES: an owner that
// toggles it itself must not see it toggled twice.
#include <algorithm>
#include <cstring>
#include <map>

#include "ui/commctl/commctl-internal.h"

namespace kemaro::platform::ui::commctl {

namespace {

// Keeps the items in a vector and draws them as rows, while a child header control holds column
// widths and titles. listview_proc unpacks a message and hands it to helpers sharing the window's
// LvState; mouse, keyboard and state messages meet in change_state, which asks and tells the
// parent. Drawing, hit testing and rectangles rest on row_rect and parts_of, so they agree on
// where things are. Notifications run parent code that may delete items or destroy the window, so
// the helpers check again before going on. After anything that alters row count or height,
// scroll_to refreshes the top row and scroll bar.
struct LvItem {
  std::u16string text;
  bool text_callback = false;
  std::map<int, std::u16string> sub;  // sub-item texts by sub-item number
  UINT state = 0;
  int image = 0;
  LPARAM param = 0;
  int indent = 0;
};

// Entry c belongs to header item c, so the vector and the header must gain and lose columns
// together. subitem says which of an item's texts the column shows, which need not equal its
// position.
struct LvColumn {
  int subitem = 0;
  int fmt = LVCFMT_LEFT;
};

struct LvState {
  std::vector<LvItem> items;
  std::vector<LvColumn> columns;  // their widths and titles live in the header
  HWND header = nullptr;
  HFONT font = nullptr;
  HIMAGELIST normal = nullptr, small = nullptr, state_images = nullptr;
  HIMAGELIST own_checks = nullptr;  // the check boxes LVS_EX_CHECKBOXES made
  DWORD ex_style = 0;
  COLORREF bk = CLR_DEFAULT, text = CLR_DEFAULT, text_bk = CLR_DEFAULT;
  int top = 0;  // the first row shown
  // Index of the item with LVIS_FOCUSED, or -1. change_state keeps it in step with that bit;
  // inserting, deleting and sorting adjust it because the indexes move.
  int focus = -1;
  // The fixed end of a Shift+click range, or -1 when there is none.
  int anchor = -1;
  bool focused = false;
  bool pressed = false;  // a press on the control waits for its release
  int pressed_item = -1;
  int pressed_sub = 0;
};

DWORD view_of(HWND hwnd) { return style_of(hwnd) & LVS_TYPEMASK; }
bool has_header(HWND hwnd) { return view_of(hwnd) == LVS_REPORT && !(style_of(hwnd) & LVS_NOCOLUMNHEADER); }

// Read from the header window itself, so place_header must have run before row positions are
// worked out. Zero when no header is shown.
int header_h(HWND hwnd, const LvState& s) {
  if (!has_header(hwnd) || !s.header) return 0;
  RECT r;
  GetWindowRect(s.header, &r);
  return r.bottom - r.top;
}

// A null or unknown list counts as 0 high, so it takes no part in the row height.
int image_height(HIMAGELIST list) {
  int cx = 0, cy = 0;
  return list && ImageList_GetIconSize(list, &cx, &cy) ? cy : 0;
}
int image_width(HIMAGELIST list) {
  int cx = 0, cy = 0;
  return list && ImageList_GetIconSize(list, &cx, &cy) ? cx : 0;
}

// The owner's list goes before the control's own check boxes.
HIMAGELIST state_list(const LvState& s) { return s.state_images ? s.state_images : s.own_checks; }

// The tallest of text plus 4 and the images plus 1. A text height of 13 with 16-pixel images gives
// max(17, 17) = 17; 32-pixel images give 33. Other functions divide by this, so it must stay above
// zero.
int row_height(const LvState& s) {
  int h = controls::text_height(s.font) + 4;
  h = std::max(h, image_height(s.small) + 1);
  h = std::max(h, image_height(state_list(s)) + 1);
  return h;
}

int column_count(const LvState& s) { return static_cast<int>(s.columns.size()); }

// Asks the header at the time of use, so a width the user has just dragged is seen at once. Zero
// for a column that does not exist or cannot be read.
int column_width(const LvState& s, int c) {
  if (!s.header || c < 0 || c >= column_count(s)) return 0;
  HDITEMW hi{};
  hi.mask = HDI_WIDTH;
  if (!SendMessageW(s.header, HDM_GETITEMW, c, reinterpret_cast<LPARAM>(&hi))) return 0;
  return hi.cxy;
}

// Sum of the widths before column c: with 100, 60 and 40, column 2 starts at 160. Passing
// column_count gives the width of all columns together.
int column_left(const LvState& s, int c) {
  int x = 0;
  for (int k = 0; k < c; ++k) x += column_width(s, k);
  return x;
}

// Outside report view, or before there are columns, a row is as wide as the client area.
int total_width(HWND hwnd, const LvState& s) {
  if (view_of(hwnd) != LVS_REPORT || s.columns.empty()) {
    RECT client;
    GetClientRect(hwnd, &client);
    return client.right;
  }
  return column_left(s, column_count(s));
}

// Counts whole rows only: 200 pixels of client less a 20-pixel header, at 17 per row, is 180 / 17
// = 10. It can be 0 in a small window, which is why callers that step by pages raise it to 1.
int count_per_page(HWND hwnd, const LvState& s) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int room = client.bottom - header_h(hwnd, s);
  return std::max(0, room / row_height(s));
}

// Client coordinates, shifted by the scroll position. With the top row at 3, a 20-pixel header and
// 17-pixel rows, row 5 covers 54 to 71. Rows scrolled off the top get positions above the header's
// lower edge.
RECT row_rect(HWND hwnd, const LvState& s, int i) {
  const int h = row_height(s);
  const int y = header_h(hwnd, s) + (i - s.top) * h;
  return RECT{0, y, total_width(hwnd, s), y + h};
}

// The parts of an item's first column, left to right.
struct ItemParts {
  RECT state{}, icon{}, label{};
};
// Lays out state image, small image and label one after another, starting 2 pixels in. A missing
// image list gives an empty rectangle that no point can hit.
ItemParts parts_of(HWND hwnd, const LvState& s, int i) {
  const RECT row = row_rect(hwnd, s, i);
  const int first_right = view_of(hwnd) == LVS_REPORT && !s.columns.empty() ? column_width(s, 0) : row.right;
  ItemParts p;
  int x = row.left + 2;
  const int sw = image_width(state_list(s));
  p.state = RECT{x, row.top, x + sw, row.bottom};
  x += sw;
  const int iw = image_width(s.small);
  p.icon = RECT{x, row.top, x + iw, row.bottom};
  x += iw;
  // When the images do not fit the column the label must not turn inside out. With images ending
  // at 31 in a column 30 wide it becomes 30 to 31.
  p.label = RECT{std::min(x, first_right), row.top, std::max(x, first_right), row.bottom};
  return p;
}

// The text is returned as a copy. A sub-item without stored text gives an empty string, as does an
// item index out of range.
std::u16string item_text(HWND hwnd, LvState& s, int i, int sub) {
  if (i < 0 || i >= static_cast<int>(s.items.size())) return {};
  LvItem& item = s.items[static_cast<size_t>(i)];
  // Callback text is fetched from the parent whenever it is wanted and is not stored. The item's
  // param goes along so the parent can tell which item is meant.
  if (sub == 0 && item.text_callback) {
    char16_t buffer[260] = {};
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = i;
    di.item.pszText = reinterpret_cast<LPWSTR>(buffer);
    di.item.cchTextMax = 260;
    di.item.lParam = item.param;
    send_notify(hwnd, &di.hdr, LVN_GETDISPINFOW);
    if (!di.item.pszText) return {};
    // The parent may fill the buffer or point pszText at a string of its own, so the answer is
    // read through the returned pointer, at most 259 characters.
    const auto* p = reinterpret_cast<const char16_t*>(di.item.pszText);
    size_t n = 0;
    while (n < 259 && p[n]) ++n;
    return std::u16string(p, n);
  }
  if (sub == 0) return item.text;
  auto it = item.sub.find(sub);
  return it == item.sub.end() ? std::u16string() : it->second;
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// The last page stays full: with 30 items and 10 per page the top row is at most 20. A list
// shorter than a page stays at 0.
int clamp_top(HWND hwnd, const LvState& s, int top) {
  const int n = static_cast<int>(s.items.size());
  const int page = std::max(1, count_per_page(hwnd, s));
  return std::clamp(top, 0, std::max(0, n - page));
}

// Callers also pass the current top after the item count, font or window size changes. The
// position may then need no change, but the bar's range and page do, so they are set on each call.
void scroll_to(HWND hwnd, LvState& s, int top) {
  top = clamp_top(hwnd, s, top);
  if (top != s.top) {
    s.top = top;
    redraw(hwnd);
  }
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // The range is inclusive, so the last item's index is the maximum.
  si.nMax = std::max(0, static_cast<int>(s.items.size()) - 1);
  si.nPage = static_cast<UINT>(std::max(1, count_per_page(hwnd, s)));
  si.nPos = s.top;
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Scrolls no further than needed. With rows 0 to 9 shown, asking for row 12 makes row 3 the top
// and 12 the last; a row already in view changes nothing.
void ensure_visible(HWND hwnd, LvState& s, int i) {
  if (i < 0) return;
  const int page = std::max(1, count_per_page(hwnd, s));
  if (i < s.top) scroll_to(hwnd, s, i);
  else if (i >= s.top + page) scroll_to(hwnd, s, i - page + 1);
}

// Changes an item's state: LVN_ITEMCHANGING (non-zero refuses), the
// change, LVN_ITEMCHANGED. Answers false when refused.
bool change_state(HWND hwnd, LvState& s, int i, UINT state, UINT mask) {
  // The state bits outside mask are left as they are, and the notifications carry the full old and
  // new state, not just the bits that changed.
  if (i < 0 || i >= static_cast<int>(s.items.size())) return false;
  if ((style_of(hwnd) & LVS_SINGLESEL) && (mask & LVIS_SELECTED) && (state & LVIS_SELECTED)) {
    // One selected item at most: the others let go first.
    for (int k = 0; k < static_cast<int>(s.items.size()); ++k) {
      // The inner call clears a bit, so it does not start this loop again. The count is read anew
      // on each round because the parent may delete items while being told.
      if (k != i && (s.items[static_cast<size_t>(k)].state & LVIS_SELECTED)) change_state(hwnd, s, k, 0, LVIS_SELECTED);
    }
  }
  if (mask & state & LVIS_FOCUSED) {
    // One focused item: the one holding it loses it first.
    if (s.focus >= 0 && s.focus != i) change_state(hwnd, s, s.focus, 0, LVIS_FOCUSED);
  }
  // The calls above ran parent code, so the index is checked again before the item is read.
  if (i >= static_cast<int>(s.items.size())) return false;
  const UINT old = s.items[static_cast<size_t>(i)].state;
  // Bits in mask come from state, the rest from the old value. Old state 3 (focused and selected)
  // with state 0 and mask LVIS_SELECTED (2) gives 1: focused only.
  const UINT next = (old & ~mask) | (state & mask);
  // No change means no notifications, so setting the same state twice is heard once; it still
  // counts as success.
  if (next == old) return true;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uNewState = next;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = s.items[static_cast<size_t>(i)].param;
  if (send_notify(hwnd, &nm.hdr, LVN_ITEMCHANGING)) return false;
  if (!IsWindow(hwnd) || i >= static_cast<int>(s.items.size())) return false;
  s.items[static_cast<size_t>(i)].state = next;
  // The cached focus index follows the bit, both when it is gained and when it is lost.
  if (next & LVIS_FOCUSED) s.focus = i;
  else if (s.focus == i) s.focus = -1;
  redraw(hwnd);
  NMLISTVIEW done = nm;
  done.hdr = NMHDR{};
  send_notify(hwnd, &done.hdr, LVN_ITEMCHANGED);
  return true;
}

// A person picks item `i` alone (a click or an arrow key).
void pick(HWND hwnd, LvState& s, int i) {
  // The others are cleared first, so the parent hears the old selection go before the new one
  // comes. With i at -1 that is all that happens.
  for (int k = 0; k < static_cast<int>(s.items.size()); ++k) {
    if (k != i && (s.items[static_cast<size_t>(k)].state & LVIS_SELECTED)) change_state(hwnd, s, k, 0, LVIS_SELECTED);
  }
  if (i >= 0) {
    change_state(hwnd, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The picked item becomes the start of the next Shift+click range.
    s.anchor = i;
    ensure_visible(hwnd, s, i);
  }
}

// The state image number sits in bits 12 to 15. State 0x1000 is image 1, so the next is 2, stored
// as 0x2000; image 2 goes back to 1, and no image becomes 2. The caller must pass an existing
// index. The parent can refuse it, as with other state changes.
void toggle_check(HWND hwnd, LvState& s, int i) {
  const UINT image = (s.items[static_cast<size_t>(i)].state & LVIS_STATEIMAGEMASK) >> 12;
  const UINT next = image == 2 ? 1 : 2;
  change_state(hwnd, s, i, INDEXTOSTATEIMAGEMASK(next), LVIS_STATEIMAGEMASK);
}

// sub can name a column while item is -1: a press beside the first column without full-row
// selection still tells where it fell.
struct Hit {
  int item = -1;
  int sub = 0;
  UINT flags = LVHT_NOWHERE;
};

// The tests run from the outside in: header, left edge, past the last item, right of the columns,
// then the parts of the row. The row must be known to exist before parts_of is asked about it.
Hit hit_test(HWND hwnd, const LvState& s, POINT pt) {
  Hit h;
  RECT client;
  GetClientRect(hwnd, &client);
  const int top = header_h(hwnd, s);
  if (pt.y < top) {
    h.flags = LVHT_ABOVE;
    return h;
  }
  if (pt.x < 0) {
    h.flags = LVHT_TOLEFT;
    return h;
  }
  // With 3 as the top row, a 20-pixel header, 17-pixel rows and y at 60: 3 + 40 / 17 = row 5.
  const int row = s.top + (pt.y - top) / row_height(s);
  if (row >= static_cast<int>(s.items.size())) {
    h.flags = pt.y >= client.bottom ? LVHT_BELOW : LVHT_NOWHERE;
    return h;
  }
  if (pt.x >= total_width(hwnd, s)) {
    h.flags = LVHT_NOWHERE;
    return h;
  }
  // Which column the point is in.
  int sub = 0;
  if (view_of(hwnd) == LVS_REPORT) {
    int x = 0;
    for (int c = 0; c < column_count(s); ++c) {
      const int w = column_width(s, c);
      // The right edge belongs to the next column, and a column of zero width is passed over.
      if (pt.x >= x && pt.x < x + w) {
        sub = c;
        break;
      }
      x += w;
    }
  }
  h.sub = sub;
  const ItemParts p = parts_of(hwnd, s, row);
  if (sub == 0 && pt.x >= p.state.left && pt.x < p.state.right) {
    h.flags = LVHT_ONITEMSTATEICON;
  } else if (sub == 0 && pt.x >= p.icon.left && pt.x < p.icon.right) {
    h.flags = LVHT_ONITEMICON;
  } else if (sub == 0 || (s.ex_style & LVS_EX_FULLROWSELECT)) {
    h.flags = LVHT_ONITEMLABEL;
  } else {
    // Without full-row selection only the first column is the item.
    h.flags = LVHT_NOWHERE;
    h.item = -1;
    return h;
  }
  h.item = row;
  return h;
}

// Both "default" and "none" stand for the system colour, looked up at each use so that a changed
// colour scheme shows on the next paint.
COLORREF colour(COLORREF set, int sys) { return set == CLR_DEFAULT || set == CLR_NONE ? GetSysColor(sys) : set; }

void paint(HWND hwnd, LvState& s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  const COLORREF bk = colour(s.bk, COLOR_WINDOW);
  HBRUSH bk_brush = CreateSolidBrush(bk);
  controls::fill(hdc, client, bk_brush);
  DeleteObject(bk_brush);
  const int rh = row_height(s);
  const int top = header_h(hwnd, s);
  const bool enabled = IsWindowEnabled(hwnd);
  const bool report = view_of(hwnd) == LVS_REPORT;
  // Without columns the first text is still drawn, so the count is at least 1. The loop over
  // further columns starts at 1 and then does not run.
  const int columns = report ? std::max(1, column_count(s)) : 1;
  const int saved = SaveDC(hdc);
  // Keeps the rows from painting over the header. RestoreDC at the end undoes the clip for a DC
  // that the caller goes on using.
  IntersectClipRect(hdc, 0, top, client.right, client.bottom);
  for (int i = s.top; i < static_cast<int>(s.items.size()); ++i) {
    const RECT row = row_rect(hwnd, s, i);
    // Stops at the first row wholly below the window; one partly in view is still drawn.
    if (row.top >= client.bottom) break;
    const LvItem& item = s.items[static_cast<size_t>(i)];
    const ItemParts p = parts_of(hwnd, s, i);
    // Without keyboard focus the selection is hidden unless LVS_SHOWSELALWAYS is set, and then it
    // is drawn in the button colours instead of the highlight.
    const bool selected = (item.state & LVIS_SELECTED) && (s.focused || (style_of(hwnd) & LVS_SHOWSELALWAYS));
    const int sel_colour = s.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE;
    const COLORREF sel_ink = GetSysColor(s.focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
    const COLORREF ink = enabled ? colour(s.text, COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
    const UINT state_image = (item.state & LVIS_STATEIMAGEMASK) >> 12;
    HIMAGELIST states = state_list(s);
    // State image numbers start at 1 and the list's indexes at 0, so number 1 draws image 0, and 0
    // means no state image.
    if (states && state_image > 0) {
      const int sh = image_height(states);
      ImageList_Draw(states, static_cast<int>(state_image) - 1, hdc, p.state.left, row.top + (rh - sh) / 2,
                     ILD_TRANSPARENT);
    }
    if (s.small && item.image >= 0) {
      const int ih = image_height(s.small);
      // ILD_SELECTED is the same bit as ILD_BLEND50, so a selected item's image is mixed half and
      // half with the highlight colour.
      ImageList_Draw(s.small, item.image, hdc, p.icon.left, row.top + (rh - ih) / 2,
                     selected ? ILD_SELECTED | ILD_TRANSPARENT : ILD_TRANSPARENT);
    }
    const std::u16string first = item_text(hwnd, s, i, 0);
    RECT label = p.label;
    const bool full_row = report && (s.ex_style & LVS_EX_FULLROWSELECT);
    if (selected) {
      RECT band = label;
      if (full_row) band.right = row.right;
      else band.right = std::min<LONG>(label.right, label.left + controls::text_width(s.font, first) + 6);
      controls::fill_colour(hdc, band, sel_colour);
    }
    RECT text_box{label.left + 2, label.top, label.right - 2, label.bottom};
    controls::draw_text(hdc, s.font, text_box, first, selected ? sel_ink : ink,
                        controls::TextStyle{controls::kLeft | controls::kVCentre});
    if (report) {
      // Column 0 is done, so the others start at its right edge. Each cell is inset by 6 pixels on
      // both sides, and its text is found by the column's subitem number and not its position.
      int x = column_width(s, 0);
      for (int c = 1; c < columns; ++c) {
        const int w = column_width(s, c);
        const LvColumn& col = s.columns[static_cast<size_t>(c)];
        RECT cell{x + 6, row.top, x + w - 6, row.bottom};
        unsigned align = controls::kLeft;
        if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT) align = controls::kRight;
        if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER) align = controls::kCentre;
        controls::draw_text(hdc, s.font, cell, item_text(hwnd, s, i, col.subitem),
                            selected && full_row ? sel_ink : ink, controls::TextStyle{align | controls::kVCentre});
        x += w;
      }
    }
    // The focus rectangle takes the same extent as the selection band, and shows only while the
    // control has the keyboard focus.
    if (s.focused && i == s.focus) {
      RECT f = full_row ? RECT{label.left, row.top, row.right, row.bottom} : label;
      if (!full_row) f.right = std::min<LONG>(label.right, label.left + controls::text_width(s.font, first) + 6);
      DrawFocusRect(hdc, &f);
    }
  }
  if (report && (s.ex_style & LVS_EX_GRIDLINES)) {
    const COLORREF grid = GetSysColor(COLOR_BTNFACE);
    HBRUSH g = CreateSolidBrush(grid);
    // A line takes the last pixel row of each list row: with a 20-pixel header and 17-pixel rows
    // they fall at 36, 53 and so on. They go on below the last item, down to the bottom of the
    // window.
    for (int y = top + rh - 1; y < client.bottom; y += rh) {
      RECT l{0, y, total_width(hwnd, s), y + 1};
      FillRect(hdc, &l, g);
    }
    int x = 0;
    for (int c = 0; c < column_count(s); ++c) {
      x += column_width(s, c);
      // The last pixel column of each column: the first line of a 100-wide column is at 99.
      RECT l{x - 1, top, x, client.bottom};
      FillRect(hdc, &l, g);
    }
    DeleteObject(g);
  }
  RestoreDC(hdc, saved);
}

// The check boxes a list with LVS_EX_CHECKBOXES draws when its owner gave
// no state image list: image 1 unchecked, 2 checked.
HIMAGELIST make_checks() {
  HIMAGELIST list = ImageList_Create(13, 13, ILC_COLOR32, 2, 0);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP strip = CreateCompatibleBitmap(screen, 26, 13);
  HGDIOBJ old = SelectObject(dc, strip);
  for (int n = 0; n < 2; ++n) {
    const RECT box{n * 13, 0, n * 13 + 13, 13};
    controls::fill_colour(dc, box, COLOR_WINDOW);
    controls::sunken_edge(dc, box);
    if (n == 1) {
      // A tick: two strokes, three pixels thick.
      const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
      for (int k = 0; k < 7; ++k) {
        const int x = n * 13 + 3 + k;
        // The tick goes down from 6 to 8 in three steps and then up again: for k from 0 to 6, y is
        // 6, 7, 8, 7, 6, 5, 4.
        const int y = k < 2 ? 6 + k : 9 - (k - 1);
        for (int t = 0; t < 3; ++t) SetPixel(dc, x, y - 1 + t, ink);
      }
    }
  }
  // The strip must leave this DC before ImageList_Add, which selects it into a DC of its own to
  // read the pixels.
  SelectObject(dc, old);
  ImageList_Add(list, strip, nullptr);
  DeleteObject(strip);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return list;
}

template <class LVITEM>
bool put_item(HWND hwnd, LvState& s, int i, const LVITEM& in, bool unicode, bool notify) {
  // Serves the wide and the narrow item structures; unicode says how to read the text pointer.
  // Answers false for an index out of range or when the parent refuses the change.
  if (i < 0 || i >= static_cast<int>(s.items.size())) return false;
  // Sub-items hold just text, so other fields are ignored for them, and setting their text sends
  // no notifications.
  if (in.iSubItem != 0) {
    if (!(in.mask & LVIF_TEXT)) return true;
    std::u16string t;
    if (in.pszText && in.pszText != reinterpret_cast<decltype(in.pszText)>(-1)) {
      t = unicode ? std::u16string(reinterpret_cast<const char16_t*>(in.pszText))
                  : multibyte_to_wide(reinterpret_cast<const char*>(in.pszText), CP_ACP);
    }
    s.items[static_cast<size_t>(i)].sub[in.iSubItem] = std::move(t);
    redraw(hwnd);
    return true;
  }
  // The changes are made on a copy, so that a refusal by the parent leaves the item untouched.
  LvItem next = s.items[static_cast<size_t>(i)];
  UINT changed = 0;
  if (in.mask & LVIF_TEXT) {
    // A pointer of -1 is the marker for text supplied by callback. It must be recognised before
    // the pointer is read as a string.
    next.text_callback = in.pszText == reinterpret_cast<decltype(in.pszText)>(-1);
    next.text.clear();
    if (in.pszText && !next.text_callback) {
      next.text = unicode ? std::u16string(reinterpret_cast<const char16_t*>(in.pszText))
                          : multibyte_to_wide(reinterpret_cast<const char*>(in.pszText), CP_ACP);
    }
    changed |= LVIF_TEXT;
  }
  if (in.mask & LVIF_IMAGE) {
    next.image = in.iImage;
    changed |= LVIF_IMAGE;
  }
  if (in.mask & LVIF_PARAM) {
    next.param = in.lParam;
    changed |= LVIF_PARAM;
  }
  if (in.mask & LVIF_INDENT) next.indent = in.iIndent;
  if (changed && notify) {
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uChanged = changed;
    nm.uNewState = nm.uOldState = s.items[static_cast<size_t>(i)].state;
    // The parent gets the old param with this question, and the new one with LVN_ITEMCHANGED
    // below.
    nm.lParam = s.items[static_cast<size_t>(i)].param;
    if (send_notify(hwnd, &nm.hdr, LVN_ITEMCHANGING)) return false;
    // The parent may have removed items or the window before answering.
    if (!IsWindow(hwnd) || i >= static_cast<int>(s.items.size())) return false;
  }
  const UINT state = next.state;
  s.items[static_cast<size_t>(i)] = std::move(next);
  s.items[static_cast<size_t>(i)].state = state;
  redraw(hwnd);
  if (changed && notify) {
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uChanged = changed;
    nm.uNewState = nm.uOldState = state;
    nm.lParam = s.items[static_cast<size_t>(i)].param;
    send_notify(hwnd, &nm.hdr, LVN_ITEMCHANGED);
  }
  // State goes last and through change_state, which sends its own pair of notifications. A refusal
  // there does not undo the fields set above or alter the answer.
  if ((in.mask & LVIF_STATE) && in.stateMask) change_state(hwnd, s, i, in.state, in.stateMask);
  return true;
}

template <class LVITEM>
bool get_item(HWND hwnd, LvState& s, LVITEM& out, bool unicode) {
  const int i = out.iItem;
  // The fields to fill are chosen by out.mask, and the caller's structure is written in place.
  if (i < 0 || i >= static_cast<int>(s.items.size())) return false;
  const LvItem& item = s.items[static_cast<size_t>(i)];
  if (out.mask & LVIF_TEXT) {
    const std::u16string t = item_text(hwnd, s, i, out.iSubItem);
    if (out.pszText && out.cchTextMax > 0) {
      if (unicode) {
        auto* dst = reinterpret_cast<char16_t*>(out.pszText);
        // Leaves room for the terminator: a buffer of 5 receives "Fold" from "Folder". With no
        // buffer or no size given, the text is skipped and the call still succeeds.
        const size_t n = std::min(t.size(), static_cast<size_t>(out.cchTextMax) - 1);
        std::copy_n(t.data(), n, dst);
        dst[n] = 0;
      } else {
        const std::string a = wide_to_multibyte(t, CP_ACP);
        const size_t n = std::min(a.size(), static_cast<size_t>(out.cchTextMax) - 1);
        std::copy_n(a.data(), n, reinterpret_cast<char*>(out.pszText));
        reinterpret_cast<char*>(out.pszText)[n] = 0;
      }
    }
  }
  // Image, param, state and indent belong to the item itself, so a request for a sub-item gets
  // text alone.
  if (out.iSubItem == 0) {
    if (out.mask & LVIF_IMAGE) out.iImage = item.image;
    if (out.mask & LVIF_PARAM) out.lParam = item.param;
    if (out.mask & LVIF_STATE) out.state = item.state & out.stateMask;
    if (out.mask & LVIF_INDENT) out.iIndent = item.indent;
  }
  return true;
}

template <class LVITEM>
LRESULT insert_item(HWND hwnd, LvState& s, const LVITEM& in, bool unicode) {
  // New items are inserted as a whole; texts for further columns are set afterwards. Answers the
  // real index, or -1.
  if (in.iSubItem != 0 || in.iItem < 0) return -1;
  // An index past the end appends, so a caller can pass a very large number to add at the end.
  int at = std::min(in.iItem, static_cast<int>(s.items.size()));
  LvItem item;
  if (in.mask & LVIF_TEXT) {
    item.text_callback = in.pszText == reinterpret_cast<decltype(in.pszText)>(-1);
    if (in.pszText && !item.text_callback) {
      item.text = unicode ? std::u16string(reinterpret_cast<const char16_t*>(in.pszText))
                          : multibyte_to_wide(reinterpret_cast<const char*>(in.pszText), CP_ACP);
    }
  }
  if (in.mask & LVIF_IMAGE) item.image = in.iImage;
  if (in.mask & LVIF_PARAM) item.param = in.lParam;
  if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
  UINT state = 0, mask = 0;
  if (in.mask & LVIF_STATE) {
    state = in.state & in.stateMask;
    mask = in.stateMask;
  }
  // With check boxes on, a new item starts unchecked unless its creator chose a state image.
  if ((s.ex_style & LVS_EX_CHECKBOXES) && !(mask & LVIS_STATEIMAGEMASK)) item.state = INDEXTOSTATEIMAGEMASK(1);
  // The state images and overlays come in with the item; selection and
  // focus are set afterwards, with their notifications.
  item.state |= state & (LVIS_STATEIMAGEMASK | LVIS_OVERLAYMASK | LVIS_CUT | LVIS_DROPHILITED);
  const DWORD style = style_of(hwnd);
  if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    const bool down = style & LVS_SORTDESCENDING;
    // A sorted list ignores the requested index and goes before the first item that sorts after
    // the new one: "b" into "a", "c" lands at 1. Equal texts keep their order of arrival. The
    // comparison is by character code, so capitals come before small letters.
    at = 0;
    while (at < static_cast<int>(s.items.size())) {
      const std::u16string& other = s.items[static_cast<size_t>(at)].text;
      if (down ? item.text > other : item.text < other) break;
      ++at;
    }
  }
  s.items.insert(s.items.begin() + at, std::move(item));
  // Items from the insertion point on move up by one, and the kept indexes with them: focus 2
  // becomes 3 when inserting at 1. -1 stays, since at is not negative.
  if (s.focus >= at) ++s.focus;
  if (s.anchor >= at) ++s.anchor;
  // Passing the current top updates the scroll bar for the new count.
  scroll_to(hwnd, s, s.top);
  redraw(hwnd);
  NMLISTVIEW nm{};
  nm.iItem = at;
  nm.lParam = s.items[static_cast<size_t>(at)].param;
  send_notify(hwnd, &nm.hdr, LVN_INSERTITEM);
  // Selection and focus wait until the parent knows the item exists, and the window is checked
  // because LVN_INSERTITEM ran parent code.
  if (IsWindow(hwnd) && (state & (LVIS_SELECTED | LVIS_FOCUSED))) {
    change_state(hwnd, s, at, state & (LVIS_SELECTED | LVIS_FOCUSED), mask & (LVIS_SELECTED | LVIS_FOCUSED));
  }
  return at;
}

bool delete_item(HWND hwnd, LvState& s, int i) {
  if (i < 0 || i >= static_cast<int>(s.items.size())) return false;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.lParam = s.items[static_cast<size_t>(i)].param;
  // Sent while the item is still in place, so the parent can look it up and release what its param
  // refers to.
  send_notify(hwnd, &nm.hdr, LVN_DELETEITEM);
  if (!IsWindow(hwnd) || i >= static_cast<int>(s.items.size())) return false;
  s.items.erase(s.items.begin() + i);
  // Deleting the focused item leaves no focus; no neighbour takes it. Indexes above i go down by
  // one along with their items.
  if (s.focus == i) s.focus = -1;
  else if (s.focus > i) --s.focus;
  if (s.anchor == i) s.anchor = -1;
  else if (s.anchor > i) --s.anchor;
  // Removing rows near the end can leave the top too far down; this pulls it back and updates the
  // bar.
  scroll_to(hwnd, s, s.top);
  redraw(hwnd);
  return true;
}

template <class LVCOLUMN>
LRESULT insert_column(HWND hwnd, LvState& s, int at, const LVCOLUMN& in, bool unicode) {
  // Answers the column's index, or -1. An index beyond the last column appends.
  if (at < 0 || !s.header) return -1;
  at = std::min(at, column_count(s));
  HDITEMW hi{};
  hi.mask = HDI_WIDTH | HDI_FORMAT;
  hi.cxy = (in.mask & LVCF_WIDTH) ? in.cx : 0;
  hi.fmt = HDF_STRING | ((in.mask & LVCF_FMT) ? (in.fmt & LVCFMT_JUSTIFYMASK) : 0);
  // Declared out here because the header message below reads it through a pointer.
  std::u16string title;
  if ((in.mask & LVCF_TEXT) && in.pszText) {
    title = unicode ? std::u16string(reinterpret_cast<const char16_t*>(in.pszText))
                    : multibyte_to_wide(reinterpret_cast<const char*>(in.pszText), CP_ACP);
    hi.mask |= HDI_TEXT;
    hi.pszText = reinterpret_cast<LPWSTR>(title.data());
  }
  // The first column is always left-aligned, as on Windows.
  if (at == 0) hi.fmt = HDF_STRING | HDF_LEFT;
  const LRESULT r = SendMessageW(s.header, HDM_INSERTITEMW, at, reinterpret_cast<LPARAM>(&hi));
  // The header goes first: if it refuses, columns is untouched and the two still match.
  if (r < 0) return -1;
  LvColumn col;
  // Without LVCF_SUBITEM the column shows the sub-item with the number of its position.
  col.subitem = (in.mask & LVCF_SUBITEM) ? in.iSubItem : at;
  col.fmt = at == 0 ? LVCFMT_LEFT : ((in.mask & LVCF_FMT) ? in.fmt : LVCFMT_LEFT);
  s.columns.insert(s.columns.begin() + at, col);
  redraw(hwnd);
  return at;
}

template <class LVCOLUMN>
bool get_column(LvState& s, int c, LVCOLUMN& out, bool unicode) {
  // Width and title are asked of the header; format and sub-item come from columns.
  if (c < 0 || c >= column_count(s)) return false;
  if (out.mask & LVCF_WIDTH) out.cx = column_width(s, c);
  if (out.mask & LVCF_FMT) out.fmt = s.columns[static_cast<size_t>(c)].fmt;
  if (out.mask & LVCF_SUBITEM) out.iSubItem = s.columns[static_cast<size_t>(c)].subitem;
  if (out.mask & LVCF_ORDER) out.iOrder = c;
  if ((out.mask & LVCF_TEXT) && out.pszText && out.cchTextMax > 0) {
    char16_t buffer[260] = {};
    HDITEMW hi{};
    hi.mask = HDI_TEXT;
    hi.pszText = reinterpret_cast<LPWSTR>(buffer);
    hi.cchTextMax = 260;
    SendMessageW(s.header, HDM_GETITEMW, c, reinterpret_cast<LPARAM>(&hi));
    // The title is read in full first, up to 259 characters, then cut to the caller's buffer with
    // room for the terminator.
    const std::u16string t(buffer);
    if (unicode) {
      auto* dst = reinterpret_cast<char16_t*>(out.pszText);
      const size_t n = std::min(t.size(), static_cast<size_t>(out.cchTextMax) - 1);
      std::copy_n(t.data(), n, dst);
      dst[n] = 0;
    } else {
      const std::string a = wide_to_multibyte(t, CP_ACP);
      const size_t n = std::min(a.size(), static_cast<size_t>(out.cchTextMax) - 1);
      std::copy_n(a.data(), n, reinterpret_cast<char*>(out.pszText));
      reinterpret_cast<char*>(out.pszText)[n] = 0;
    }
  }
  return true;
}

template <class LVCOLUMN>
bool set_column(HWND hwnd, LvState& s, int c, const LVCOLUMN& in, bool unicode) {
  // The mask of hi gathers what the header has to know. If only the sub-item number changed it
  // stays zero, and no message is sent.
  if (c < 0 || c >= column_count(s)) return false;
  HDITEMW hi{};
  std::u16string title;
  if (in.mask & LVCF_WIDTH) {
    hi.mask |= HDI_WIDTH;
    hi.cxy = in.cx;
  }
  if ((in.mask & LVCF_TEXT) && in.pszText) {
    title = unicode ? std::u16string(reinterpret_cast<const char16_t*>(in.pszText))
                    : multibyte_to_wide(reinterpret_cast<const char*>(in.pszText), CP_ACP);
    hi.mask |= HDI_TEXT;
    hi.pszText = reinterpret_cast<LPWSTR>(title.data());
  }
  // Format changes for column 0 are ignored, which keeps it left-aligned as insert_column made it.
  if ((in.mask & LVCF_FMT) && c != 0) {
    s.columns[static_cast<size_t>(c)].fmt = in.fmt;
    hi.mask |= HDI_FORMAT;
    hi.fmt = HDF_STRING | (in.fmt & LVCFMT_JUSTIFYMASK);
  }
  if (in.mask & LVCF_SUBITEM) s.columns[static_cast<size_t>(c)].subitem = in.iSubItem;
  if (hi.mask) SendMessageW(s.header, HDM_SETITEMW, c, reinterpret_cast<LPARAM>(&hi));
  redraw(hwnd);
  return true;
}

// Must run when the size, font or style changes, and before rows are measured, since header_h
// reads the header's height from its window. The header is created hidden; this is what shows it.
void place_header(HWND hwnd, LvState& s) {
  if (!s.header) return;
  RECT client;
  GetClientRect(hwnd, &client);
  if (!has_header(hwnd)) {
    ShowWindow(s.header, SW_HIDE);
    return;
  }
  WINDOWPOS wp{};
  HDLAYOUT layout{&client, &wp};
  // The header works out its own place for the given client rectangle and writes it into wp.
  SendMessageW(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
  SetWindowPos(s.header, nullptr, wp.x, wp.y, wp.cx, wp.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// The starting item is left out, so a caller can pass the last answer to get the next one; -1
// starts at the beginning. Without state flags the neighbour itself matches, otherwise the item
// must have all the states asked for.
int next_item(const LvState& s, int start, UINT flags) {
  const int n = static_cast<int>(s.items.size());
  const UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
  auto matches = [&](int i) {
    const UINT st = s.items[static_cast<size_t>(i)].state;
    if ((want & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) return false;
    if ((want & LVNI_SELECTED) && !(st & LVIS_SELECTED)) return false;
    if ((want & LVNI_CUT) && !(st & LVIS_CUT)) return false;
    if ((want & LVNI_DROPHILITED) && !(st & LVIS_DROPHILITED)) return false;
    return true;
  };
  if (flags & LVNI_ABOVE) {
    // Searches upwards: from 4 it looks at 3, 2, 1 and 0. A start past the end begins with the
    // last item.
    for (int i = std::min(start, n) - 1; i >= 0; --i) {
      if (matches(i)) return i;
    }
    return -1;
  }
  for (int i = start < 0 ? 0 : start + 1; i < n; ++i) {
    if (matches(i)) return i;
  }
  return -1;
}

// The high bit of GetKeyState is set while the key is down; the low bit is the toggle and is
// ignored.
UINT key_flags() {
  UINT f = 0;
  if (GetKeyState(VK_SHIFT) & 0x8000) f |= LVKF_SHIFT;
  if (GetKeyState(VK_CONTROL) & 0x8000) f |= LVKF_CONTROL;
  if (GetKeyState(VK_MENU) & 0x8000) f |= LVKF_ALT;
  return f;
}

// Also used when no item was hit; the parent then gets -1 as the item.
void tell_click(HWND hwnd, UINT code, const Hit& h, POINT pt) {
  NMITEMACTIVATE nm{};
  nm.iItem = h.item;
  nm.iSubItem = h.sub;
  nm.ptAction = pt;
  nm.uKeyFlags = key_flags();
  send_notify(hwnd, &nm.hdr, code);
}

}  // namespace

LRESULT CALLBACK listview_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) put_state(hwnd, std::make_shared<LvState>());
  auto sp = state_of<LvState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  LvState& s = *sp;
  // The wide and narrow forms of a message share a case below, and this tells them apart.
  const bool unicode = msg == LVM_INSERTITEMW || msg == LVM_SETITEMW || msg == LVM_GETITEMW ||
                       msg == LVM_SETITEMTEXTW || msg == LVM_GETITEMTEXTW || msg == LVM_INSERTCOLUMNW ||
                       msg == LVM_GETCOLUMNW || msg == LVM_SETCOLUMNW;
  if (auto done = controls::painting_message(hwnd, msg, wparam, [&](HDC hdc) { paint(hwnd, s, hdc); }, &s.focused)) {
    if (msg != WM_ENABLE) {
      NMHDR nm{};
      send_notify(hwnd, &nm, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
    }
    return *done;
  }
  switch (msg) {
    case WM_CREATE: {
      DWORD hs = WS_CHILD | HDS_HORZ | HDS_FULLDRAG;
      // Titles can be pressed like buttons, and so give LVN_COLUMNCLICK, unless the style rules it
      // out.
      if (!(style_of(hwnd) & LVS_NOSORTHEADER)) hs |= HDS_BUTTONS;
      s.header = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(WC_HEADERW), nullptr, hs, 0, 0, 0, 0, hwnd, nullptr,
                                 nullptr, nullptr);
      if (!s.header) return -1;
      place_header(hwnd, s);
      return 0;
    }
    case WM_NCDESTROY:
      // The image lists go with the control unless they are shared.
      if (!(style_of(hwnd) & LVS_SHAREIMAGELISTS)) {
        // One list may be set in two places, or be gone already. ImageList_Destroy looks the
        // handle up first, so the second call just answers FALSE.
        if (s.normal) ImageList_Destroy(s.normal);
        if (s.small) ImageList_Destroy(s.small);
        if (s.state_images) ImageList_Destroy(s.state_images);
      }
      // The check boxes were made by the control, so they go whatever the sharing style says. This
      // has to come before drop_state.
      if (s.own_checks) ImageList_Destroy(s.own_checks);
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_DESTROY: {
      NMLISTVIEW nm{};
      nm.iItem = -1;
      // Runs while the window still exists, so the parent can release its data. A non-zero answer
      // does without the notification per item.
      if (!s.items.empty() && !send_notify(hwnd, &nm.hdr, LVN_DELETEALLITEMS)) {
        for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
          NMLISTVIEW one{};
          one.iItem = i;
          one.lParam = s.items[static_cast<size_t>(i)].param;
          send_notify(hwnd, &one.hdr, LVN_DELETEITEM);
        }
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wparam);
      // The header gets the font first, as its height depends on it; placing it and scrolling then
      // work with the new height.
      if (s.header) SendMessageW(s.header, WM_SETFONT, wparam, lparam);
      place_header(hwnd, s);
      scroll_to(hwnd, s, s.top);
      if (lparam) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE:
      place_header(hwnd, s);
      scroll_to(hwnd, s, s.top);
      redraw(hwnd);
      return 0;
    case WM_STYLECHANGED:
      place_header(hwnd, s);
      redraw(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_NOTIFY: {
      // The header's notifications go on to the list's parent; a click on
      // a title is also LVN_COLUMNCLICK.
      const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
      if (!hdr || hdr->hwndFrom != s.header) return 0;
      HWND parent = GetParent(hwnd);
      const LRESULT answer = parent ? SendMessageW(parent, WM_NOTIFY, wparam, lparam) : 0;
      // The parent may have closed the window while handling the header's message.
      if (!IsWindow(hwnd)) return answer;
      // Cell positions come from the header's widths, so the rows have to follow while a divider
      // is dragged.
      if (hdr->code == HDN_ITEMCHANGEDW || hdr->code == HDN_TRACKW) redraw(hwnd);
      if (hdr->code == HDN_ITEMCLICKW) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        nm.iSubItem = reinterpret_cast<const NMHEADERW*>(hdr)->iItem;
        send_notify(hwnd, &nm.hdr, LVN_COLUMNCLICK);
      }
      // The parent's answer goes back to the header, so a parent can refuse what the header asks.
      return answer;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(hwnd)) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      const Hit h = hit_test(hwnd, s, pt);
      // The first press has already selected the item. pressed stays off, so the release after a
      // double click sends no NM_CLICK.
      if (msg == WM_LBUTTONDBLCLK) {
        tell_click(hwnd, NM_DBLCLK, h, pt);
        if (IsWindow(hwnd) && h.item >= 0) tell_click(hwnd, LVN_ITEMACTIVATE, h, pt);
        return 0;
      }
      s.pressed = true;
      s.pressed_item = h.item;
      s.pressed_sub = h.sub;
      // Capture makes the release arrive here even when the mouse has left the window.
      SetCapture(hwnd);
      // A press on the box changes the box alone; selection and focus stay as they were.
      if (h.item >= 0 && (h.flags & LVHT_ONITEMSTATEICON) && (s.ex_style & LVS_EX_CHECKBOXES)) {
        toggle_check(hwnd, s, h.item);
        return 0;
      }
      if (h.item >= 0) {
        const bool ctrl = wparam & MK_CONTROL;
        const bool shift = wparam & MK_SHIFT;
        // Ctrl turns the one item on or off and leaves the others alone. It also moves the anchor
        // there.
        if (!(style_of(hwnd) & LVS_SINGLESEL) && ctrl) {
          const bool was = s.items[static_cast<size_t>(h.item)].state & LVIS_SELECTED;
          change_state(hwnd, s, h.item, (was ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
          s.anchor = h.item;
        } else if (!(style_of(hwnd) & LVS_SINGLESEL) && shift && s.anchor >= 0) {
          // Shift selects from the anchor to the pressed item and clears the rest. The anchor
          // stays: with it at 2, a press on 5 selects 2 to 5, and then a press on 1 selects 1 to
          // 2.
          const int lo = std::min(s.anchor, h.item), hi = std::max(s.anchor, h.item);
          for (int k = 0; k < static_cast<int>(s.items.size()); ++k) {
            const bool in = k >= lo && k <= hi;
            change_state(hwnd, s, k, in ? LVIS_SELECTED : 0, LVIS_SELECTED);
          }
          change_state(hwnd, s, h.item, LVIS_FOCUSED, LVIS_FOCUSED);
        } else {
          pick(hwnd, s, h.item);
        }
      } else {
        // A press beside the items lets the selection go.
        for (int k = 0; k < static_cast<int>(s.items.size()); ++k) {
          if (s.items[static_cast<size_t>(k)].state & LVIS_SELECTED) change_state(hwnd, s, k, 0, LVIS_SELECTED);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      // A release without a press begun here, or after capture was taken away, is no click.
      if (!s.pressed) return 0;
      // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED back to this window.
      s.pressed = false;
      ReleaseCapture();
      const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      RECT client;
      GetClientRect(hwnd, &client);
      if (!PtInRect(&client, pt)) return 0;  // released outside: no click
      // The item is the one under the release, which can differ from the one pressed.
      Hit h = hit_test(hwnd, s, pt);
      tell_click(hwnd, NM_CLICK, h, pt);
      return 0;
    }
    case WM_CAPTURECHANGED:
      s.pressed = false;
      return 0;
    case WM_RBUTTONDOWN:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      return 0;
    case WM_RBUTTONUP: {
      const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      tell_click(hwnd, NM_RCLICK, hit_test(hwnd, s, pt), pt);
      if (!IsWindow(hwnd)) return 0;
      // The default handling of this release is what produces WM_CONTEXTMENU.
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    case WM_MOUSEWHEEL:
    case WM_VSCROLL:
      if (auto top = scrolled_top(msg, wparam, s.top, count_per_page(hwnd, s), static_cast<int>(s.items.size())))
        scroll_to(hwnd, s, *top);
      return 0;
    case WM_KEYDOWN: {
      NMLVKEYDOWN kd{};
      kd.wVKey = static_cast<WORD>(wparam);
      kd.flags = 0;
      // The parent hears of the key before it acts, and in an empty list too. The count is read
      // afterwards, as the parent may have changed the items.
      send_notify(hwnd, &kd.hdr, LVN_KEYDOWN);
      if (!IsWindow(hwnd)) return 0;
      const int n = static_cast<int>(s.items.size());
      if (n == 0) return 0;
      const int page = std::max(1, count_per_page(hwnd, s));
      const int from = s.focus;
      int to = -1;
      switch (wparam) {
        case VK_UP: to = from <= 0 ? 0 : from - 1; break;
        case VK_DOWN: to = from < 0 ? 0 : std::min(n - 1, from + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        // A page step keeps one row of the old page in view: from 5 with 10 per page, Page Down
        // goes to 14. No focus counts as row 0.
        case VK_PRIOR: to = std::max(0, (from < 0 ? 0 : from) - (page - 1)); break;
        case VK_NEXT: to = std::min(n - 1, (from < 0 ? 0 : from) + (page - 1)); break;
        case VK_SPACE:
          if ((s.ex_style & LVS_EX_CHECKBOXES) && s.focus >= 0) toggle_check(hwnd, s, s.focus);
          return 0;
        case VK_RETURN: {
          NMHDR nm{};
          send_notify(hwnd, &nm, NM_RETURN);
          return 0;
        }
        default:
          return DefWindowProcW(hwnd, msg, wparam, lparam);
      }
      if (to >= 0) pick(hwnd, s, to);
      return 0;
    }
    case WM_CHAR:
      return 0;
    // ---- messages ----
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(s.items.size());
    case LVM_SETITEMCOUNT:
      // Only sets memory aside, for at most 100000 items; LVM_GETITEMCOUNT does not change.
      s.items.reserve(std::min<size_t>(static_cast<size_t>(wparam), 100000));
      return TRUE;
    case LVM_INSERTITEMW:
    case LVM_INSERTITEMA:
      if (!lparam) return -1;
      return unicode ? insert_item(hwnd, s, *reinterpret_cast<const LVITEMW*>(lparam), true)
                     : insert_item(hwnd, s, *reinterpret_cast<const LVITEMA*>(lparam), false);
    case LVM_SETITEMW:
    case LVM_SETITEMA: {
      if (!lparam) return FALSE;
      if (unicode) {
        const auto& in = *reinterpret_cast<const LVITEMW*>(lparam);
        return put_item(hwnd, s, in.iItem, in, true, true);
      }
      const auto& in = *reinterpret_cast<const LVITEMA*>(lparam);
      return put_item(hwnd, s, in.iItem, in, false, true);
    }
    case LVM_SETITEMTEXTW:
    case LVM_SETITEMTEXTA: {
      if (!lparam) return FALSE;
      if (unicode) {
        LVITEMW in = *reinterpret_cast<const LVITEMW*>(lparam);
        // The message promises nothing but the sub-item number and the text, so the mask is set on
        // a copy and the caller's other fields are not looked at.
        in.mask = LVIF_TEXT;
        return put_item(hwnd, s, static_cast<int>(wparam), in, true, true);
      }
      LVITEMA in = *reinterpret_cast<const LVITEMA*>(lparam);
      in.mask = LVIF_TEXT;
      return put_item(hwnd, s, static_cast<int>(wparam), in, false, true);
    }
    case LVM_GETITEMW:
    case LVM_GETITEMA:
      if (!lparam) return FALSE;
      return unicode ? get_item(hwnd, s, *reinterpret_cast<LVITEMW*>(lparam), true)
                     : get_item(hwnd, s, *reinterpret_cast<LVITEMA*>(lparam), false);
    case LVM_GETITEMTEXTW:
    case LVM_GETITEMTEXTA: {
      if (!lparam) return 0;
      if (unicode) {
        auto& out = *reinterpret_cast<LVITEMW*>(lparam);
        out.iItem = static_cast<int>(wparam);
        out.mask = LVIF_TEXT;
        if (!get_item(hwnd, s, out, true) || !out.pszText) return 0;
        // The length of what was written to the buffer, so shorter than the item's text when that
        // had to be cut.
        return static_cast<LRESULT>(std::u16string(reinterpret_cast<const char16_t*>(out.pszText)).size());
      }
      auto& out = *reinterpret_cast<LVITEMA*>(lparam);
      out.iItem = static_cast<int>(wparam);
      out.mask = LVIF_TEXT;
      if (!get_item(hwnd, s, out, false) || !out.pszText) return 0;
      return static_cast<LRESULT>(strlen(out.pszText));
    }
    case LVM_SETITEMSTATE: {
      // The state fields lie at the same place in both structure forms, so no narrow variant is
      // needed.
      const auto* in = reinterpret_cast<const LVITEMW*>(lparam);
      if (!in) return FALSE;
      const int i = static_cast<int>(wparam);
      // -1 means every item; each goes through its own notifications.
      if (i == -1) {
        for (int k = 0; k < static_cast<int>(s.items.size()); ++k) change_state(hwnd, s, k, in->state, in->stateMask);
        return TRUE;
      }
      if (i < 0 || i >= static_cast<int>(s.items.size())) return FALSE;
      change_state(hwnd, s, i, in->state, in->stateMask);
      // TRUE says the item exists; a change the parent refused answers TRUE as well.
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      const int i = static_cast<int>(wparam);
      if (i < 0 || i >= static_cast<int>(s.items.size())) return 0;
      return s.items[static_cast<size_t>(i)].state & static_cast<UINT>(lparam);
    }
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s.items.begin(), s.items.end(), [](const LvItem& i) { return i.state & LVIS_SELECTED; });
    case LVM_GETNEXTITEM:
      return next_item(s, static_cast<int>(wparam), LOWORD(lparam));
    case LVM_DELETEITEM:
      return delete_item(hwnd, s, static_cast<int>(wparam)) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: {
      if (s.items.empty()) return TRUE;
      NMLISTVIEW nm{};
      nm.iItem = -1;
      // A parent answering TRUE does without the per-item notifications.
      const bool each = !send_notify(hwnd, &nm.hdr, LVN_DELETEALLITEMS);
      if (!IsWindow(hwnd)) return TRUE;
      if (each) {
        for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
          NMLISTVIEW one{};
          one.iItem = i;
          one.lParam = s.items[static_cast<size_t>(i)].param;
          // The items stay in the list until all have been announced, so the indexes sent are good
          // to look up.
          send_notify(hwnd, &one.hdr, LVN_DELETEITEM);
          if (!IsWindow(hwnd)) return TRUE;
        }
      }
      s.items.clear();
      s.focus = s.anchor = -1;
      scroll_to(hwnd, s, 0);
      redraw(hwnd);
      return TRUE;
    }
    case LVM_INSERTCOLUMNW:
    case LVM_INSERTCOLUMNA:
      if (!lparam) return -1;
      return unicode ? insert_column(hwnd, s, static_cast<int>(wparam), *reinterpret_cast<const LVCOLUMNW*>(lparam), true)
                     : insert_column(hwnd, s, static_cast<int>(wparam), *reinterpret_cast<const LVCOLUMNA*>(lparam), false);
    case LVM_GETCOLUMNW:
    case LVM_GETCOLUMNA:
      if (!lparam) return FALSE;
      return unicode ? get_column(s, static_cast<int>(wparam), *reinterpret_cast<LVCOLUMNW*>(lparam), true)
                     : get_column(s, static_cast<int>(wparam), *reinterpret_cast<LVCOLUMNA*>(lparam), false);
    case LVM_SETCOLUMNW:
    case LVM_SETCOLUMNA:
      if (!lparam) return FALSE;
      return unicode ? set_column(hwnd, s, static_cast<int>(wparam), *reinterpret_cast<const LVCOLUMNW*>(lparam), true)
                     : set_column(hwnd, s, static_cast<int>(wparam), *reinterpret_cast<const LVCOLUMNA*>(lparam), false);
    case LVM_DELETECOLUMN: {
      const int c = static_cast<int>(wparam);
      if (c < 0 || c >= column_count(s)) return FALSE;
      // Header and columns lose the same position. The items keep their texts for that sub-item
      // number, and a new column can show them again.
      SendMessageW(s.header, HDM_DELETEITEM, c, 0);
      s.columns.erase(s.columns.begin() + c);
      redraw(hwnd);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      if (view_of(hwnd) != LVS_REPORT) return 0;
      return column_width(s, static_cast<int>(wparam));
    case LVM_SETCOLUMNWIDTH: {
      const int c = static_cast<int>(wparam);
      if (c < 0 || c >= column_count(s)) return FALSE;
      // The width is a signed 16-bit number: a low word of 0xFFFF becomes -1, which is
      // LVSCW_AUTOSIZE, and -2 is LVSCW_AUTOSIZE_USEHEADER.
      int cx = static_cast<SHORT>(LOWORD(lparam));
      if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
        int widest = 0;
        for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
          widest = std::max(widest, controls::text_width(s.font, item_text(hwnd, s, i, s.columns[static_cast<size_t>(c)].subitem)));
        }
        // The first column also has to hold the images and the 2-pixel margin parts_of puts before
        // them.
        if (c == 0) widest += image_width(state_list(s)) + image_width(s.small) + 2;
        if (cx == LVSCW_AUTOSIZE_USEHEADER) {
          char16_t buffer[260] = {};
          HDITEMW hi{};
          hi.mask = HDI_TEXT;
          hi.pszText = reinterpret_cast<LPWSTR>(buffer);
          hi.cchTextMax = 260;
          SendMessageW(s.header, HDM_GETITEMW, c, reinterpret_cast<LPARAM>(&hi));
          widest = std::max(widest, controls::text_width(s.font, buffer) + 8);
        }
        // Makes up for the 6-pixel insets paint leaves on each side of a cell: a widest text of 80
        // gives a column of 92.
        cx = widest + 12;
      }
      HDITEMW hi{};
      hi.mask = HDI_WIDTH;
      hi.cxy = std::max(0, cx);
      SendMessageW(s.header, HDM_SETITEMW, c, reinterpret_cast<LPARAM>(&hi));
      redraw(hwnd);
      return TRUE;
    }
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(s.header);
    case LVM_SETIMAGELIST: {
      HIMAGELIST list = reinterpret_cast<HIMAGELIST>(lparam);
      HIMAGELIST old = nullptr;
      switch (wparam) {
        case LVSIL_NORMAL: old = s.normal; s.normal = list; break;
        case LVSIL_SMALL: old = s.small; s.small = list; break;
        case LVSIL_STATE: old = s.state_images; s.state_images = list; break;
        default: return 0;
      }
      // Another image height can change the row height, and so the number of rows per page.
      scroll_to(hwnd, s, s.top);
      redraw(hwnd);
      // The replaced list is handed back and not destroyed; from here on it is the caller's.
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      switch (wparam) {
        case LVSIL_NORMAL: return reinterpret_cast<LRESULT>(s.normal);
        case LVSIL_SMALL: return reinterpret_cast<LRESULT>(s.small);
        case LVSIL_STATE: return reinterpret_cast<LRESULT>(state_list(s));
        default: return 0;
      }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = s.ex_style;
      // A mask of 0 stands for all bits, so the new style replaces the old one entirely; otherwise
      // bits outside the mask keep their value.
      const DWORD mask = wparam ? static_cast<DWORD>(wparam) : 0xFFFFFFFF;
      s.ex_style = (s.ex_style & ~mask) | (static_cast<DWORD>(lparam) & mask);
      if ((s.ex_style & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
        // Check boxes: every item starts unchecked.
        if (!s.state_images && !s.own_checks) s.own_checks = make_checks();
        for (LvItem& item : s.items) {
          // An item that already has a state image keeps it. The bit is set directly, so no
          // notifications are sent.
          if (!(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
        }
      }
      scroll_to(hwnd, s, s.top);
      redraw(hwnd);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s.ex_style;
    case LVM_GETTOPINDEX:
      return s.top;
    case LVM_GETCOUNTPERPAGE:
      return count_per_page(hwnd, s);
    case LVM_ENSUREVISIBLE:
      ensure_visible(hwnd, s, static_cast<int>(wparam));
      return TRUE;
    case LVM_SCROLL: {
      const int dy = static_cast<int>(lparam);
      const int rh = row_height(s);
      // The distance is in pixels and rounds away from zero to whole rows, so a small scroll still
      // moves. With 17-pixel rows, 20 gives (20 + 16) / 17 = 2 rows and -1 gives one row up.
      scroll_to(hwnd, s, s.top + (dy >= 0 ? (dy + rh - 1) / rh : -((-dy + rh - 1) / rh)));
      return TRUE;
    }
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lparam);
      const int i = static_cast<int>(wparam);
      if (!r || i < 0 || i >= static_cast<int>(s.items.size())) return FALSE;
      // The request is passed inside the rectangle that takes the answer, so both values are read
      // before it is overwritten.
      const int code = r->left;
      const int sub = msg == LVM_GETSUBITEMRECT ? r->top : 0;
      const RECT row = row_rect(hwnd, s, i);
      const ItemParts p = parts_of(hwnd, s, i);
      if (sub > 0) {
        // A sub-item's cell; its bounds and label are the cell itself.
        if (sub >= column_count(s)) return FALSE;
        const int l = column_left(s, sub);
        *r = RECT{l, row.top, l + column_width(s, sub), row.bottom};
        return TRUE;
      }
      switch (code) {
        case LVIR_BOUNDS: *r = row; break;  // the whole row, every column
        // The icon rectangle begins at the state image and so covers both images.
        case LVIR_ICON: *r = RECT{p.state.left, row.top, p.icon.right, row.bottom}; break;
        case LVIR_LABEL: *r = p.label; break;
        case LVIR_SELECTBOUNDS:
          *r = (s.ex_style & LVS_EX_FULLROWSELECT) ? row : RECT{p.state.left, row.top, p.label.right, row.bottom};
          break;
        default: return FALSE;
      }
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lparam);
      if (!info) return -1;
      const Hit h = hit_test(hwnd, s, info->pt);
      info->flags = h.flags;
      info->iItem = h.item;
      if (msg == LVM_SUBITEMHITTEST) info->iSubItem = h.sub;
      return h.item;
    }
    case LVM_FINDITEMW: {
      const auto* find = reinterpret_cast<const LVFINDINFOW*>(lparam);
      if (!find) return -1;
      const int n = static_cast<int>(s.items.size());
      // The search begins after the given item; -1 starts at item 0.
      const int start = static_cast<int>(wparam) + 1;
      for (int k = 0; k < n; ++k) {
        int i = start + k;
        if (i >= n) {
          if (!(find->flags & LVFI_WRAP)) break;
          // With 5 items and a start after 3, the order is 4, 0, 1, 2, 3: the item searched from
          // comes last.
          i -= n;
        }
        if (i < 0) continue;
        const LvItem& item = s.items[static_cast<size_t>(i)];
        // Matching by param comes before any text is fetched.
        if ((find->flags & LVFI_PARAM) && item.param == find->lParam) return i;
        if ((find->flags & (LVFI_STRING | LVFI_PARTIAL)) && find->psz) {
          const std::u16string want(reinterpret_cast<const char16_t*>(find->psz));
          const std::u16string have = item_text(hwnd, s, i, 0);
          auto lower = [](std::u16string t) {
            // Only A to Z are folded; letters outside ASCII must match exactly.
            for (auto& c : t) {
              if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            }
            return t;
          };
          // rfind from position 0 succeeds only at the very start, which makes it a prefix test;
          // without LVFI_PARTIAL the whole text must be equal.
          if ((find->flags & LVFI_PARTIAL) ? lower(have).rfind(lower(want), 0) == 0 : lower(have) == lower(want)) {
            return i;
          }
        }
      }
      return -1;
    }
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lparam);
      if (!compare) return FALSE;
      const LPARAM data = static_cast<LPARAM>(wparam);
      // The parent's function sees the params of two items and the value from wparam, not their
      // indexes. Items it calls equal keep their order.
      std::stable_sort(s.items.begin(), s.items.end(),
                       [&](const LvItem& a, const LvItem& b) { return compare(a.param, b.param, data) < 0; });
      // Items carry their state along when they move, so the focus index is found again from the
      // bit.
      s.focus = -1;
      for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
        if (s.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) s.focus = i;
      }
      redraw(hwnd);
      return TRUE;
    }
    case LVM_GETSTRINGWIDTHW:
      if (!lparam) return 0;
      return controls::text_width(s.font, reinterpret_cast<const char16_t*>(lparam));
    case LVM_SETBKCOLOR:
      s.bk = static_cast<COLORREF>(lparam);
      redraw(hwnd);
      return TRUE;
    case LVM_GETBKCOLOR:
      // Answers the colour in effect, so a default comes back as the system colour and not as
      // CLR_DEFAULT.
      return colour(s.bk, COLOR_WINDOW);
    case LVM_SETTEXTCOLOR:
      s.text = static_cast<COLORREF>(lparam);
      redraw(hwnd);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return colour(s.text, COLOR_WINDOWTEXT);
    case LVM_SETTEXTBKCOLOR:
      s.text_bk = static_cast<COLORREF>(lparam);
      redraw(hwnd);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return colour(s.text_bk, COLOR_WINDOW);
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
      // The whole control is repainted whichever items are named.
      redraw(hwnd);
      return TRUE;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::commctl
