// The "SysTreeView32" class: items in a hierarchy, shown as the rows of
// the expanded part. An item's handle is a number never given out again,
// valid until the item is deleted; a deleted or forged handle reaches
// nothing. Expanding or collapsing by message (TVM_EXPAND) notifies
// nothing, as on Windows; a person doing it (the button, a double click,
// the keys) is asked about with TVN_ITEMEXPANDING and told with
// TVN_ITEMEXPANDED. A change of selection is TVN_SELCHANGING (non-zero
// refuses) then TVN_SELCHANGED, with how it came about (mouse, keyboard or
// unknown for TVM_SELECTITEM).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "ui/commctl/commctl-internal.h"

namespace kemaro::platform::ui::commctl {

namespace {

// The keypad's plus and minus keys.
constexpr WPARAM kKeypadAdd = 0x6B, kKeypadSubtract = 0x6D;

// One item. The pointers to parent and children do not own: TreeState::nodes does, and delete_node
// keeps both in step. parent is null for the root alone, so a null parent->parent marks an item of
// the top level.
struct Node {
  uintptr_t id = 0;
  Node* parent = nullptr;
  std::vector<Node*> children;
  std::u16string text;
  // The text is not stored but asked of the parent window each time text_of needs it.
  bool text_callback = false;
  int image = 0, selected_image = 0;
  int children_flag = 0;  // cChildren as given: 1 shows a button even without children
  bool children_given = false;
  // The TVIS_ bits, with the one-based number of the state image in bits 12 to 15.
  UINT state = 0;
  LPARAM param = 0;
};

struct TreeState {
  // The invisible parent of the top-level items. It is not in nodes, so no handle leads to it and
  // TVM_GETCOUNT leaves it out.
  Node root;
  // Owns the items, by the number that serves as their handle.
  std::map<uintptr_t, std::unique_ptr<Node>> nodes;
  uintptr_t next_id = 0x20000;
  // These two point into nodes. delete_node clears them when their item goes, so they do not
  // outlive it.
  Node* selected = nullptr;
  Node* drop = nullptr;
  int top = 0;  // index of the first row shown among the visible items
  HFONT font = nullptr;
  HIMAGELIST normal = nullptr, state_images = nullptr;
  int indent = 19;
  int item_height = 0;  // 0: from the font
  COLORREF bk = CLR_NONE, text = CLR_NONE;
  bool focused = false;
  bool pressed = false;
};

HTREEITEM handle_of(const Node* n) { return n ? reinterpret_cast<HTREEITEM>(n->id) : nullptr; }

// The handle is looked up as a number and not followed as a pointer, which is why a stale one
// gives null here. NULL and TVI_ROOT give null too; parent_of is for messages where those mean the
// root.
Node* node_of(TreeState& s, HTREEITEM h) {
  auto it = s.nodes.find(reinterpret_cast<uintptr_t>(h));
  return it == s.nodes.end() ? nullptr : it->second.get();
}

// The parent a message names: TVI_ROOT or NULL is the root.
Node* parent_of(TreeState& s, HTREEITEM h) {
  if (!h || h == TVI_ROOT) return &s.root;
  return node_of(s, h);
}

// A height set by TVM_SETITEMHEIGHT wins. Otherwise the row fits the text with 3 pixels to spare,
// or the icon with 1: text 13 high gives 16, and icons 16 high raise that to 17.
int row_h(const TreeState& s) {
  if (s.item_height > 0) return s.item_height;
  int h = controls::text_height(s.font) + 3;
  int cx = 0, cy = 0;
  if (s.normal && ImageList_GetIconSize(s.normal, &cx, &cy)) h = std::max(h, cy + 1);
  return h;
}

// The owner may announce children it has not inserted yet through cChildren, often to fill them in
// at TVN_ITEMEXPANDING. Real children count even when the flag given is 0.
bool has_children(const Node* n) { return !n->children.empty() || (n->children_given && n->children_flag != 0); }
bool expanded(const Node* n) { return n->state & TVIS_EXPANDED; }

// Walks depth first, a parent before its children, and goes down only into expanded items. The
// order of out is therefore the order of the rows on screen.
void collect(Node* n, std::vector<Node*>& out) {
  for (Node* c : n->children) {
    out.push_back(c);
    if (expanded(c)) collect(c, out);
  }
}

// The list is built anew at each call and holds the rows above and below the window too. Its
// pointers and indexes hold until the tree next changes, so take a new list after inserting,
// deleting or expanding.
std::vector<Node*> visible(TreeState& s) {
  std::vector<Node*> out;
  collect(&s.root, out);
  return out;
}

// Counts the ancestors below the root: 0 for a top-level item, 1 for its child.
int depth_of(const Node* n) {
  int d = 0;
  for (const Node* p = n->parent; p && p->parent; p = p->parent) ++d;
  return d;
}

// Whole rows only: a client 100 high with rows of 17 gives 5. The result may be 0, so callers that
// need at least one row raise it to 1.
int page_of(HWND hwnd, const TreeState& s) {
  RECT client;
  GetClientRect(hwnd, &client);
  return std::max(0, static_cast<int>(client.bottom) / row_h(s));
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Limits top so that the last page stays full: 30 rows with 5 to a page allow a top of 25 at most.
// The scroll bar is set even when top stays the same, because the number of rows or their height
// may have changed. Calling this with s.top is how the other code brings both up to date.
void scroll_to(HWND hwnd, TreeState& s, int top) {
  const int n = static_cast<int>(visible(s).size());
  top = std::clamp(top, 0, std::max(0, n - std::max(1, page_of(hwnd, s))));
  if (top != s.top) {
    s.top = top;
    redraw(hwnd);
  }
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // With nMax at the last row and nPage at the page, the system lets the thumb go to nMax - nPage
  // + 1, which is the same limit as the clamp above: 29 - 5 + 1 = 25.
  si.nMax = std::max(0, n - 1);
  si.nPage = static_cast<UINT>(std::max(1, page_of(hwnd, s)));
  si.nPos = s.top;
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Gives -1 for an item inside a collapsed one, and for null.
int index_of(TreeState& s, const Node* n) {
  const auto v = visible(s);
  const auto it = std::find(v.begin(), v.end(), n);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// The left edge of an item's own part (state image, icon, text).
int item_left(HWND hwnd, const TreeState& s, const Node* n) {
  // With lines at the root the top level moves in by one indent to make room for its button. An
  // item at depth 2 with an indent of 19 then starts at 3 * 19 + 2 = 59.
  const bool at_root = style_of(hwnd) & (TVS_LINESATROOT);
  return (depth_of(n) + (at_root ? 1 : 0)) * s.indent + 2;
}

// Gives 0 without a list, so the item's part for that image has no width and the next part takes
// its place.
int image_w(HIMAGELIST l) {
  int cx = 0, cy = 0;
  return l && ImageList_GetIconSize(l, &cx, &cy) ? cx : 0;
}

// For a callback item this sends TVN_GETDISPINFO to the parent, so painting, hit testing and
// measuring all run the owner's code.
std::u16string text_of(HWND hwnd, TreeState& s, Node* n) {
  if (!n->text_callback) return n->text;
  char16_t buffer[260] = {};
  NMTVDISPINFOW di{};
  di.item.mask = TVIF_TEXT;
  di.item.hItem = handle_of(n);
  di.item.pszText = reinterpret_cast<LPWSTR>(buffer);
  di.item.cchTextMax = 260;
  di.item.lParam = n->param;
  send_notify(hwnd, &di.hdr, TVN_GETDISPINFOW);
  // The owner may fill the buffer or point pszText at its own string. The text is therefore read
  // through the pointer that came back, up to 259 characters.
  if (!di.item.pszText) return {};
  const auto* p = reinterpret_cast<const char16_t*>(di.item.pszText);
  size_t len = 0;
  while (len < 259 && p[len]) ++len;
  return std::u16string(p, len);
}

// The rectangles of one row in client coordinates. paint and hit_test both take them from
// parts_of, so what is drawn and what is clicked agree.
struct Parts {
  RECT row{}, button{}, state{}, icon{}, label{};
};

// index is the item's place among the visible rows; with top at 3 and rows of 17, index 5 starts
// at y = 34. The parts then follow from left to right, with the button in the indent just before
// the item.
Parts parts_of(HWND hwnd, TreeState& s, Node* n, int index) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int h = row_h(s);
  Parts p;
  p.row = RECT{0, (index - s.top) * h, client.right, (index - s.top + 1) * h};
  int x = item_left(hwnd, s, n);
  p.button = RECT{x - s.indent, p.row.top, x, p.row.bottom};
  const int sw = image_w(s.state_images);
  p.state = RECT{x, p.row.top, x + sw, p.row.bottom};
  x += sw;
  const int iw = image_w(s.normal);
  p.icon = RECT{x, p.row.top, x + iw, p.row.bottom};
  x += iw;
  // The 4 spare pixels leave room around the text, which paint starts 2 pixels in.
  p.label = RECT{x, p.row.top, x + controls::text_width(s.font, text_of(hwnd, s, n)) + 4, p.row.bottom};
  return p;
}

// Describes an item for a notification. With null the handle is null and the other fields stay as
// the caller set them, which is how a change from or to no selection is told.
void fill_item(const Node* n, TVITEMW& out) {
  out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  out.hItem = handle_of(n);
  if (!n) return;
  out.state = n->state;
  out.stateMask = 0xFFFF;
  out.lParam = n->param;
  out.iImage = n->image;
  out.iSelectedImage = n->selected_image;
}

// Selects `n` (or nothing): asks, changes, tells. False when refused.
bool select(HWND hwnd, TreeState& s, Node* n, UINT action) {
  // Choosing the selected item again succeeds without asking or telling the parent.
  if (n == s.selected) return true;
  NMTREEVIEWW nm{};
  nm.action = action;
  fill_item(s.selected, nm.itemOld);
  fill_item(n, nm.itemNew);
  if (send_notify(hwnd, &nm.hdr, TVN_SELCHANGINGW)) return false;
  // The owner's handler may have destroyed the window, and then there is nothing left to select
  // in.
  if (!IsWindow(hwnd)) return false;
  // Read again after the question: if the handler deleted the old item, delete_node has set
  // s.selected to null.
  if (s.selected) s.selected->state &= ~TVIS_SELECTED;
  s.selected = n;
  if (n) n->state |= TVIS_SELECTED;
  redraw(hwnd);
  NMTREEVIEWW done{};
  done.action = action;
  // The old item may have gone during TVN_SELCHANGING, so it is looked up again by its handle. If
  // it is no longer there, the parent still gets the handle but none of its other fields.
  fill_item(nm.itemOld.hItem ? node_of(s, nm.itemOld.hItem) : nullptr, done.itemOld);
  done.itemOld.hItem = nm.itemOld.hItem;
  fill_item(n, done.itemNew);
  send_notify(hwnd, &done.hdr, TVN_SELCHANGEDW);
  return true;
}

// Looks strictly above n: an item is not inside itself, and null is inside nothing.
bool is_inside(const Node* n, const Node* ancestor) {
  for (const Node* p = n ? n->parent : nullptr; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

// Expands or collapses; `tell` when a person asked for it.
bool expand(HWND hwnd, TreeState& s, Node* n, UINT code, bool tell) {
  if (!n || n == &s.root) return false;
  // The low two bits hold the action, and TVE_COLLAPSERESET is a separate flag beside them. A
  // toggle is turned into one of the two real actions here, so the notifications name what will
  // happen.
  UINT what = code & 3;
  if (what == TVE_TOGGLE) what = expanded(n) ? TVE_COLLAPSE : TVE_EXPAND;
  if (what != TVE_EXPAND && what != TVE_COLLAPSE) return false;
  // Already as asked: nothing changes and nobody is told. The answer is true for an expanded item
  // and false for a collapsed one. A collapse with the reset flag goes on, since it still has
  // TVIS_EXPANDEDONCE to clear.
  if ((what == TVE_EXPAND) == expanded(n) && !(code & TVE_COLLAPSERESET)) return what == TVE_EXPAND;
  if (tell) {
    // A person cannot open an item that has nothing to show. TVM_EXPAND comes with tell false and
    // skips this test.
    if (!has_children(n)) return false;
    NMTREEVIEWW nm{};
    nm.action = what;
    fill_item(n, nm.itemNew);
    if (send_notify(hwnd, &nm.hdr, TVN_ITEMEXPANDINGW)) return false;
    if (!IsWindow(hwnd) || !node_of(s, handle_of(n))) return false;
  }
  if (what == TVE_EXPAND) {
    // TVIS_EXPANDEDONCE outlives a plain collapse; it is cleared by one with TVE_COLLAPSERESET.
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    n->state &= ~TVIS_EXPANDED;
    if (code & TVE_COLLAPSERESET) n->state &= ~TVIS_EXPANDEDONCE;
    // The selection cannot stay hidden: it moves up to the collapsed item.
    if (is_inside(s.selected, n)) select(hwnd, s, n, TVC_UNKNOWN);
  }
  // Rows have come or gone, so the first row and the scroll bar must be fitted to the new count.
  scroll_to(hwnd, s, s.top);
  redraw(hwnd);
  if (tell) {
    NMTREEVIEWW nm{};
    nm.action = what;
    fill_item(n, nm.itemNew);
    send_notify(hwnd, &nm.hdr, TVN_ITEMEXPANDEDW);
  }
  return true;
}

void ensure_visible(HWND hwnd, TreeState& s, Node* n) {
  // Opens the ancestors directly, without notifications. This has to come before index_of, which
  // finds no row for an item in a collapsed branch.
  for (Node* p = n->parent; p && p != &s.root; p = p->parent) p->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  const int i = index_of(s, n);
  const int page = std::max(1, page_of(hwnd, s));
  // Scrolls by the least that shows the row: upwards it becomes the first one, downwards the last.
  // With 5 rows to a page and top at 0, row 7 makes top 7 - 5 + 1 = 3, showing rows 3 to 7.
  if (i < s.top) scroll_to(hwnd, s, i);
  else if (i >= s.top + page) scroll_to(hwnd, s, i - page + 1);
  redraw(hwnd);
}

// Deletes from the leaves up, so an item has no children left by the time its own turn comes. n
// must not be the root, which has no parent to be unlinked from. Callers refresh the scroll bar
// and the window themselves, once for the whole deletion.
void delete_node(HWND hwnd, TreeState& s, Node* n) {
  while (!n->children.empty()) delete_node(hwnd, s, n->children.back());
  NMTREEVIEWW nm{};
  nm.action = TVC_UNKNOWN;
  nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
  nm.itemOld.hItem = handle_of(n);
  nm.itemOld.lParam = n->param;
  // Sent while the item is still in the tree, with its lParam, so the owner can free what it hung
  // there.
  send_notify(hwnd, &nm.hdr, TVN_DELETEITEMW);
  // The selection is dropped without TVN_SELCHANGING or TVN_SELCHANGED; no other item takes it
  // over.
  if (s.selected == n) s.selected = nullptr;
  if (s.drop == n) s.drop = nullptr;
  auto& siblings = n->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
  // This frees the item, so n must not be used after it. The links to it have to be gone first.
  s.nodes.erase(n->id);
}

// Copies into the item just the fields named in mask, for the wide and the ANSI structure alike;
// unicode says which kind of string pszText points to. It neither redraws nor scrolls, which
// insert and TVM_SETITEM do afterwards.
template <class TVITEM>
void put(Node& n, const TVITEM& in, bool unicode) {
  if (in.mask & TVIF_TEXT) {
    // A text pointer of -1 is LPSTR_TEXTCALLBACK, a marker and not an address, so it must be
    // recognised before the string is read. The stored text of such an item is left empty.
    n.text_callback = in.pszText == reinterpret_cast<decltype(in.pszText)>(-1);
    n.text.clear();
    if (in.pszText && !n.text_callback) {
      n.text = unicode ? std::u16string(reinterpret_cast<const char16_t*>(in.pszText))
                       : multibyte_to_wide(reinterpret_cast<const char*>(in.pszText), CP_ACP);
    }
  }
  if (in.mask & TVIF_IMAGE) n.image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) n.selected_image = in.iSelectedImage;
  if (in.mask & TVIF_PARAM) n.param = in.lParam;
  if (in.mask & TVIF_CHILDREN) {
    n.children_given = true;
    n.children_flag = in.cChildren;
  }
  if (in.mask & TVIF_STATE) {
    // Selection belongs to the control; the rest is the caller's.
    const UINT mask = in.stateMask & ~TVIS_SELECTED;
    // Bits outside the mask keep their value. An expanded item (0x0020) given state 0x2000 with
    // mask 0xF000 becomes 0x2020: the state image changes and the item stays open.
    n.state = (n.state & ~mask) | (in.state & mask);
  }
}

// The reverse of put: hItem names the item and mask says which fields to fill in. It returns false
// for an unknown handle and then leaves the structure alone.
template <class TVITEM>
bool get(HWND hwnd, TreeState& s, TVITEM& out, bool unicode) {
  Node* n = node_of(s, out.hItem);
  if (!n) return false;
  // The text goes into the caller's buffer, cut to fit and always ended with a zero. With
  // cchTextMax at 4, "Folder" comes back as "Fol".
  if ((out.mask & TVIF_TEXT) && out.pszText && out.cchTextMax > 0) {
    const std::u16string t = text_of(hwnd, s, n);
    if (unicode) {
      auto* dst = reinterpret_cast<char16_t*>(out.pszText);
      const size_t len = std::min(t.size(), static_cast<size_t>(out.cchTextMax) - 1);
      std::copy_n(t.data(), len, dst);
      dst[len] = 0;
    } else {
      const std::string a = wide_to_multibyte(t, CP_ACP);
      const size_t len = std::min(a.size(), static_cast<size_t>(out.cchTextMax) - 1);
      std::copy_n(a.data(), len, reinterpret_cast<char*>(out.pszText));
      reinterpret_cast<char*>(out.pszText)[len] = 0;
    }
  }
  if (out.mask & TVIF_IMAGE) out.iImage = n->image;
  if (out.mask & TVIF_SELECTEDIMAGE) out.iSelectedImage = n->selected_image;
  if (out.mask & TVIF_PARAM) out.lParam = n->param;
  // Just the bits asked for in stateMask are given back; with a mask of 0 the state reads as 0.
  if (out.mask & TVIF_STATE) out.state = n->state & out.stateMask;
  // A count given by the owner is returned as given; otherwise it is 1 or 0 from the real
  // children.
  if (out.mask & TVIF_CHILDREN) out.cChildren = n->children_given ? n->children_flag : (n->children.empty() ? 0 : 1);
  return true;
}

// Returns the new item's handle, or 0 when the parent named is not in the tree. The parent's
// children then list the item and nodes owns it; both are needed before the rows are counted
// again.
template <class TVINSERT>
LRESULT insert(HWND hwnd, TreeState& s, const TVINSERT& in, bool unicode) {
  Node* parent = parent_of(s, in.hParent);
  if (!parent) return 0;
  auto node = std::make_unique<Node>();
  node->id = s.next_id;
  // The counter only moves on and the number of a deleted item is not used again, which keeps old
  // handles from reaching new items.
  s.next_id += 16;
  node->parent = parent;
  put(*node, in.item, unicode);
  Node* n = node.get();
  auto& kids = parent->children;
  const HTREEITEM after = in.hInsertAfter;
  if (after == TVI_FIRST) {
    kids.insert(kids.begin(), n);
  } else if (after == TVI_SORT) {
    // Goes before the first sibling with a greater text, and so after equal ones. This keeps an
    // order that is already there but does not sort the siblings. Texts compare by code unit, so
    // "Zoo" comes before "apple".
    auto it = std::find_if(kids.begin(), kids.end(), [&](Node* k) { return n->text < k->text; });
    kids.insert(it, n);
  } else if (!after || after == TVI_LAST || after == TVI_ROOT) {
    kids.push_back(n);
  } else {
    // A handle that is no longer valid gives null, which matches no child, and the item goes to
    // the end.
    Node* sibling = node_of(s, after);
    auto it = std::find(kids.begin(), kids.end(), sibling);
    if (it == kids.end()) kids.push_back(n);  // not a child of that parent: at the end
    else kids.insert(it + 1, n);
  }
  // Moving the unique_ptr does not move the item, so n and the pointer in kids stay good.
  s.nodes[n->id] = std::move(node);
  scroll_to(hwnd, s, s.top);
  redraw(hwnd);
  return reinterpret_cast<LRESULT>(handle_of(n));
}

struct Hit {
  Node* node = nullptr;
  UINT flags = TVHT_NOWHERE;
};

// Points outside the client get a direction flag and no item, and points below the last row get
// TVHT_NOWHERE. Otherwise the row is found by division: y = 40 with rows of 17 and top at 3 is row
// 3 + 2 = 5.
Hit hit_test(HWND hwnd, TreeState& s, POINT pt) {
  Hit h;
  RECT client;
  GetClientRect(hwnd, &client);
  if (pt.y < 0) return Hit{nullptr, TVHT_ABOVE};
  if (pt.y >= client.bottom) return Hit{nullptr, TVHT_BELOW};
  if (pt.x < 0) return Hit{nullptr, TVHT_TOLEFT};
  if (pt.x >= client.right) return Hit{nullptr, TVHT_TORIGHT};
  const auto v = visible(s);
  const int i = s.top + pt.y / row_h(s);
  if (i < 0 || i >= static_cast<int>(v.size())) return h;
  Node* n = v[static_cast<size_t>(i)];
  const Parts p = parts_of(hwnd, s, n, i);
  h.node = n;
  // The parts are tried from left to right, so each test needs only the right edge. A missing
  // image list gives a part of no width, which no point can hit.
  if (pt.x < p.button.left) h.flags = TVHT_ONITEMINDENT;
  else if (pt.x < p.button.right) h.flags = has_children(n) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  else if (pt.x < p.state.right) h.flags = TVHT_ONITEMSTATEICON;
  else if (pt.x < p.icon.right) h.flags = TVHT_ONITEMICON;
  else if (pt.x < p.label.right) h.flags = TVHT_ONITEMLABEL;
  else h.flags = TVHT_ONITEMRIGHT;
  return h;
}

bool shows_button(HWND hwnd, const Node* n) {
  const DWORD style = style_of(hwnd);
  if (!(style & TVS_HASBUTTONS) || !has_children(n)) return false;
  // An item of the top level has room for a button only with TVS_LINESATROOT, which gives it the
  // extra indent.
  return n->parent->parent || (style & TVS_LINESATROOT);
}

void paint(HWND hwnd, TreeState& s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH bk = CreateSolidBrush(s.bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : s.bk);
  controls::fill(hdc, client, bk);
  DeleteObject(bk);
  const auto v = visible(s);
  const int h = row_h(s);
  const DWORD style = style_of(hwnd);
  const COLORREF ink = IsWindowEnabled(hwnd) ? (s.text == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : s.text)
                                             : GetSysColor(COLOR_GRAYTEXT);
  // Starts at the first shown row and ends at the first one wholly below the client, so a row cut
  // by the lower edge is still painted.
  for (int i = s.top; i < static_cast<int>(v.size()); ++i) {
    Node* n = v[static_cast<size_t>(i)];
    const Parts p = parts_of(hwnd, s, n, i);
    if (p.row.top >= client.bottom) break;
    const int mid_y = (p.row.top + p.row.bottom) / 2;
    const int mid_x = (p.button.left + p.button.right) / 2;
    if (style & TVS_HASLINES) {
      // A line from the button's centre to the item, and down the siblings.
      const COLORREF line = GetSysColor(COLOR_GRAYTEXT);
      HBRUSH b = CreateSolidBrush(line);
      if (n->parent->parent || (style & TVS_LINESATROOT)) {
        RECT across{mid_x, mid_y, p.button.right, mid_y + 1};
        FillRect(hdc, &across, b);
        const auto& sib = n->parent->children;
        const bool last = !sib.empty() && sib.back() == n;
        const bool first_root = !n->parent->parent && !sib.empty() && sib.front() == n;
        // The line down stops at the middle of the last sibling. For the first top-level item it
        // starts at the middle, as nothing is above it to join. In other rows it fills the full
        // height and meets the next row's line.
        RECT down{mid_x, first_root ? mid_y : p.row.top, mid_x + 1, last ? mid_y + 1 : p.row.bottom};
        FillRect(hdc, &down, b);
      }
      // The lines of the ancestors' later siblings pass by on the left.
      int x = mid_x - s.indent;
      // Climbs one ancestor and moves one indent left at a time. An ancestor that is the last of
      // its siblings has no line to carry on, so its column stays empty.
      for (const Node* a = n->parent; a && a->parent && (a->parent->parent || (style & TVS_LINESATROOT));
           a = a->parent, x -= s.indent) {
        const auto& sib = a->parent->children;
        if (!sib.empty() && sib.back() != a) {
          RECT down{x, p.row.top, x + 1, p.row.bottom};
          FillRect(hdc, &down, b);
        }
      }
      DeleteObject(b);
    }
    // Drawn after the lines, so that the box covers the part of them that runs through it.
    if (shows_button(hwnd, n)) {
      RECT box{mid_x - 4, mid_y - 4, mid_x + 5, mid_y + 5};
      controls::fill_colour(hdc, box, COLOR_WINDOW);
      controls::frame_rect(hdc, box, GetSysColor(COLOR_GRAYTEXT));
      const COLORREF sign = GetSysColor(COLOR_WINDOWTEXT);
      HBRUSH b = CreateSolidBrush(sign);
      // The box is 9 pixels wide and the signs 5, centred on the same pixel; the right and bottom
      // edges of a RECT are not painted. A collapsed item gets the upright stroke as well, which
      // turns the minus into a plus.
      RECT minus{mid_x - 2, mid_y, mid_x + 3, mid_y + 1};
      FillRect(hdc, &minus, b);
      if (!expanded(n)) {
        RECT plus{mid_x, mid_y - 2, mid_x + 1, mid_y + 3};
        FillRect(hdc, &plus, b);
      }
      DeleteObject(b);
    }
    // The number starts at 1 and 0 means no image, while the list is counted from 0: state 0x2000
    // is number 2 and draws image 1.
    const UINT state_image = (n->state & TVIS_STATEIMAGEMASK) >> 12;
    if (s.state_images && state_image > 0) {
      int cx = 0, cy = 0;
      ImageList_GetIconSize(s.state_images, &cx, &cy);
      ImageList_Draw(s.state_images, static_cast<int>(state_image) - 1, hdc, p.state.left,
                     p.row.top + (h - cy) / 2, ILD_TRANSPARENT);
    }
    if (s.normal) {
      int cx = 0, cy = 0;
      ImageList_GetIconSize(s.normal, &cx, &cy);
      ImageList_Draw(s.normal, n == s.selected ? n->selected_image : n->image, hdc, p.icon.left,
                     p.row.top + (h - cy) / 2, ILD_TRANSPARENT);
    }
    // Without the focus the selection is shown only with TVS_SHOWSELALWAYS, and then in the grey
    // of COLOR_BTNFACE. A drop target is highlighted whether or not the tree has the focus.
    const bool sel = n == s.selected && (s.focused || (style & TVS_SHOWSELALWAYS));
    const bool hot = n == s.drop;
    if (sel || hot) controls::fill_colour(hdc, p.label, s.focused || hot ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    RECT text{p.label.left + 2, p.label.top, p.label.right, p.label.bottom};
    controls::draw_text(hdc, s.font, text, text_of(hwnd, s, n),
                        (sel && s.focused) || hot ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink,
                        controls::TextStyle{controls::kLeft | controls::kVCentre});
    if (n == s.selected && s.focused) {
      RECT f = p.label;
      DrawFocusRect(hdc, &f);
    }
  }
}

// The row `step` places away. Gives null past either end, and for an item that is itself hidden in
// a collapsed branch.
Node* next_visible(TreeState& s, Node* n, int step) {
  const auto v = visible(s);
  auto it = std::find(v.begin(), v.end(), n);
  if (it == v.end()) return nullptr;
  const long i = (it - v.begin()) + step;
  if (i < 0 || i >= static_cast<long>(v.size())) return nullptr;
  return v[static_cast<size_t>(i)];
}

// Moves among the children of one parent, whether or not they are shown. n must have a parent;
// callers get it from node_of, which does not return the root.
Node* sibling(Node* n, int step) {
  auto& kids = n->parent->children;
  auto it = std::find(kids.begin(), kids.end(), n);
  const long i = (it - kids.begin()) + step;
  if (i < 0 || i >= static_cast<long>(kids.size())) return nullptr;
  return kids[static_cast<size_t>(i)];
}

LRESULT get_next(HWND hwnd, TreeState& s, UINT flag, HTREEITEM h) {
  Node* n = node_of(s, h);
  const auto v = visible(s);
  switch (flag) {
    case TVGN_ROOT:
      return reinterpret_cast<LRESULT>(s.root.children.empty() ? nullptr : handle_of(s.root.children.front()));
    case TVGN_CHILD: {
      // Here NULL and TVI_ROOT ask for the first top-level item, whereas an unknown handle gives
      // 0.
      Node* p = (!h || h == TVI_ROOT) ? &s.root : n;
      if (!p || p->children.empty()) return 0;
      return reinterpret_cast<LRESULT>(handle_of(p->children.front()));
    }
    case TVGN_NEXT:
      return n ? reinterpret_cast<LRESULT>(handle_of(sibling(n, 1))) : 0;
    case TVGN_PREVIOUS:
      return n ? reinterpret_cast<LRESULT>(handle_of(sibling(n, -1))) : 0;
    case TVGN_PARENT:
      // A top-level item has no parent to name: the root stays hidden and the answer is 0.
      return n && n->parent != &s.root ? reinterpret_cast<LRESULT>(handle_of(n->parent)) : 0;
    case TVGN_FIRSTVISIBLE:
      return s.top < static_cast<int>(v.size()) ? reinterpret_cast<LRESULT>(handle_of(v[static_cast<size_t>(s.top)]))
                                                 : 0;
    case TVGN_NEXTVISIBLE:
      return n ? reinterpret_cast<LRESULT>(handle_of(next_visible(s, n, 1))) : 0;
    case TVGN_PREVIOUSVISIBLE:
      return n ? reinterpret_cast<LRESULT>(handle_of(next_visible(s, n, -1))) : 0;
    case TVGN_LASTVISIBLE:
      return v.empty() ? 0 : reinterpret_cast<LRESULT>(handle_of(v.back()));
    case TVGN_CARET:
      return reinterpret_cast<LRESULT>(handle_of(s.selected));
    case TVGN_DROPHILITE:
      return reinterpret_cast<LRESULT>(handle_of(s.drop));
    default:
      (void)hwnd;
      return 0;
  }
}

}  // namespace

LRESULT CALLBACK treeview_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) put_state(hwnd, std::make_shared<TreeState>());
  auto sp = state_of<TreeState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  TreeState& s = *sp;
  // Tells the W form of the item messages from the A form, which carry the same structures with
  // different strings. The cases below choose the cast by it.
  const bool unicode = msg == TVM_INSERTITEMW || msg == TVM_GETITEMW || msg == TVM_SETITEMW;
  if (auto done = controls::painting_message(hwnd, msg, wparam, [&](HDC hdc) { paint(hwnd, s, hdc); }, &s.focused)) {
    if (msg != WM_ENABLE) {
      NMHDR nm{};
      send_notify(hwnd, &nm, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
    }
    return *done;
  }
  switch (msg) {
    // The items go while the window and its state still exist, so the owner gets TVN_DELETEITEM
    // for each and can free its data. WM_NCDESTROY then drops the state.
    case WM_DESTROY:
      while (!s.root.children.empty()) delete_node(hwnd, s, s.root.children.back());
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wparam);
      // The row height may follow the font, so the number of rows to a page has to be worked out
      // again.
      scroll_to(hwnd, s, s.top);
      if (lparam) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE:
      scroll_to(hwnd, s, s.top);
      redraw(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(hwnd)) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      s.pressed = true;
      // The capture brings the release here even outside the window, where NM_CLICK is sent.
      // Selecting and toggling happen already at the press.
      SetCapture(hwnd);
      const Hit h = hit_test(hwnd, s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      if (!h.node) return 0;
      if (h.flags & TVHT_ONITEMBUTTON) {
        expand(hwnd, s, h.node, TVE_TOGGLE, true);
        return 0;
      }
      // TVHT_ONITEM covers the state image, the icon and the label. A press in the indent or to
      // the right of the label does not select.
      if (h.flags & (TVHT_ONITEM)) select(hwnd, s, h.node, TVC_BYMOUSE);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!s.pressed) return 0;
      // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns.
      s.pressed = false;
      ReleaseCapture();
      NMHDR nm{};
      send_notify(hwnd, &nm, NM_CLICK);
      return 0;
    }
    case WM_CAPTURECHANGED:
      s.pressed = false;
      return 0;
    case WM_LBUTTONDBLCLK: {
      // A double click toggles on the item as well as on its button.
      const Hit h = hit_test(hwnd, s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      NMHDR nm{};
      // A non-zero answer from the parent keeps the item from being toggled.
      if (send_notify(hwnd, &nm, NM_DBLCLK) || !IsWindow(hwnd)) return 0;
      if (h.node && (h.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON))) expand(hwnd, s, h.node, TVE_TOGGLE, true);
      return 0;
    }
    case WM_RBUTTONUP: {
      NMHDR nm{};
      // A non-zero answer stops here; otherwise the default procedure goes on to make
      // WM_CONTEXTMENU of the click.
      if (send_notify(hwnd, &nm, NM_RCLICK) || !IsWindow(hwnd)) return 0;
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    case WM_MOUSEWHEEL:
    case WM_VSCROLL:
      if (auto top = scrolled_top(msg, wparam, s.top, page_of(hwnd, s), static_cast<int>(visible(s).size())))
        scroll_to(hwnd, s, *top);
      return 0;
    case WM_KEYDOWN: {
      NMTVKEYDOWN kd{};
      kd.wVKey = static_cast<WORD>(wparam);
      // The owner hears of the key before it acts. Its handler may change the tree or destroy the
      // window, which is why the rows are listed only after it.
      send_notify(hwnd, &kd.hdr, TVN_KEYDOWN);
      if (!IsWindow(hwnd)) return 0;
      const auto v = visible(s);
      if (v.empty()) return 0;
      Node* cur = s.selected;
      Node* to = nullptr;
      const int page = std::max(1, page_of(hwnd, s));
      switch (wparam) {
        // With nothing selected, up and down both choose the first row. At either end next_visible
        // gives null and the selection stays.
        case VK_UP: to = cur ? next_visible(s, cur, -1) : v.front(); break;
        case VK_DOWN: to = cur ? next_visible(s, cur, 1) : v.front(); break;
        case VK_HOME: to = v.front(); break;
        case VK_END: to = v.back(); break;
        case VK_PRIOR: {
          const int i = cur ? index_of(s, cur) : 0;
          // A page moves by one row less than fits, so one row stays in common. With 5 to a page,
          // row 7 goes up to 3; in a tree of 10 rows it goes down to 9, the last.
          to = v[static_cast<size_t>(std::max(0, i - (page - 1)))];
          break;
        }
        case VK_NEXT: {
          const int i = cur ? index_of(s, cur) : 0;
          to = v[static_cast<size_t>(std::min(static_cast<int>(v.size()) - 1, i + (page - 1)))];
          break;
        }
        case VK_RIGHT:
          // Right opens a closed item first, and a second press goes to its first child. Left
          // mirrors this: it closes an open item, and on a closed one goes to the parent.
          if (cur && has_children(cur)) {
            if (!expanded(cur)) expand(hwnd, s, cur, TVE_EXPAND, true);
            else if (!cur->children.empty()) to = cur->children.front();
          }
          break;
        case VK_LEFT:
          if (cur) {
            if (expanded(cur)) expand(hwnd, s, cur, TVE_COLLAPSE, true);
            else if (cur->parent != &s.root) to = cur->parent;
          }
          break;
        case kKeypadAdd:
          if (cur) expand(hwnd, s, cur, TVE_EXPAND, true);
          break;
        case kKeypadSubtract:
          if (cur) expand(hwnd, s, cur, TVE_COLLAPSE, true);
          break;
        case VK_RETURN: {
          NMHDR nm{};
          send_notify(hwnd, &nm, NM_RETURN);
          return 0;
        }
        default:
          return DefWindowProcW(hwnd, msg, wparam, lparam);
      }
      // The new item is scrolled into view only when the parent accepted the selection.
      if (to && IsWindow(hwnd) && select(hwnd, s, to, TVC_BYKEYBOARD)) ensure_visible(hwnd, s, to);
      return 0;
    }
    case WM_CHAR:
      // Characters are taken and dropped; the keys do their work in WM_KEYDOWN.
      return 0;
    // ---- messages ----
    case TVM_INSERTITEMW:
    case TVM_INSERTITEMA:
      if (!lparam) return 0;
      return unicode ? insert(hwnd, s, *reinterpret_cast<const TVINSERTSTRUCTW*>(lparam), true)
                     : insert(hwnd, s, *reinterpret_cast<const TVINSERTSTRUCTA*>(lparam), false);
    case TVM_DELETEITEM: {
      const auto h = reinterpret_cast<HTREEITEM>(lparam);
      // NULL and TVI_ROOT both mean the whole tree. The root itself stays, ready for new items.
      if (!h || h == TVI_ROOT) {
        while (!s.root.children.empty()) delete_node(hwnd, s, s.root.children.back());
        s.top = 0;
      } else {
        Node* n = node_of(s, h);
        if (!n) return FALSE;
        delete_node(hwnd, s, n);
      }
      scroll_to(hwnd, s, s.top);
      redraw(hwnd);
      return TRUE;
    }
    case TVM_EXPAND: {
      Node* n = node_of(s, reinterpret_cast<HTREEITEM>(lparam));
      if (!n) return FALSE;
      return expand(hwnd, s, n, static_cast<UINT>(wparam), false) ? TRUE : FALSE;
    }
    case TVM_GETNEXTITEM:
      return get_next(hwnd, s, static_cast<UINT>(wparam), reinterpret_cast<HTREEITEM>(lparam));
    case TVM_SELECTITEM: {
      const auto h = reinterpret_cast<HTREEITEM>(lparam);
      Node* n = node_of(s, h);
      // A null handle is allowed and clears the selection or the drop target; a handle that names
      // no item is an error.
      if (h && !n) return FALSE;
      switch (wparam & 0xFF) {
        case TVGN_CARET:
          if (!select(hwnd, s, n, TVC_UNKNOWN)) return FALSE;
          if (n) ensure_visible(hwnd, s, n);
          return TRUE;
        case TVGN_FIRSTVISIBLE: {
          if (!n) return FALSE;
          ensure_visible(hwnd, s, n);
          // ensure_visible has opened the branch, so the index is a real row. Near the end of the
          // tree scroll_to holds top back to keep the page full, and the item then appears lower
          // than the first row.
          scroll_to(hwnd, s, index_of(s, n));
          return TRUE;
        }
        case TVGN_DROPHILITE:
          // The highlight moves from the old target to the new one without notifications, apart
          // from the selection.
          if (s.drop) s.drop->state &= ~TVIS_DROPHILITED;
          s.drop = n;
          if (n) n->state |= TVIS_DROPHILITED;
          redraw(hwnd);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case TVM_ENSUREVISIBLE: {
      Node* n = node_of(s, reinterpret_cast<HTREEITEM>(lparam));
      if (!n) return FALSE;
      ensure_visible(hwnd, s, n);
      return TRUE;
    }
    case TVM_GETITEMW:
    case TVM_GETITEMA:
      if (!lparam) return FALSE;
      return unicode ? get(hwnd, s, *reinterpret_cast<TVITEMW*>(lparam), true)
                     : get(hwnd, s, *reinterpret_cast<TVITEMA*>(lparam), false);
    case TVM_SETITEMW:
    case TVM_SETITEMA: {
      if (!lparam) return FALSE;
      // The handle has to be read through the structure the message carries, before put is chosen.
      const HTREEITEM h = unicode ? reinterpret_cast<const TVITEMW*>(lparam)->hItem
                                  : reinterpret_cast<const TVITEMA*>(lparam)->hItem;
      Node* n = node_of(s, h);
      if (!n) return FALSE;
      if (unicode) put(*n, *reinterpret_cast<const TVITEMW*>(lparam), true);
      else put(*n, *reinterpret_cast<const TVITEMA*>(lparam), false);
      // The new state may have opened or closed the item, which changes the number of rows.
      scroll_to(hwnd, s, s.top);
      redraw(hwnd);
      return TRUE;
    }
    case TVM_GETITEMSTATE: {
      Node* n = node_of(s, reinterpret_cast<HTREEITEM>(wparam));
      return n ? (n->state & static_cast<UINT>(lparam)) : 0;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(s.nodes.size());
    case TVM_GETVISIBLECOUNT:
      // The rows that fit in the window, whether or not there are items to fill them.
      return page_of(hwnd, s);
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lparam);
      if (!r) return FALSE;
      HTREEITEM h;
      // The caller passes the handle in the first bytes of the same RECT that receives the answer,
      // so it is copied out before the rectangle is written.
      std::memcpy(&h, r, sizeof h);
      Node* n = node_of(s, h);
      if (!n) return FALSE;
      const int i = index_of(s, n);
      if (i < 0) return FALSE;  // inside a collapsed item
      const Parts p = parts_of(hwnd, s, n, i);
      *r = wparam ? p.label : p.row;
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lparam);
      if (!info) return 0;
      const Hit h = hit_test(hwnd, s, info->pt);
      info->flags = h.flags;
      info->hItem = handle_of(h.node);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_SETIMAGELIST: {
      HIMAGELIST list = reinterpret_cast<HIMAGELIST>(lparam);
      HIMAGELIST old = nullptr;
      if (wparam == TVSIL_NORMAL) {
        // The old list goes back to the caller. The tree does not destroy image lists, neither on
        // a change nor at its end.
        old = s.normal;
        s.normal = list;
      } else if (wparam == TVSIL_STATE) {
        old = s.state_images;
        s.state_images = list;
      } else {
        return 0;
      }
      // The icons may have changed the row height, so the page is measured again.
      scroll_to(hwnd, s, s.top);
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wparam == TVSIL_STATE ? s.state_images : s.normal);
    case TVM_GETINDENT:
      return s.indent;
    case TVM_SETINDENT:
      s.indent = std::max(static_cast<int>(wparam), 4);
      redraw(hwnd);
      return 0;
    case TVM_GETITEMHEIGHT:
      return row_h(s);
    case TVM_SETITEMHEIGHT: {
      // The height in use is returned, even when it came from the font and not from an earlier
      // setting.
      const int old = row_h(s);
      // Read as signed 16 bits: 0xFFFF is -1, and zero or less goes back to the height from the
      // font.
      const int h = static_cast<SHORT>(LOWORD(wparam));
      s.item_height = h <= 0 ? 0 : h;
      scroll_to(hwnd, s, s.top);
      redraw(hwnd);
      return old;
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
      Node* p = nullptr;
      PFNTVCOMPARE compare = nullptr;
      LPARAM data = 0;
      if (msg == TVM_SORTCHILDREN) {
        p = parent_of(s, reinterpret_cast<HTREEITEM>(lparam));
      } else {
        struct SortCb {
          HTREEITEM hParent;
          PFNTVCOMPARE lpfnCompare;
          LPARAM lParam;
        };
        const auto* cb = reinterpret_cast<const SortCb*>(lparam);
        if (!cb) return FALSE;
        p = parent_of(s, cb->hParent);
        compare = cb->lpfnCompare;
        data = cb->lParam;
      }
      if (!p) return FALSE;
      // Sorts the direct children only; deeper levels keep their order, and equal items stay as
      // they were. The owner's function gets the lParam of both items, not their handles. Without
      // a function the stored texts are compared, and a callback item counts as empty.
      std::stable_sort(p->children.begin(), p->children.end(), [&](Node* a, Node* b) {
        return compare ? compare(a->param, b->param, data) < 0 : a->text < b->text;
      });
      redraw(hwnd);
      return TRUE;
    }
    case TVM_SETBKCOLOR: {
      const COLORREF old = s.bk;
      // A colour of -1 returns to the system's window colour. paint looks that up each time, so
      // the tree follows a change of the system colours.
      s.bk = static_cast<COLORREF>(lparam) == static_cast<COLORREF>(-1) ? CLR_NONE : static_cast<COLORREF>(lparam);
      redraw(hwnd);
      return static_cast<LRESULT>(old == CLR_NONE ? static_cast<COLORREF>(-1) : old);
    }
    case TVM_GETBKCOLOR:
      return static_cast<LRESULT>(s.bk == CLR_NONE ? static_cast<COLORREF>(-1) : s.bk);
    case TVM_SETTEXTCOLOR: {
      const COLORREF old = s.text;
      // Works as for the background, with the system's text colour for -1. A disabled tree paints
      // its ordinary text grey whatever is set here.
      s.text = static_cast<COLORREF>(lparam) == static_cast<COLORREF>(-1) ? CLR_NONE : static_cast<COLORREF>(lparam);
      redraw(hwnd);
      return static_cast<LRESULT>(old == CLR_NONE ? static_cast<COLORREF>(-1) : old);
    }
    case TVM_GETTEXTCOLOR:
      return static_cast<LRESULT>(s.text == CLR_NONE ? static_cast<COLORREF>(-1) : s.text);
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::commctl
