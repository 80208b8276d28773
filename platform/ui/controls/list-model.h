// The items of a list box or of a combo box's list: text and data, sorted
// or not, the selection, the caret and the top row, and the painting of
// the visible rows (plain, with tab stops, or owner-drawn) that the list
// box and the combo box's drop-down list share.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/controls-internal.h"

namespace kemaro::platform::ui::controls {

struct ListItem {
  std::u16string text;
  ULONG_PTR data = 0;
};

// Who the list answers to: the owner that sorts, draws and hears about
// deleted items, the control type and id it gives them.
struct ListOwner {
  HWND owner = nullptr;
  HWND control = nullptr;  // hwndItem of the records
  UINT type = ODT_LISTBOX;
  int id = 0;
  bool owner_draw = false;
  bool has_strings = true;  // false: owner-drawn without LBS_HASSTRINGS, the item is its data
  bool sorted = false;
};

struct ListModel {
  std::vector<ListItem> items;
  int selected = -1;
  int caret = 0;
  int top = 0;
  int item_height = 13;

  int count() const { return static_cast<int>(items.size()); }
  bool valid(int i) const { return i >= 0 && i < count(); }
  // The item a string message (LB_ADDSTRING, CB_INSERTSTRING ...) carries.
  ListItem item_from(const ListOwner& o, LPARAM lparam) const;
  // Insertions answer the new index (LB_ERR for a bad index).
  int add(const ListOwner& o, ListItem item);
  int insert(int index, ListItem item);
  // Answers the count left, or LB_ERR; WM_DELETEITEM to the owner for an
  // item with data (or any owner-drawn one).
  int erase(const ListOwner& o, int index);
  void reset(const ListOwner& o);
  // Searches after `start` (-1: from the beginning), wrapping: a prefix,
  // or the whole text, case-insensitively (the data for a list without
  // strings).
  int find(const ListOwner& o, int start, LPARAM key, bool exact) const;
  // The first row shown so that the last page is full.
  int clamp_top(int top, int visible) const;
  void ensure_visible(int index, int visible);
};

// Case-insensitive order of two texts (lstrcmpi's order for the texts the
// system shows: ASCII and Latin-1 letters folded).
int compare_texts(std::u16string_view a, std::u16string_view b);
bool starts_with_folded(std::u16string_view text, std::u16string_view prefix);

struct ListLook {
  HFONT font = nullptr;
  bool focused = false;
  bool enabled = true;
  bool use_tabs = false;
  std::vector<int> tab_stops;  // pixels
  int default_tab = 0;
};

// Paints the visible rows of `m` into `area` of `hdc`, which the caller
// has filled with the background.
void paint_rows(HDC hdc, const RECT& area, const ListModel& m, const ListOwner& o, const ListLook& look);

// A vertical scroll bar drawn inside a list's client area.
constexpr int kListBarWidth = 16;
void paint_list_bar(HDC hdc, const RECT& bar, int top, int count, int visible);

}  // namespace kemaro::platform::ui::controls
