// The items of list boxes and combo boxes, and the painting of their rows.
#include "ui/controls/list-model.h"

#include <algorithm>

namespace kemaro::platform::ui::controls {

namespace {

// Upper-cases ASCII and Latin-1 letters for comparison only; stored texts keep their case. 0xF7,
// the division sign, lies inside the range but is no letter.
char16_t fold(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}

}  // namespace

// Orders by folded character codes, not by the rules of a language. "abc" and "ABC" are equal, and
// a text that is the beginning of another sorts before it.
int compare_texts(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

// An empty prefix matches every text.
bool starts_with_folded(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.size() > text.size()) return false;
  return compare_texts(text.substr(0, prefix.size()), prefix) == 0;
}

// The same message parameter is a string pointer for lists with strings and the item's plain data
// value for the others, so it must not be read as text in the second case.
ListItem ListModel::item_from(const ListOwner& o, LPARAM lparam) const {
  ListItem item;
  if (o.has_strings) {
    item.text = message_string(lparam);
  } else {
    item.data = static_cast<ULONG_PTR>(lparam);
  }
  return item;
}

// Inserting "b" into A, b, B, c gives index 3: equal items stay in the order they were added. The
// search assumes that the existing items are already sorted.
int ListModel::add(const ListOwner& o, ListItem item) {
  if (!o.sorted) return insert(-1, std::move(item));
  // After the last item that does not sort after the new one.
  int index = count();
  for (int i = 0; i < count(); ++i) {
    int order;
    if (o.has_strings) {
      order = compare_texts(items[static_cast<size_t>(i)].text, item.text);
    } else {
      // An owner-drawn list without strings asks its owner.
      COMPAREITEMSTRUCT c{};
      c.CtlType = o.type;
      c.CtlID = static_cast<UINT>(o.id);
      c.hwndItem = o.control;
      c.itemID1 = static_cast<UINT>(i);
      c.itemData1 = items[static_cast<size_t>(i)].data;
      // The new item has no index yet, so the owner has to compare by the data values.
      c.itemID2 = static_cast<UINT>(-1);
      c.itemData2 = item.data;
      c.dwLocaleId = 0x0409;
      // A positive answer means that the existing item sorts after the new one. Without an owner
      // to ask, everything compares equal and the item goes to the end.
      order = o.owner ? static_cast<int>(SendMessageW(o.owner, WM_COMPAREITEM, static_cast<WPARAM>(o.id),
                                                      reinterpret_cast<LPARAM>(&c)))
                      : 0;
    }
    if (order > 0) {
      index = i;
      break;
    }
  }
  return insert(index, std::move(item));
}

int ListModel::insert(int index, ListItem item) {
  if (index == -1) index = count();
  if (index < 0 || index > count()) return LB_ERR;
  items.insert(items.begin() + index, std::move(item));
  // Keeps the same item selected when one is put at or before its place. With no selection the
  // value is -1, which is below every valid index and stays.
  if (selected >= index) ++selected;
  if (caret > index && caret < count()) ++caret;
  return index;
}

int ListModel::erase(const ListOwner& o, int index) {
  if (!valid(index)) return LB_ERR;
  // Copied because the item is gone from the list by the time its owner is told, and WM_DELETEITEM
  // still needs its data. An owner that queries the list while handling it finds the item already
  // removed.
  const ListItem gone = items[static_cast<size_t>(index)];
  items.erase(items.begin() + index);
  if (selected == index) {
    selected = -1;
  } else if (selected > index) {
    --selected;
  }
  if (caret > index || caret >= count()) caret = std::max(0, caret - 1);
  if (top >= count()) top = std::max(0, count() - 1);
  if (o.owner && (gone.data || o.owner_draw)) {
    DELETEITEMSTRUCT d{};
    d.CtlType = o.type;
    d.CtlID = static_cast<UINT>(o.id);
    d.itemID = static_cast<UINT>(index);
    d.hwndItem = o.control;
    d.itemData = gone.data;
    SendMessageW(o.owner, WM_DELETEITEM, static_cast<WPARAM>(o.id), reinterpret_cast<LPARAM>(&d));
  }
  return count();
}

// Erases through erase, so that owners get WM_DELETEITEM for the items that call for it, and from
// the end, so that no remaining item has to shift.
void ListModel::reset(const ListOwner& o) {
  while (!items.empty()) erase(o, count() - 1);
  selected = -1;
  caret = 0;
  top = 0;
}

// Searches in a circle beginning after start, with start itself last: among 5 items a start of 3
// tries 4, 0, 1, 2, 3. Repeating the search from each hit therefore steps through all matches.
int ListModel::find(const ListOwner& o, int start, LPARAM key, bool exact) const {
  const int n = count();
  if (n == 0) return LB_ERR;
  // -1 makes the first index tried 0, so a start outside the list searches from the top.
  if (start < -1 || start >= n) start = -1;
  std::u16string text = o.has_strings ? message_string(key) : std::u16string();
  for (int k = 1; k <= n; ++k) {
    const int i = (start + k) % n;
    const ListItem& item = items[static_cast<size_t>(i)];
    if (!o.has_strings) {
      if (item.data == static_cast<ULONG_PTR>(key)) return i;
      continue;
    }
    if (exact ? compare_texts(item.text, text) == 0 : starts_with_folded(item.text, text)) return i;
  }
  return LB_ERR;
}

// The last full page bounds the top row: 10 items with 4 visible allow at most 6. A list that fits
// stays at 0.
int ListModel::clamp_top(int wanted, int visible) const {
  const int last = std::max(0, count() - std::max(1, visible));
  return std::clamp(wanted, 0, last);
}

void ListModel::ensure_visible(int index, int visible) {
  if (!valid(index)) return;
  visible = std::max(1, visible);
  if (index < top) top = index;
  // Scrolls by the least needed: with 4 rows visible from 0, index 6 moves the top to 3 and
  // becomes the last row shown.
  if (index >= top + visible) top = index - visible + 1;
  top = clamp_top(top, visible);
}

void paint_rows(HDC hdc, const RECT& area, const ListModel& m, const ListOwner& o, const ListLook& look) {
  const int h = std::max(1, m.item_height);
  if (o.owner_draw && m.count() == 0 && look.focused) {
    // An empty owner-drawn list still shows where the focus is.
    RECT rc{area.left, area.top, area.right, area.top + h};
    send_draw_item(o.owner, o.control, o.type, o.id, static_cast<UINT>(-1), ODA_FOCUS, ODS_FOCUS, hdc, rc, 0);
    return;
  }
  for (int i = m.top; i < m.count(); ++i) {
    const int y = area.top + (i - m.top) * h;
    // A row that starts above the bottom edge is still drawn, even if only part of it fits.
    if (y >= area.bottom) break;
    RECT rc{area.left, y, area.right, y + h};
    const ListItem& item = m.items[static_cast<size_t>(i)];
    const bool selected = i == m.selected;
    const bool focus = look.focused && i == m.caret;
    if (o.owner_draw) {
      UINT state = 0;
      if (selected) state |= ODS_SELECTED;
      if (focus) state |= ODS_FOCUS;
      if (!look.enabled) state |= ODS_DISABLED;
      // The owner paints the whole row, including its selection and focus, from the state flags
      // alone.
      send_draw_item(o.owner, o.control, o.type, o.id, static_cast<UINT>(i), ODA_DRAWENTIRE, state, hdc, rc,
                     item.data);
      continue;
    }
    COLORREF colour = look.enabled ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
    if (selected) {
      fill_colour(hdc, rc, COLOR_HIGHLIGHT);
      colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    RECT text_box{rc.left + 2, rc.top, rc.right, rc.bottom};
    TextStyle style{look.use_tabs ? static_cast<unsigned>(kTabs) : 0u, &look.tab_stops, look.default_tab};
    draw_text(hdc, look.font, text_box, item.text, colour, style);
    // Drawn last so that neither the highlight nor the text covers it.
    if (focus) DrawFocusRect(hdc, &rc);
  }
}

void paint_list_bar(HDC hdc, const RECT& bar, int top, int count, int visible) {
  fill_colour(hdc, bar, COLOR_SCROLLBAR);
  const int w = bar.right - bar.left;
  // The arrow buttons are squares as wide as the bar.
  RECT up{bar.left, bar.top, bar.right, bar.top + w};
  RECT down{bar.left, bar.bottom - w, bar.right, bar.bottom};
  for (const RECT& r : {up, down}) {
    fill_colour(hdc, r, COLOR_BTNFACE);
    raised_edge(hdc, r, false);
  }
  const bool active = count > visible;
  const COLORREF arrow = GetSysColor(active ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  draw_arrow(hdc, up, Arrow::up, arrow);
  draw_arrow(hdc, down, Arrow::down, arrow);
  if (!active) return;
  const int track = bar.bottom - bar.top - 2 * w;
  if (track <= 8) return;
  // The thumb's share of the track is the visible share of the items, but at least 8 pixels. In a
  // bar 16 wide and 200 high the track is 168; 20 of 100 items visible give a thumb of 33.
  const int thumb = std::max(8, track * visible / count);
  const int range = count - visible;
  // Spreads the remaining 135 pixels over the 80 possible top rows. At top 80 the thumb starts at
  // 16 + 135 = 151 and ends at 184, exactly where the lower button begins.
  const int y = bar.top + w + (range > 0 ? (track - thumb) * top / range : 0);
  RECT t{bar.left, y, bar.right, y + thumb};
  fill_colour(hdc, t, COLOR_BTNFACE);
  raised_edge(hdc, t, false);
}

}  // namespace kemaro::platform::ui::controls
