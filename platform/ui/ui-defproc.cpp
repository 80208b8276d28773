// DefWindowProc, the predefined classes and the system colours.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/utf.h"
#include "text/codepage.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/errors.h"
#include "win/gdi.h"

namespace kemaro::platform::gdi {
// Gives windows their default behaviour, defines the basic procedures and classes of the
// predefined controls, and supplies the system colours. Both DefWindowProc entry points lead to
// one switch, which reads and changes the shared Window record and often answers one message by
// sending another, to the same window or up to its parent. The control procedures handle painting
// and a few state changes themselves and leave the rest to that switch. Window text, icons and the
// redraw flag are touched under the UI mutex. The classes are registered once, with background
// colours encoded as small integers that the default erase decodes again.
void draw_plain_text(HDC hdc, const RECT& box, std::u16string_view text, COLORREF colour, bool centred);
}

namespace kemaro::platform::ui {
void note_proc_width(WNDPROC proc, bool unicode);
std::shared_ptr<WindowClass> lookup_class(LPCWSTR name, HINSTANCE instance);
ATOM register_predefined_class(const WNDCLASSEXW& c);
namespace controls {
void register_control_classes();
}
}  // namespace kemaro::platform::ui

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

namespace {

// The classic scheme's colours.
constexpr COLORREF kSysColours[] = {
    RGB(0xD4, 0xD0, 0xC8),  // COLOR_SCROLLBAR
    RGB(0x3A, 0x6E, 0xA5),  // COLOR_BACKGROUND
    RGB(0x0A, 0x24, 0x6A),  // COLOR_ACTIVECAPTION
    RGB(0x80, 0x80, 0x80),  // COLOR_INACTIVECAPTION
    RGB(0xD4, 0xD0, 0xC8),  // COLOR_MENU
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_WINDOW
    RGB(0x00, 0x00, 0x00),  // COLOR_WINDOWFRAME
    RGB(0x00, 0x00, 0x00),  // COLOR_MENUTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_WINDOWTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_CAPTIONTEXT
    RGB(0xD4, 0xD0, 0xC8),  // COLOR_ACTIVEBORDER
    RGB(0xD4, 0xD0, 0xC8),  // COLOR_INACTIVEBORDER
    RGB(0x80, 0x80, 0x80),  // COLOR_APPWORKSPACE
    RGB(0x0A, 0x24, 0x6A),  // COLOR_HIGHLIGHT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_HIGHLIGHTTEXT
    RGB(0xD4, 0xD0, 0xC8),  // COLOR_BTNFACE
    RGB(0x80, 0x80, 0x80),  // COLOR_BTNSHADOW
    RGB(0x80, 0x80, 0x80),  // COLOR_GRAYTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_BTNTEXT
    RGB(0xD4, 0xD0, 0xC8),  // COLOR_INACTIVECAPTIONTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_BTNHIGHLIGHT
    RGB(0x40, 0x40, 0x40),  // COLOR_3DDKSHADOW
    RGB(0xD4, 0xD0, 0xC8),  // COLOR_3DLIGHT
    RGB(0x00, 0x00, 0x00),  // COLOR_INFOTEXT
    RGB(0xFF, 0xFF, 0xE1),  // COLOR_INFOBK
};
// The table is indexed directly by COLOR_x, so its order must follow those constants. It has 25
// entries, which makes 0 to 24 (COLOR_INFOBK) the valid indexes.
constexpr int kSysColourCount = static_cast<int>(std::size(kSysColours));

// Returns a copy taken under the lock, so the caller can convert or draw it without holding the
// mutex. An unknown window gives an empty string.
std::u16string text_of(HWND hwnd) {
  auto w = find_window_quiet(hwnd);
  if (!w) return {};
  UiLock lock(ui_mutex());
  return w->text;
}

// Fills the rectangle with the class background; false when the class has
// none.
bool erase_background(HWND hwnd, HDC hdc) {
  auto w = find_window_quiet(hwnd);
  if (!w || !hdc) return false;
  HBRUSH brush = w->cls ? w->cls->background : nullptr;
  if (!brush) return false;
  // A class brush may be a small integer instead of a handle. COLOR_WINDOW + 1 is 6, which becomes
  // index 5 again here; a value above 25 is used as a real brush.
  const auto value = reinterpret_cast<ULONG_PTR>(brush);
  // (HBRUSH)(COLOR_x + 1) names a system colour.
  if (value >= 1 && value <= static_cast<ULONG_PTR>(kSysColourCount)) brush = GetSysColorBrush(static_cast<int>(value - 1));
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(hdc, &client, brush);
  return true;
}

// The unicode flag decides how the four text messages read, write and count text; the other
// messages ignore it. The shared pointer w keeps the Window record alive for the whole call, even
// when a message sent from here destroys the window.
LRESULT def_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool unicode) {
  auto w = find_window_quiet(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      // The text of the new window comes from the creation record.
      if (lparam) {
        std::u16string text;
        if (unicode) {
          auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
          // An integer atom in lpszName is not an address and must not be read as a string; the
          // text then stays empty.
          if (cs->lpszName && !IS_INTRESOURCE_ATOM(cs->lpszName)) text = wide_view(cs->lpszName);
        } else {
          auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
          if (cs->lpszName) text = multibyte_to_wide(cs->lpszName, CP_ACP);
        }
        UiLock lock(ui_mutex());
        w->text = std::move(text);
      }
      // Zero from WM_NCCREATE would make the creation of the window fail.
      return TRUE;
    }
    case WM_SETTEXT: {
      std::u16string text;
      // A null pointer is accepted and clears the text.
      if (lparam) {
        text = unicode ? std::u16string(wide_view(reinterpret_cast<LPCWSTR>(lparam)))
                       : multibyte_to_wide(reinterpret_cast<LPCSTR>(lparam), CP_ACP);
      }
      {
        // The text is converted before the lock is taken and the lock ends with this block, so the
        // mutex is held just for the move and not while the frame is refreshed.
        UiLock lock(ui_mutex());
        w->text = std::move(text);
      }
      if (!(w->style & WS_CHILD)) {
        publish_top_level(*w);
        invalidate(w, nullptr, RDW_FRAME);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      // wparam is the buffer size including the terminator. Zero has to leave here, because the
      // wparam - 1 below would wrap round to a huge count.
      if (wparam == 0 || !lparam) return 0;
      std::u16string text = text_of(hwnd);
      if (unicode) {
        // With a buffer of 5 and the text "Notepad", n is min(7, 4) = 4: "Note" and a terminator
        // are written, and 4 is returned. The result does not count the terminator.
        const size_t n = std::min(text.size(), static_cast<size_t>(wparam) - 1);
        std::copy_n(text.data(), n, reinterpret_cast<LPWSTR>(lparam));
        reinterpret_cast<LPWSTR>(lparam)[n] = 0;
        return static_cast<LRESULT>(n);
      }
      std::string a = wide_to_multibyte(text, CP_ACP);
      // Here sizes are bytes of the converted text, not UTF-16 units, so the limit is applied
      // after the conversion.
      size_t n = std::min(a.size(), static_cast<size_t>(wparam) - 1);
      std::memcpy(reinterpret_cast<LPSTR>(lparam), a.data(), n);
      reinterpret_cast<LPSTR>(lparam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::u16string text = text_of(hwnd);
      // The ANSI length is measured on the converted bytes, as one UTF-16 unit can become more
      // than one byte. It uses the same conversion as WM_GETTEXT, so length + 1 is a sufficient
      // buffer while the text stays the same.
      return unicode ? static_cast<LRESULT>(text.size())
                     : static_cast<LRESULT>(wide_to_multibyte(text, CP_ACP).size());
    }
    case WM_ERASEBKGND:
      // Zero says the background has not been erased, which is the answer for a class without a
      // brush.
      return erase_background(hwnd, reinterpret_cast<HDC>(wparam)) ? 1 : 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The BeginPaint and EndPaint pair validates the update region. Without it the window would
      // stay invalid and WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCPAINT: {
      paint_frame(*w);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wparam are used by the system and must be masked off: 0xF063 & 0xFFF0
      // is 0xF060, SC_CLOSE. Sending WM_CLOSE instead of destroying the window lets its own
      // procedure refuse.
      if ((wparam & 0xFFF0) == SC_CLOSE) SendMessageW(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_ACTIVATE:
      // An activated window takes the focus unless it is minimised.
      if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam)) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE:
      invalidate(w, nullptr, RDW_FRAME);
      // TRUE lets the change of activation go ahead; FALSE would refuse a deactivation.
      return TRUE;
    case WM_SETREDRAW: {
      UiLock lock(ui_mutex());
      w->redraw = wparam != 0;
      return 0;
    }
    // WM_SIZE and WM_MOVE are derived here, so a window procedure that keeps this message from
    // DefWindowProc does not get them from this path.
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
      if (!pos) return 0;
      if (!(pos->flags & SWP_NOSIZE)) {
        RECT c;
        GetClientRect(hwnd, &c);
        // The client rectangle starts at 0,0, so right and bottom are its width and height.
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
      }
      if (!(pos->flags & SWP_NOMOVE)) {
        POINT p{0, 0};
        ClientToScreen(hwnd, &p);
        // WM_MOVE gives a child's position in its parent's client coordinates and a top-level
        // window's in screen coordinates.
        if (w->style & WS_CHILD) ScreenToClient(w->parent, &p);
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
      }
      return 0;
    }
    case WM_NCHITTEST:
      // The position is in screen coordinates, and the GET_X/GET_Y macros keep the sign for points
      // left of or above the origin. A zero hit means no scroll bar is there.
      if (const int hit = scroll_bar_hit(hwnd, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)})) return hit;
      return HTCLIENT;
    case WM_NCLBUTTONDOWN:
    // A double click is treated as another press, so quick repeated clicks on a scroll bar each
    // take effect.
    case WM_NCLBUTTONDBLCLK:
      if (wparam == HTVSCROLL || wparam == HTHSCROLL)
        track_scroll_bar(hwnd, wparam == HTVSCROLL ? SB_VERT : SB_HORZ, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    case WM_MOUSEACTIVATE:
      // A child asks its parent first.
      if ((w->style & WS_CHILD) && w->parent) {
        LRESULT r = SendMessageW(w->parent, WM_MOUSEACTIVATE, wparam, lparam);
        // A nonzero answer from the parent decides; zero leaves the decision to this window.
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR:
      if ((w->style & WS_CHILD) && w->parent) return SendMessageW(w->parent, WM_SETCURSOR, wparam, lparam);
      return FALSE;
    case WM_KEYDOWN:
      if (wparam == VK_F1) {
        // F1 asks for help on the focus window: WM_HELP travels up from it.
        HELPINFO info{};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        // Only a child has a control id to report, so other windows give 0.
        info.iCtrlId = (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
        info.hItemHandle = hwnd;
        info.dwContextId = 0;
        DWORD pos = GetMessagePos();
        info.MousePos = POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
        // The message goes to this window first, so its own procedure may answer before the
        // WM_HELP case passes it to the parent. SendMessage returns after the handling, so info
        // can live on the stack.
        SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      }
      return 0;
    case WM_HELP:
    case WM_CONTEXTMENU:
      // A child passes help and context menus to its parent.
      if ((w->style & WS_CHILD) && w->parent) return SendMessageW(w->parent, msg, wparam, lparam);
      return 0;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // WM_RBUTTONUP carries client coordinates but WM_CONTEXTMENU needs screen coordinates. The
      // clicked window stays in wparam while the message climbs through the parents.
      ClientToScreen(hwnd, &p);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC hdc = reinterpret_cast<HDC>(wparam);
      const bool window_colour = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
      // The text background and the returned brush must be the same colour, or text would stand in
      // boxes of another shade. The brush is the shared one from GetSysColorBrush, so the receiver
      // must not delete it.
      SetBkColor(hdc, GetSysColor(window_colour ? COLOR_WINDOW : COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(window_colour ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      // Nobody handled the list box's key: it does its default action.
      return -1;
    case WM_SETICON: {
      // The window's own icons, one of each size; the answer is the one it
      // replaces. The class's icons are not the window's (GetClassLongPtr
      // answers them).
      if (wparam != ICON_BIG && wparam != ICON_SMALL) return 0;
      // One lock covers reading the old icon and storing the new one, so two callers cannot both
      // be handed the same previous icon. A null lparam removes the icon.
      UiLock lock(ui_mutex());
      HICON& slot = wparam == ICON_BIG ? w->icon_big : w->icon_small;
      HICON previous = slot;
      slot = reinterpret_cast<HICON>(lparam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON: {
      UiLock lock(ui_mutex());
      switch (wparam) {
        case ICON_BIG: return reinterpret_cast<LRESULT>(w->icon_big);
        case ICON_SMALL: return reinterpret_cast<LRESULT>(w->icon_small);
        // The small icon, else the one the system makes from the big icon
        // (here the big icon itself: the layer keeps icons at one size).
        case ICON_SMALL2: return reinterpret_cast<LRESULT>(w->icon_small ? w->icon_small : w->icon_big);
        default: return 0;
      }
    }
    case WM_GETDLGCODE:
    case WM_GETFONT:
    default:
      return 0;
  }
}

// The predefined controls are built by the next parts of the window system;
// until then they are plain windows that paint their background (and, for a
// static, nothing more) so that they can be created, subclassed and shown.
void paint_label(HWND hwnd, bool button) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  if (button) {
    // A raised edge around the face.
    auto edge = [&](LONG l, LONG t, LONG r, LONG b, int colour) {
      RECT rc{l, t, r, b};
      FillRect(hdc, &rc, GetSysColorBrush(colour));
    };
    // Right and bottom are exclusive. In a 100 by 20 button the highlight takes row 0 and column
    // 0, the dark shadow row 19 and column 99, and the soft shadow row 18 and column 98 inside it.
    // The dark edges come after the highlight and so win the corners they share.
    edge(0, 0, client.right, 1, COLOR_BTNHIGHLIGHT);
    edge(0, 0, 1, client.bottom, COLOR_BTNHIGHLIGHT);
    edge(0, client.bottom - 1, client.right, client.bottom, COLOR_3DDKSHADOW);
    edge(client.right - 1, 0, client.right, client.bottom, COLOR_3DDKSHADOW);
    edge(1, client.bottom - 2, client.right - 1, client.bottom - 1, COLOR_BTNSHADOW);
    edge(client.right - 2, 1, client.right - 1, client.bottom - 1, COLOR_BTNSHADOW);
  }
  const bool enabled = IsWindowEnabled(hwnd);
  kemaro::platform::gdi::draw_plain_text(hdc, client, text_of(hwnd),
                                         GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT), button);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_PAINT:
      paint_label(hwnd, false);
      return 0;
    case WM_ERASEBKGND: {
      auto w = find_window_quiet(hwnd);
      HWND parent = w && (w->style & WS_CHILD) ? w->parent : nullptr;
      HDC hdc = reinterpret_cast<HDC>(wparam);
      // The parent chooses the background through WM_CTLCOLORSTATIC, receiving the same device
      // context and this window's handle. A static without a parent, or whose parent answers zero,
      // falls back to the button face below.
      HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC, wparam,
                                                                    reinterpret_cast<LPARAM>(hwnd)))
                            : nullptr;
      if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(hdc, &client, brush);
      return 1;
    }
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      // The default handler stores the text but does not invalidate a child, so the old label
      // would stay on screen without this.
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_PAINT:
      paint_label(hwnd, true);
      return 0;
    case WM_SETTEXT:
    // Enabling changes the label between the normal and the grey text colour, so it needs a
    // repaint just as new text does.
    case WM_ENABLE: {
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

LRESULT CALLBACK plain_control_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

namespace kemaro::platform::ui {

void register_system_classes() {
  static std::once_flag once;
  // Later calls do nothing, and a concurrent call waits until the first has finished, so no caller
  // returns to a half-filled class list.
  std::call_once(once, [] {
    note_proc_width(DefWindowProcA, false);
    struct Predefined {
      const char16_t* name;
      WNDPROC proc;
      UINT style;
      int extra;
      int background;  // COLOR_x + 1, or 0
    };
    const Predefined list[] = {
        {u"Button", button_proc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 16, 0},
        {u"Static", static_proc, CS_DBLCLKS | CS_PARENTDC, 16, 0},
        {u"Edit", plain_control_proc, CS_DBLCLKS | CS_PARENTDC, 16, COLOR_WINDOW + 1},
        {u"ListBox", plain_control_proc, CS_DBLCLKS | CS_PARENTDC, 16, COLOR_WINDOW + 1},
        {u"ComboBox", plain_control_proc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 16,
         COLOR_WINDOW + 1},
        {u"ComboLBox", plain_control_proc, CS_DBLCLKS | CS_SAVEBITS, 16, COLOR_WINDOW + 1},
        {u"ScrollBar", plain_control_proc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 16, 0},
        {u"#32770", DefDlgProcW, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, COLOR_BTNFACE + 1},
        {u"#32769", plain_control_proc, 0, 0, COLOR_BACKGROUND + 1},
    };
    for (const Predefined& p : list) {
      WNDCLASSEXW c{};
      c.cbSize = sizeof c;
      // A global class can be found by any module, whichever instance it names.
      c.style = p.style | CS_GLOBALCLASS;
      c.lpfnWndProc = p.proc;
      c.cbWndExtra = p.extra;
      // The integer is stored as if it were a handle and is decoded in erase_background. Zero
      // becomes a null brush, meaning the class has no background of its own.
      c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(p.background));
      c.lpszClassName = p.name;
      register_predefined_class(c);
    }
    // The standard controls put their own procedures on their classes.
    controls::register_control_classes();
  });
}

}  // namespace kemaro::platform::ui

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return def_window_proc(hWnd, Msg, wParam, lParam, true);
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return def_window_proc(hWnd, Msg, wParam, lParam, false);
}

DWORD WINAPI GetSysColor(int nIndex) {
  // The 0 for a bad index looks the same as black; GetSysColorBrush tells the two apart by
  // returning null.
  if (nIndex < 0 || nIndex >= kSysColourCount) return 0;
  return kSysColours[nIndex];
}

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || nIndex >= kSysColourCount) return nullptr;
  // One brush per colour for the life of the process, as Windows keeps them.
  static HBRUSH brushes[std::size(kSysColours)] = {};
  static std::mutex lock;
  // The check and the creation share one lock, so two threads cannot each create a brush for the
  // same colour. If creation fails the slot stays null and the next call tries again.
  std::lock_guard guard(lock);
  if (!brushes[nIndex]) brushes[nIndex] = CreateSolidBrush(kSysColours[nIndex]);
  return brushes[nIndex];
}

