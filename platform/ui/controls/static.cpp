// The "Static" class: labels (left, centred, right, simple, no word wrap),
// icons and bitmaps, filled and framed rectangles, etched lines and
// owner-drawn statics. STM_SETICON/STM_SETIMAGE answer the previous picture
// and repaint; SS_NOTIFY statics report clicks.
#include "ui/controls/controls-internal.h"
#include "ui/ui-window.h"
#include "win/gdi-draw.h"

namespace kemaro::platform::ui::controls {

namespace {

// Lives from WM_NCCREATE to WM_NCDESTROY. The icon and bitmap slots are independent: a message may
// fill either one whatever the static's kind, and paint() draws only the slot its kind calls for.
struct StaticState {
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;
  HFONT font = nullptr;
};

// The kind is a number in the low style bits, not a set of flags, so mask it and compare it whole.
// SS_ICON is 3 and SS_CENTER is 1, so testing a bit would confuse the two.
DWORD kind_of(DWORD style) { return style & SS_TYPEMASK; }

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// An icon static takes the icon's size unless told to keep its own.
void fit_to_picture(HWND hwnd, int w, int h) {
  const DWORD style = style_of(hwnd);
  if (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)) return;
  // A size of 0 is how icon_size() and bitmap_size() report failure; the window then keeps the
  // size it has.
  if (w <= 0 || h <= 0) return;
  SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads the size from the icon's own bitmaps and answers 0 by 0 for a null or unreadable icon.
SIZE icon_size(HICON icon) {
  ICONINFO info{};
  SIZE out{0, 0};
  if (!icon || !GetIconInfo(icon, &info)) return out;
  BITMAP bm{};
  HBITMAP source = info.hbmColor ? info.hbmColor : info.hbmMask;
  if (source && GetObjectW(source, sizeof bm, &bm)) {
    out.cx = bm.bmWidth;
    // An icon without a colour bitmap stacks its two masks in one bitmap of double height, so a 32
    // by 64 mask means an icon 32 high.
    out.cy = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  }
  // GetIconInfo hands out new bitmaps that the caller must delete, or each measurement would leak
  // GDI objects.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return out;
}

SIZE bitmap_size(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// Serves WM_PAINT and WM_PRINTCLIENT. Since WM_ERASEBKGND erases nothing, each kind drawn here has
// to cover the whole client area itself.
void paint(HWND hwnd, StaticState& s, HDC hdc) {
  const DWORD style = style_of(hwnd);
  const DWORD kind = kind_of(style);
  RECT client;
  GetClientRect(hwnd, &client);
  // The parent draws this kind completely, so it returns before the parent is asked for colours.
  if (kind == SS_OWNERDRAW) {
    send_draw_item(GetParent(hwnd), hwnd, ODT_STATIC, control_id(hwnd), 0, ODA_DRAWENTIRE,
                   IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED, hdc, client, 0);
    return;
  }
  // Asks the parent through WM_CTLCOLORSTATIC. The parent may also set the text colour on hdc,
  // which is why the text branch reads it back with GetTextColor.
  HBRUSH brush = control_colours(hwnd, hdc, WM_CTLCOLORSTATIC);
  switch (kind) {
    // The filled kinds use system colours and ignore the parent's brush; the framed kinds below
    // fill with the brush first and then draw the edge.
    case SS_BLACKRECT: fill_colour(hdc, client, COLOR_3DDKSHADOW); return;
    case SS_GRAYRECT: fill_colour(hdc, client, COLOR_BTNSHADOW); return;
    case SS_WHITERECT: fill_colour(hdc, client, COLOR_BTNHIGHLIGHT); return;
    case SS_BLACKFRAME: fill(hdc, client, brush); frame_rect(hdc, client, GetSysColor(COLOR_3DDKSHADOW)); return;
    case SS_GRAYFRAME: fill(hdc, client, brush); frame_rect(hdc, client, GetSysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: fill(hdc, client, brush); frame_rect(hdc, client, GetSysColor(COLOR_BTNHIGHLIGHT)); return;
    case SS_ETCHEDHORZ:
      fill(hdc, client, brush);
      // The line is two pixels thick at the top edge: row 0 is shadow, row 1 highlight, and the
      // rest stays background.
      fill_colour(hdc, RECT{0, 0, client.right, 1}, COLOR_BTNSHADOW);
      fill_colour(hdc, RECT{0, 1, client.right, 2}, COLOR_BTNHIGHLIGHT);
      return;
    case SS_ETCHEDVERT:
      fill(hdc, client, brush);
      fill_colour(hdc, RECT{0, 0, 1, client.bottom}, COLOR_BTNSHADOW);
      fill_colour(hdc, RECT{1, 0, 2, client.bottom}, COLOR_BTNHIGHLIGHT);
      return;
    case SS_ETCHEDFRAME: fill(hdc, client, brush); etched_frame(hdc, client); return;
    case SS_ICON: {
      fill(hdc, client, brush);
      if (!s.icon) return;
      SIZE size = icon_size(s.icon);
      int x = 0, y = 0;
      if (style & SS_CENTERIMAGE) {
        // A client 50 wide and an icon 32 wide give x = 9. A picture wider than the client gets a
        // negative offset, so it overhangs both sides equally.
        x = (client.right - size.cx) / 2;
        y = (client.bottom - size.cy) / 2;
      }
      // Zero width and height without DI_DEFAULTSIZE draw the icon at its actual size, which
      // matches what icon_size() measured.
      DrawIconEx(hdc, x, y, s.icon, 0, 0, 0, nullptr, DI_NORMAL);
      return;
    }
    case SS_BITMAP: {
      fill(hdc, client, brush);
      if (!s.bitmap) return;
      SIZE size = bitmap_size(s.bitmap);
      int x = 0, y = 0;
      if (style & SS_CENTERIMAGE) {
        x = (client.right - size.cx) / 2;
        y = (client.bottom - size.cy) / 2;
      }
      HDC memory = CreateCompatibleDC(hdc);
      HGDIOBJ old = SelectObject(memory, s.bitmap);
      BitBlt(hdc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
      // The bitmap must be out of the memory DC before that DC goes, so that its owner can select
      // or delete it afterwards.
      SelectObject(memory, old);
      DeleteDC(memory);
      return;
    }
    default:
      break;
  }
  // Text kinds.
  fill(hdc, client, brush);
  // One extra unit holds the terminator, and the resize then trims to the count actually copied:
  // "Cancel" asks for 7 and ends as 6. Empty text gives an empty string.
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  unsigned flags = (style & SS_NOPREFIX) ? 0u : static_cast<unsigned>(kPrefix);
  if (kind == SS_CENTER) flags |= kCentre;
  if (kind == SS_RIGHT) flags |= kRight;
  // SS_SIMPLE and SS_LEFTNOWORDWRAP are left out on purpose, so they get no wrapping.
  if (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT) flags |= kWordWrap;
  if (style & SS_CENTERIMAGE) flags |= kVCentre;
  // A disabled static is grey even if the parent chose a text colour.
  const COLORREF colour = IsWindowEnabled(hwnd) ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
  draw_text(hdc, s.font, client, text, colour, TextStyle{flags});
}

// A picture static's text names its picture: an ordinal (0xFFFF, id) or a
// name in the module it was made with.
HANDLE picture_from_text(HINSTANCE instance, LPCWSTR name, DWORD kind);

}  // namespace

LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    // The state must exist before anything below looks it up. Messages that arrive before this
    // point or after WM_NCDESTROY find none and get default handling.
    put_state(hwnd, std::make_shared<StaticState>());
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
    const DWORD kind = cs ? kind_of(static_cast<DWORD>(cs->style)) : 0;
    if (cs && (kind == SS_ICON || kind == SS_BITMAP)) {
      auto s = state_of<StaticState>(hwnd);
      HANDLE picture = picture_from_text(cs->hInstance, cs->lpszName, kind);
      if (kind == SS_ICON) s->icon = static_cast<HICON>(picture);
      if (kind == SS_BITMAP) s->bitmap = static_cast<HBITMAP>(picture);
      // The name is not the static's text.
      CREATESTRUCTW copy = *cs;
      // Only the copy gets the empty name, so the default procedure stores no text and the
      // creator's structure stays as it was.
      copy.lpszName = u"";
      return DefWindowProcW(hwnd, msg, wparam, reinterpret_cast<LPARAM>(&copy));
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  auto s = state_of<StaticState>(hwnd);
  if (!s) return DefWindowProcW(hwnd, msg, wparam, lparam);
  const DWORD style = style_of(hwnd);
  switch (msg) {
    case WM_CREATE:
      // The picture was loaded in WM_NCCREATE, but resizing waits until the window has been set
      // up.
      if (kind_of(style) == SS_ICON && s->icon) {
        SIZE size = icon_size(s->icon);
        fit_to_picture(hwnd, size.cx, size.cy);
      }
      if (kind_of(style) == SS_BITMAP && s->bitmap) {
        SIZE size = bitmap_size(s->bitmap);
        fit_to_picture(hwnd, size.cx, size.cy);
      }
      return 0;
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A caller may pass its own DC in wparam; BeginPaint and EndPaint must then both be skipped.
      HDC hdc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      paint(hwnd, *s, hdc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      paint(hwnd, *s, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_SETTEXT: {
      // The text has to be stored before the repaint, because paint() reads it back from the
      // window.
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      redraw(hwnd);
      return r;
    }
    case WM_ENABLE:
      redraw(hwnd);
      if (style & SS_NOTIFY) notify_parent(hwnd, wparam ? STN_ENABLE : STN_DISABLE);
      return 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wparam);
      if (LOWORD(lparam)) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_LBUTTONDOWN:
      // The click is reported on the press, without waiting for the release.
      if ((style & SS_NOTIFY) && IsWindowEnabled(hwnd)) notify_parent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if ((style & SS_NOTIFY) && IsWindowEnabled(hwnd)) notify_parent(hwnd, STN_DBLCLK);
      return 0;
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s->icon);
    // The previous icon goes back to the caller and is not destroyed here. Setting null clears the
    // picture but keeps the window's size.
    case STM_SETICON: {
      HICON old = s->icon;
      s->icon = reinterpret_cast<HICON>(wparam);
      if (kind_of(style) == SS_ICON && s->icon) {
        SIZE size = icon_size(s->icon);
        fit_to_picture(hwnd, size.cx, size.cy);
      }
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      // Icons and cursors share one slot, so either type answers whichever was set last.
      if (wparam == IMAGE_ICON || wparam == IMAGE_CURSOR) return reinterpret_cast<LRESULT>(s->icon);
      if (wparam == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(s->bitmap);
      return 0;
    case STM_SETIMAGE: {
      HANDLE old = nullptr;
      if (wparam == IMAGE_ICON || wparam == IMAGE_CURSOR) {
        old = s->icon;
        s->icon = reinterpret_cast<HICON>(lparam);
      } else if (wparam == IMAGE_BITMAP) {
        old = s->bitmap;
        s->bitmap = reinterpret_cast<HBITMAP>(lparam);
        if (kind_of(style) == SS_BITMAP && s->bitmap) {
          SIZE size = bitmap_size(s->bitmap);
          fit_to_picture(hwnd, size.cx, size.cy);
        }
      } else {
        // An unknown picture type changes nothing and causes no repaint.
        return 0;
      }
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

namespace {

// Accepts an integer resource id, the 0xFFFF form or a plain name. A null or empty name gives no
// picture, and the static is still created.
HANDLE picture_from_text(HINSTANCE instance, LPCWSTR name, DWORD kind) {
  if (!name) return nullptr;
  LPCWSTR resource = name;
  // An integer id is not a readable pointer, so this test must come before name[0] is touched.
  if (!IS_INTRESOURCE_ATOM(name)) {
    if (name[0] == 0xFFFF) {
      // The text {0xFFFF, 163, 0} becomes resource id 163.
      resource = MAKEINTRESOURCEW(name[1]);
    } else if (name[0] == 0) {
      return nullptr;
    }
  }
  if (kind == SS_ICON) return LoadIconW(instance, resource);
  // Zero sizes without LR_DEFAULTSIZE keep the bitmap's own dimensions, while LoadIconW gives the
  // system icon size.
  return LoadImageW(instance, resource, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
}

}  // namespace

}  // namespace kemaro::platform::ui::controls
