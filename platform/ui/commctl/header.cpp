// The "SysHeader32" class: a row of column titles above a list. A press
// near a divider drags the column's width (HDN_BEGINTRACK, which the
// parent may refuse, HDN_TRACK per move, HDN_ENDTRACK, then the width's
// change as HDN_ITEMCHANGING and HDN_ITEMCHANGED); a click on a title
// of an HDS_BUTTONS header is HDN_ITEMCLICK on the release. The
// notifications carry the wide structures whatever the parent's width.
#include <algorithm>

#include "ui/commctl/commctl-internal.h"

namespace kemaro::platform::ui::commctl {

namespace {

constexpr int kDividerGrip = 4;  // pixels either side of a divider that grab it

// One column. Its index in the vector is its identity in messages and also its place from left to
// right; no separate order is stored.
struct HeaderItem {
  std::u16string text;
  int width = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM param = 0;
  // -1 stands for no image; painting also wants HDF_IMAGE in fmt and an image list before it draws
  // one.
  int image = -1;
};

// A press starts either a divider drag or a title press, so at most one of tracking and pressed is
// set, and -1 means idle. The mouse is captured while either is set. The font and image list
// belong to whoever set them; they are stored here but not destroyed.
struct HeaderState {
  std::vector<HeaderItem> items;
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;
  int tracking = -1;     // the column whose divider is dragged
  int track_offset = 0;  // from the press to the divider
  int pressed = -1;      // the title pressed, waiting for the release
  bool pressed_inside = false;
};

// Adds up the widths before column i, so positions follow from the widths and cannot fall out of
// step with them. The index must be within the columns, or equal to their number for the right end
// of the last one.
int left_of(const HeaderState& s, int i) {
  int x = 0;
  for (int k = 0; k < i; ++k) x += s.items[static_cast<size_t>(k)].width;
  return x;
}

RECT item_rect(HWND hwnd, const HeaderState& s, int i) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int l = left_of(s, i);
  return RECT{l, 0, l + s.items[static_cast<size_t>(i)].width, client.bottom};
}

// What lies under a point, as HDM_HITTEST answers it.
int hit_test(HWND hwnd, const HeaderState& s, POINT pt, UINT* flags) {
  RECT client;
  GetClientRect(hwnd, &client);
  *flags = HHT_NOWHERE;
  // Rules out points above or below the header; points to the left or right simply match nothing
  // in the loops.
  if (pt.y < 0 || pt.y >= client.bottom) return -1;
  // Dividers first, from the right, so that a zero-width column's divider
  // can still be dragged open.
  for (int i = static_cast<int>(s.items.size()) - 1; i >= 0; --i) {
    // With widths 100, 0 and 50 the dividers lie at 100, 100 and 150. A press at 98 meets column 1
    // before column 0 and answers HHT_ONDIVOPEN, so the closed column is the one that opens.
    const int right = left_of(s, i) + s.items[static_cast<size_t>(i)].width;
    if (pt.x >= right - kDividerGrip && pt.x < right + kDividerGrip) {
      *flags = s.items[static_cast<size_t>(i)].width == 0 ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
      return i;
    }
  }
  // Reached when no divider is near, so a title's own area ends short of its edges. The right
  // bound is left out, so neighbours don't overlap and a zero-width column can't match.
  for (size_t i = 0; i < s.items.size(); ++i) {
    const RECT r = item_rect(hwnd, s, static_cast<int>(i));
    if (pt.x >= r.left && pt.x < r.right) {
      *flags = HHT_ONHEADER;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// A notification with the item's width (and nothing else) in its HDITEM.
LRESULT tell(HWND hwnd, UINT code, int item, int button, int width, bool with_item) {
  // The item lives on the stack for the length of the send, so the parent must copy what it wants
  // to keep. The parent's answer is passed back; callers treat a nonzero one as a refusal where
  // the notification can be refused.
  HDITEMW hi{};
  hi.mask = HDI_WIDTH;
  hi.cxy = width;
  NMHEADERW nm{};
  nm.iItem = item;
  nm.iButton = button;
  nm.pitem = with_item ? &hi : nullptr;
  return send_notify(hwnd, &nm.hdr, code);
}

void paint(HWND hwnd, const HeaderState& s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  controls::fill_colour(hdc, client, COLOR_BTNFACE);
  const COLORREF ink = GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  int x = 0;
  for (size_t i = 0; i < s.items.size(); ++i) {
    const HeaderItem& item = s.items[i];
    RECT r{x, 0, x + item.width, client.bottom};
    x += item.width;
    if (item.width <= 0) continue;
    // The title looks pushed in only while the pointer is over it, which shows whether letting go
    // would count as a click.
    controls::raised_edge(hdc, r, static_cast<int>(i) == s.pressed && s.pressed_inside);
    RECT label = r;
    InflateRect(&label, -6, 0);
    if (s.images && (item.fmt & HDF_IMAGE) && item.image >= 0) {
      int cx = 0, cy = 0;
      ImageList_GetIconSize(s.images, &cx, &cy);
      ImageList_Draw(s.images, item.image, hdc, label.left, (client.bottom - cy) / 2, ILD_TRANSPARENT);
      // The text starts after the image, with a gap of 3 pixels.
      label.left += cx + 3;
    }
    unsigned align = controls::kLeft;
    if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) align = controls::kRight;
    if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) align = controls::kCentre;
    controls::draw_text(hdc, s.font, label, item.text, ink, controls::TextStyle{align | controls::kVCentre});
  }
  // Covers the space after the last column. The rectangle runs 2 pixels past the client area, so
  // its right edge is clipped and the strip seems to carry on.
  if (x < client.right) controls::raised_edge(hdc, RECT{x, 0, client.right + 2, client.bottom}, false);
}

// Copies into the column just the fields named in the mask; the rest keep their values. One
// template serves both record types, and the caller's unicode flag must match the type, because it
// decides how the text pointer is read.
template <class HDITEM>
void put(HeaderItem& item, const HDITEM& hi, bool unicode) {
  // A negative width would make later columns start to the left of earlier ones, so it becomes 0.
  if (hi.mask & HDI_WIDTH) item.width = std::max(0, hi.cxy);
  if (hi.mask & HDI_TEXT) {
    // A pointer of -1 is the text callback marker and not an address, so it must be caught before
    // the text is read.
    if (!hi.pszText || hi.pszText == reinterpret_cast<decltype(hi.pszText)>(-1)) item.text.clear();
    else if (unicode) item.text = reinterpret_cast<const char16_t*>(hi.pszText);
    else item.text = multibyte_to_wide(reinterpret_cast<const char*>(hi.pszText), CP_ACP);
  }
  if (hi.mask & HDI_FORMAT) item.fmt = hi.fmt;
  if (hi.mask & HDI_LPARAM) item.param = hi.lParam;
  if (hi.mask & HDI_IMAGE) item.image = hi.iImage;
}

// The reverse of put: fills in the fields that the mask asks for. Text is copied into the caller's
// buffer, and the stored pointer is not handed out.
template <class HDITEM>
void get(const HeaderItem& item, HDITEM& hi, bool unicode, int order) {
  if (hi.mask & HDI_WIDTH) hi.cxy = item.width;
  // A cchTextMax of 0 must be stopped here, since the subtraction below would wrap round to a huge
  // length.
  if ((hi.mask & HDI_TEXT) && hi.pszText && hi.cchTextMax > 0) {
    if (unicode) {
      auto* out = reinterpret_cast<char16_t*>(hi.pszText);
      // Leaves room for the terminator: with cchTextMax 4 the title "Name" comes back as "Nam".
      const size_t n = std::min(item.text.size(), static_cast<size_t>(hi.cchTextMax) - 1);
      std::copy_n(item.text.data(), n, out);
      out[n] = 0;
    } else {
      const std::string a = wide_to_multibyte(item.text, CP_ACP);
      const size_t n = std::min(a.size(), static_cast<size_t>(hi.cchTextMax) - 1);
      std::copy_n(a.data(), n, reinterpret_cast<char*>(hi.pszText));
      reinterpret_cast<char*>(hi.pszText)[n] = 0;
    }
  }
  if (hi.mask & HDI_FORMAT) hi.fmt = item.fmt;
  if (hi.mask & HDI_LPARAM) hi.lParam = item.param;
  if (hi.mask & HDI_IMAGE) hi.iImage = item.image;
  if (hi.mask & HDI_ORDER) hi.iOrder = order;
}

}  // namespace

// Adds 8 pixels to the height of the text, so a font 13 pixels high gives a header of 21.
int header_height(HFONT font) { return controls::text_height(font) + 8; }

LRESULT CALLBACK header_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) put_state(hwnd, std::make_shared<HeaderState>());
  // Holding the shared pointer for the whole call keeps s valid even if the parent destroys this
  // window while it handles a notification. Messages that come before WM_NCCREATE or after
  // WM_NCDESTROY find no state and take the default path.
  auto sp = state_of<HeaderState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  HeaderState& s = *sp;
  const bool unicode = msg == HDM_INSERTITEMW || msg == HDM_GETITEMW || msg == HDM_SETITEMW;
  if (auto done = controls::painting_message(hwnd, msg, wparam, [&](HDC hdc) { paint(hwnd, s, hdc); })) return *done;
  switch (msg) {
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wparam);
      if (lparam) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(hwnd)) return 0;
      UINT flags = 0;
      const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      const int hit = hit_test(hwnd, s, pt, &flags);
      if (hit < 0) return 0;
      if (flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
        // Asked before any state changes, so a parent that refuses leaves nothing to undo.
        if (tell(hwnd, HDN_BEGINTRACKW, hit, 0, s.items[static_cast<size_t>(hit)].width, true)) return 0;
        s.tracking = hit;
        // Remembers how far from the divider the press was, so the divider doesn't jump to the
        // pointer. With the divider of column 0 at 100 and a press at 98 this is -2, and moving to
        // 148 gives a width of 150.
        s.track_offset = pt.x - (left_of(s, hit) + s.items[static_cast<size_t>(hit)].width);
        // Capture keeps the moves and the release coming here when the pointer leaves the header.
        SetCapture(hwnd);
        return 0;
      }
      if (style_of(hwnd) & HDS_BUTTONS) {
        s.pressed = hit;
        s.pressed_inside = true;
        SetCapture(hwnd);
        redraw(hwnd);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      if (s.tracking >= 0) {
        const int width = std::max(0, pt.x - s.track_offset - left_of(s, s.tracking));
        if (tell(hwnd, HDN_TRACKW, s.tracking, 0, width, true)) return 0;
        // The column follows the pointer during the drag with HDS_FULLDRAG alone; otherwise the
        // parent is told of each width and the stored one waits for the release.
        if (width != s.items[static_cast<size_t>(s.tracking)].width && (style_of(hwnd) & HDS_FULLDRAG)) {
          s.items[static_cast<size_t>(s.tracking)].width = width;
          redraw(hwnd);
        }
        return 0;
      }
      if (s.pressed >= 0) {
        const RECT r = item_rect(hwnd, s, s.pressed);
        const bool inside = PtInRect(&r, pt);
        // Repaints when the pointer crosses the title's edge, not on every move.
        if (inside != s.pressed_inside) {
          s.pressed_inside = inside;
          redraw(hwnd);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      if (s.tracking >= 0) {
        const int i = s.tracking;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this procedure;
        // with the field still set, that handler would take it for an interrupted drag.
        s.tracking = -1;
        ReleaseCapture();
        const int width = std::max(0, pt.x - s.track_offset - left_of(s, i));
        tell(hwnd, HDN_ENDTRACKW, i, 0, width, true);
        // The index is checked again after each notification, as the parent may delete columns
        // while handling one. A nonzero answer to HDN_ITEMCHANGINGW keeps the new width from being
        // stored.
        if (i < static_cast<int>(s.items.size()) && !tell(hwnd, HDN_ITEMCHANGINGW, i, 0, width, true)) {
          if (i < static_cast<int>(s.items.size())) {
            s.items[static_cast<size_t>(i)].width = width;
            redraw(hwnd);
            // Sent after the width is stored, so a parent that queries the column now reads the
            // new value.
            tell(hwnd, HDN_ITEMCHANGEDW, i, 0, width, true);
          }
        }
        return 0;
      }
      if (s.pressed >= 0) {
        const int i = s.pressed;
        const bool inside = s.pressed_inside;
        s.pressed = -1;
        s.pressed_inside = false;
        ReleaseCapture();
        redraw(hwnd);
        // Sent last, when the press is fully cleared, so the parent can change the columns in its
        // handler. A release outside the title sends nothing.
        if (inside) tell(hwnd, HDN_ITEMCLICKW, i, 0, 0, false);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The header's own releases clear both fields first, so this acts when the capture is lost
      // in some other way. The drag or press is dropped without notifying the parent.
      if (s.tracking >= 0 || s.pressed >= 0) {
        s.tracking = s.pressed = -1;
        redraw(hwnd);
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      UINT flags = 0;
      const int hit = hit_test(hwnd, s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}, &flags);
      if (hit >= 0 && (flags & HHT_ONDIVIDER)) tell(hwnd, HDN_DIVIDERDBLCLICKW, hit, 0, 0, false);
      else if (hit >= 0) tell(hwnd, HDN_ITEMDBLCLICKW, hit, 0, 0, false);
      return 0;
    }
    case HDM_GETITEMCOUNT:
      return static_cast<LRESULT>(s.items.size());
    case HDM_INSERTITEMW:
    case HDM_INSERTITEMA: {
      if (!lparam || static_cast<int>(wparam) < 0) return -1;
      // An index past the end appends: with 3 columns, 99 becomes 3, and that is the index
      // returned.
      const int at = std::min(static_cast<int>(wparam), static_cast<int>(s.items.size()));
      HeaderItem item;
      if (unicode) put(item, *reinterpret_cast<const HDITEMW*>(lparam), true);
      else put(item, *reinterpret_cast<const HDITEMA*>(lparam), false);
      s.items.insert(s.items.begin() + at, std::move(item));
      redraw(hwnd);
      return at;
    }
    case HDM_DELETEITEM: {
      const int i = static_cast<int>(wparam);
      if (i < 0 || i >= static_cast<int>(s.items.size())) return FALSE;
      // Later columns move down by one, so indexes the caller noted for them are out of date.
      s.items.erase(s.items.begin() + i);
      redraw(hwnd);
      return TRUE;
    }
    case HDM_GETITEMW:
    case HDM_GETITEMA: {
      const int i = static_cast<int>(wparam);
      if (!lparam || i < 0 || i >= static_cast<int>(s.items.size())) return FALSE;
      if (unicode) get(s.items[static_cast<size_t>(i)], *reinterpret_cast<HDITEMW*>(lparam), true, i);
      else get(s.items[static_cast<size_t>(i)], *reinterpret_cast<HDITEMA*>(lparam), false, i);
      return TRUE;
    }
    case HDM_SETITEMW:
    case HDM_SETITEMA: {
      const int i = static_cast<int>(wparam);
      if (!lparam || i < 0 || i >= static_cast<int>(s.items.size())) return FALSE;
      if (unicode) put(s.items[static_cast<size_t>(i)], *reinterpret_cast<const HDITEMW*>(lparam), true);
      else put(s.items[static_cast<size_t>(i)], *reinterpret_cast<const HDITEMA*>(lparam), false);
      redraw(hwnd);
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      const int i = static_cast<int>(wparam);
      if (!lparam || i < 0 || i >= static_cast<int>(s.items.size())) return FALSE;
      *reinterpret_cast<RECT*>(lparam) = item_rect(hwnd, s, i);
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(lparam);
      if (!info) return -1;
      info->iItem = hit_test(hwnd, s, info->pt, &info->flags);
      return info->iItem;
    }
    case HDM_LAYOUT: {
      // The header takes its height from the top of the rectangle given.
      auto* layout = reinterpret_cast<HDLAYOUT*>(lparam);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      // A hidden header takes no height but still gets a valid position.
      const int h = (style_of(hwnd) & HDS_HIDDEN) ? 0 : header_height(s.font);
      RECT& r = *layout->prc;
      *layout->pwpos = WINDOWPOS{};
      layout->pwpos->hwnd = hwnd;
      layout->pwpos->x = r.left;
      layout->pwpos->y = r.top;
      layout->pwpos->cx = r.right - r.left;
      layout->pwpos->cy = h;
      layout->pwpos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
      // Done after the position is read from r, leaving the caller the area below. With a height
      // of 21, a rectangle from 0 to 100 puts the header at 0 and comes back as 21 to 100. The
      // window itself isn't moved here; the caller applies the WINDOWPOS.
      r.top += h;
      return TRUE;
    }
    // Columns are shown in index order, so the two numbers are the same.
    case HDM_ORDERTOINDEX:
      return static_cast<LRESULT>(wparam);
    case HDM_SETIMAGELIST: {
      // The previous list is handed back because the header doesn't destroy it; it stays the
      // caller's to free.
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lparam);
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s.images);
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::commctl
