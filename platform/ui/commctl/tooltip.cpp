// The "tooltips_class32" class: a pop-up showing a tool's text after the
// pointer has rested on the tool for the initial delay (a timer, so on
// the layer's clock), hidden after the auto-pop delay, on a button press
// or when the pointer leaves the tool. A tool is a rectangle of a window,
// or a whole window (TTF_IDISHWND); with TTF_SUBCLASS the tooltip sees
// the window's mouse messages itself, else the owner relays them with
// TTM_RELAYEVENT. A tool with an empty rectangle contains no point and so
// never shows.
//
// TOOLINFO comes in three sizes (without lParam, without lpReserved, and
// whole); a caller's structure is read and written only as far as its
// cbSize goes, so lParam is copied only when cbSize covers it.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "ui/commctl/commctl-internal.h"

namespace kemaro::platform::ui::commctl {

namespace {

// Keeps the tools of each tooltip window in a TipState and moves its tip between hidden and shown.
// Mouse messages reach relay from watched_proc or from TTM_RELAYEVENT; entering a tool starts
// kShowTimer, whose tick in tooltip_proc calls show. That fetches the text through text_of, sizes
// and places the window and starts kPopTimer, and hide undoes it. The TOOLINFO messages go through
// read_tool and write_tool. The map of watched windows is shared by all tooltips and guarded by
// watched_lock, while TipState belongs to one window.
constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;
constexpr int kMargin = 3;
// The offset just past lParam. With 8-byte pointers lParam takes bytes 56 to 63, so this is 64: a
// cbSize of 56 leaves lParam out, while 64 or 72 covers it.
constexpr size_t kLParamEnd = offsetof(TOOLINFOW, lParam) + sizeof(LPARAM);

// A tooltip's own copy of a TOOLINFO. read_tool sets at most one source for the text: text itself,
// text_id or callback. The pair of hwnd and id is the key by which messages find a tool.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::u16string text;
  UINT text_id = 0;  // a string resource of hinst, when the text is one
  bool callback = false;
  LPARAM param = 0;
};

// What one tooltip remembers between messages. current is an index into tools, so any removal from
// the list has to correct it, and it is -1 when the pointer is over no tool.
struct TipState {
  std::vector<Tool> tools;
  HFONT font = nullptr;
  bool active = true;
  int current = -1;  // the tool under the pointer
  bool shown = false;
  bool suppressed = false;  // a button was pressed on the current tool
  POINT at{};               // where the pointer rested, on the screen
  // Zero or less means no limit, in which case show breaks lines only at newlines in practice and
  // paint does not wrap.
  int max_width = -1;
  UINT initial = 500, autopop = 5000, reshow = 100;
  // The text as show last fetched it. paint draws this copy, so a repaint does not ask the owner
  // for a callback text again.
  std::u16string shown_text;
  COLORREF bk = CLR_DEFAULT, ink = CLR_DEFAULT;
};

// Windows whose mouse messages tooltips watch (TTF_SUBCLASS).
struct Watched {
  // The procedure that watched_proc replaced and to which it passes every message on. tips may
  // become empty; the window then stays in the map and its messages are merely forwarded.
  WNDPROC proc = nullptr;
  std::vector<HWND> tips;
};
std::mutex& watched_lock() {
  static std::mutex m;
  return m;
}
std::map<HWND, Watched>& watched() {
  // Allocated and never deleted, so the map is still there for window messages that arrive while
  // static objects are being destroyed.
  static auto* m = new std::map<HWND, Watched>;
  return *m;
}

// With TTF_IDISHWND the id is itself the handle of the tool's window, and hwnd is the owner that
// receives the notifications. Otherwise the tool is a part of hwnd.
HWND tool_window(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

bool same_tool(const Tool& t, HWND hwnd, UINT_PTR id) { return t.hwnd == hwnd && t.id == id; }

int find_tool(const TipState& s, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (same_tool(s.tools[i], hwnd, id)) return static_cast<int>(i);
  }
  return -1;
}

// The tool of `window` containing the point (client coordinates).
int tool_at(const TipState& s, HWND window, POINT pt) {
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const Tool& t = s.tools[i];
    if (tool_window(t) != window) continue;
    RECT r = t.rect;
    // A whole-window tool ignores its stored rectangle and uses the present client area, so it
    // follows the window when that is resized.
    if (t.flags & TTF_IDISHWND) GetClientRect(window, &r);
    // The first match wins where tools overlap. PtInRect leaves out the right and bottom edges,
    // and a rectangle such as {200, 200, 200, 260} fails the width test before it is asked.
    if (r.right > r.left && r.bottom > r.top && PtInRect(&r, pt)) return static_cast<int>(i);
  }
  return -1;
}

// hdr may be the head of a larger structure, as with NMTTDISPINFOW, because the owner gets its
// address. An owner window that is gone counts as an answer of 0.
LRESULT tell(HWND tip, const Tool& t, NMHDR* hdr, UINT code) {
  hdr->hwndFrom = tip;
  hdr->idFrom = t.id;
  hdr->code = code;
  if (!IsWindow(t.hwnd)) return 0;
  return SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(hdr));
}

std::u16string text_of(HWND tip, TipState& s, int i) {
  Tool& t = s.tools[static_cast<size_t>(i)];
  if (t.text_id) {
    char16_t buffer[1024] = {};
    const int n = LoadStringW(t.hinst, t.text_id, reinterpret_cast<LPWSTR>(buffer), 1024);
    return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
  }
  if (!t.callback) return t.text;
  NMTTDISPINFOW di{};
  di.hinst = nullptr;
  di.uFlags = t.flags;
  di.lParam = t.param;
  const Tool copy = t;
  tell(tip, copy, &di.hdr, TTN_GETDISPINFOW);
  if (i >= static_cast<int>(s.tools.size())) return {};
  std::u16string text;
  // The owner can answer in three ways: a string resource of di.hinst, a pointer to its own text,
  // or characters written into szText. A null lpszText counts as a resource number for
  // IS_INTRESOURCE, so the branches test for it and fall through to szText.
  if (di.hinst && di.lpszText && IS_INTRESOURCE(di.lpszText)) {
    char16_t buffer[1024] = {};
    const int n = LoadStringW(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText)),
                              reinterpret_cast<LPWSTR>(buffer), 1024);
    text.assign(buffer, static_cast<size_t>(std::max(n, 0)));
  } else if (di.lpszText && !IS_INTRESOURCE(di.lpszText)) {
    const auto* p = reinterpret_cast<const char16_t*>(di.lpszText);
    size_t n = 0;
    while (n < 4096 && p[n]) ++n;
    text.assign(p, n);
  } else {
    size_t n = 0;
    while (n < 79 && di.szText[n]) ++n;
    text.assign(di.szText, n);
  }
  if (t.flags & TTF_DI_SETITEM || di.uFlags & TTF_DI_SETITEM) {
    s.tools[static_cast<size_t>(i)].text = text;
    // With callback cleared the stored answer is now the tool's own text, and later calls return
    // it without asking the owner.
    s.tools[static_cast<size_t>(i)].callback = false;
  }
  return text;
}

// Callers change current only after this call, since TTN_POP names the tool that current still
// points to. shown is cleared before the notification, so an owner that sends TTM_POP while
// handling it gets no second TTN_POP.
void hide(HWND tip, TipState& s) {
  KillTimer(tip, kPopTimer);
  if (!s.shown) return;
  s.shown = false;
  ShowWindow(tip, SW_HIDE);
  if (s.current >= 0 && s.current < static_cast<int>(s.tools.size())) {
    NMHDR nm{};
    tell(tip, s.tools[static_cast<size_t>(s.current)], &nm, TTN_POP);
  }
}

void show(HWND tip, TipState& s) {
  if (s.current < 0 || s.current >= static_cast<int>(s.tools.size()) || !s.active) return;
  const Tool& t = s.tools[static_cast<size_t>(s.current)];
  HWND window = tool_window(t);
  if (!IsWindow(window) || !IsWindowVisible(window)) return;
  // Without TTS_ALWAYSTIP only the tools of an active window show tips.
  if (!(style_of(tip) & TTS_ALWAYSTIP) && GetActiveWindow() != GetAncestor(window, GA_ROOT)) return;
  s.shown_text = text_of(tip, s, s.current);
  // Fetching a callback text runs the owner's handler, which may delete the current tool and so
  // set current to -1; hence the second test.
  if (s.shown_text.empty() || s.current < 0) return;
  const int lines_width = s.max_width > 0 ? s.max_width : 4096;
  int w = 0, h = 0;
  {
    // Break at spaces within the widest line allowed.
    std::u16string line;
    std::vector<std::u16string> lines;
    // Runs one step past the end, where a made-up newline pushes the last line into the list.
    for (size_t i = 0; i <= s.shown_text.size(); ++i) {
      const char16_t c = i < s.shown_text.size() ? s.shown_text[i] : u'\n';
      if (c == u'\n') {
        lines.push_back(line);
        line.clear();
        continue;
      }
      if (c == u'\r') continue;
      line.push_back(c);
      if (c == u' ' && controls::text_width(s.font, line) > lines_width) {
        // Starts the search before the space just added. For "aa bb " of length 6 it begins at
        // index 4 and finds the space at 2, so "aa" becomes a line and "bb " carries on. A single
        // word that is too wide has no earlier space and stays whole.
        const size_t cut = line.rfind(u' ', line.size() - 2);
        if (cut != std::u16string::npos) {
          lines.push_back(line.substr(0, cut));
          line = line.substr(cut + 1);
        }
      }
    }
    for (const auto& l : lines) w = std::max(w, controls::text_width(s.font, l));
    w = std::min(w, lines_width);
    h = controls::text_height(s.font) * static_cast<int>(lines.size());
  }
  // Adds the margin of 3 and a border of 1 on each side: text of 100 by 16 gives a window of 108
  // by 24. paint shrinks the client area by the same kMargin + 1, so the two must change together.
  RECT frame{0, 0, w + 2 * kMargin + 2, h + 2 * kMargin + 2};
  int x = s.at.x, y = s.at.y + 20;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // The inner max keeps the upper bound from going below 0 when the tip is wider than the screen,
  // since std::clamp needs its bounds in order.
  x = std::clamp(x, 0, std::max(0, sw - frame.right));
  // A tip that would cross the bottom edge goes above the pointer. On a screen 768 high with the
  // pointer at 760 and a tip 24 high, 780 + 24 is too far, so y becomes 760 - 24 - 2 = 734.
  if (y + frame.bottom > sh) y = std::max(0, s.at.y - frame.bottom - 2);
  // Placed before TTN_SHOW is sent and not moved afterwards, so a position the owner sets while
  // handling that notification stays.
  SetWindowPos(tip, HWND_TOPMOST, x, y, frame.right, frame.bottom, SWP_NOACTIVATE);
  s.shown = true;
  NMHDR nm{};
  if (!tell(tip, t, &nm, TTN_SHOW) && !IsWindow(tip)) return;
  ShowWindow(tip, SW_SHOWNOACTIVATE);
  InvalidateRect(tip, nullptr, TRUE);
  KillTimer(tip, kPopTimer);
  SetTimer(tip, kPopTimer, s.autopop, nullptr);
}

// A mouse message of a tool window, in its client coordinates.
void relay(HWND tip, TipState& s, HWND window, UINT msg, POINT pt) {
  const int tool = tool_at(s, window, pt);
  if (msg == WM_MOUSEMOVE) {
    if (tool == s.current) {
      if (tool >= 0 && !s.shown && !s.suppressed) {
        // Resting on the same tool: the delay counts from the last move.
        POINT screen = pt;
        ClientToScreen(window, &screen);
        // Each move within the tool renews the point from which show places the tip, as long as
        // the tip is neither shown nor suppressed.
        s.at = screen;
      }
      return;
    }
    // Read before hide clears it. Going straight from a tool with a visible tip to another uses
    // the reshow delay, 100 ms by default, instead of the initial 500.
    const bool was_shown = s.shown;
    hide(tip, s);
    KillTimer(tip, kShowTimer);
    s.current = tool;
    s.suppressed = false;
    if (tool < 0) return;
    POINT screen = pt;
    ClientToScreen(window, &screen);
    s.at = screen;
    SetTimer(tip, kShowTimer, was_shown ? s.reshow : s.initial, nullptr);
    return;
  }
  // A button: the tip goes and stays away until the pointer moves to
  // another tool.
  KillTimer(tip, kShowTimer);
  // Comes before current changes, so that TTN_POP names the tool whose tip was showing.
  hide(tip, s);
  s.current = tool;
  s.suppressed = true;
}

bool is_mouse(UINT msg) {
  return msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_RBUTTONDOWN ||
         msg == WM_RBUTTONUP || msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP;
}

LRESULT CALLBACK watched_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Watched w;
  {
    std::lock_guard guard(watched_lock());
    auto it = watched().find(hwnd);
    if (it == watched().end()) return DefWindowProcW(hwnd, msg, wparam, lparam);
    // The entry is copied so that the lock can be released before relay and the former procedure
    // run. Both can send messages that lead back here or into watch, and the mutex is not
    // recursive.
    w = it->second;
    // WM_NCDESTROY is the last message of a window. Removing the entry keeps a later window that
    // gets the same handle value from inheriting the old procedure; this message is still
    // forwarded through the copy.
    if (msg == WM_NCDESTROY) watched().erase(it);
  }
  if (is_mouse(msg)) {
    for (HWND tip : w.tips) {
      if (auto s = state_of<TipState>(tip)) relay(tip, *s, hwnd, msg, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    }
  }
  return CallWindowProcW(w.proc, hwnd, msg, wparam, lparam);
}

void watch(HWND tip, HWND window) {
  if (!IsWindow(window)) return;
  std::lock_guard guard(watched_lock());
  auto it = watched().find(window);
  // A window already in the map only gains another tip, and each tip once. Replacing the procedure
  // a second time would store watched_proc as its own predecessor and make it call itself without
  // end.
  if (it != watched().end()) {
    auto& tips = it->second.tips;
    if (std::find(tips.begin(), tips.end(), tip) == tips.end()) tips.push_back(tip);
    return;
  }
  // The lock is held from the swap until the entry is stored, so a message handled on another
  // thread cannot find watched_proc installed without its entry.
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&watched_proc)));
  if (old) watched()[window] = Watched{old, {tip}};
}

void unwatch_all(HWND tip) {
  std::lock_guard guard(watched_lock());
  for (auto& [window, w] : watched()) w.tips.erase(std::remove(w.tips.begin(), w.tips.end(), tip), w.tips.end());
}

// Reads a caller's TOOLINFO of either width, as far as its cbSize goes.
bool read_tool(const void* p, bool unicode, Tool& t, bool with_text) {
  if (!p) return false;
  UINT size = 0;
  std::memcpy(&size, p, sizeof size);
  // Rejects a structure too small for even the first version. Callers rely on this when they later
  // read or write that many bytes.
  if (size < TTTOOLINFOW_V1_SIZE) return false;
  TOOLINFOW ti{};
  // ti starts out zeroed, so fields beyond the caller's cbSize read as 0, and the minimum keeps a
  // cbSize larger than TOOLINFOW from overrunning ti.
  std::memcpy(&ti, p, std::min<size_t>(size, sizeof ti));
  t.flags = ti.uFlags;
  t.hwnd = ti.hwnd;
  t.id = ti.uId;
  t.rect = ti.rect;
  t.hinst = ti.hinst;
  if (size >= kLParamEnd) t.param = ti.lParam;
  // Lookups pass false, because there lpszText may be an output buffer whose content is not yet a
  // string.
  if (with_text) {
    t.text.clear();
    t.text_id = 0;
    t.callback = false;
    // Tested first because the callback marker is neither a resource number nor a usable address;
    // the last branches would read from it as a string.
    if (ti.lpszText == LPSTR_TEXTCALLBACKW) t.callback = true;
    else if (ti.lpszText && IS_INTRESOURCE(ti.lpszText))
      t.text_id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti.lpszText));
    else if (ti.lpszText && unicode) t.text = reinterpret_cast<const char16_t*>(ti.lpszText);
    else if (ti.lpszText) t.text = multibyte_to_wide(reinterpret_cast<const char*>(ti.lpszText), CP_ACP);
  }
  return true;
}

// Writes a tool into a caller's TOOLINFO as far as its cbSize goes; the
// text is copied into lpszText when the caller gave a buffer of `room`.
void write_tool(HWND tip, TipState& s, int i, void* p, bool unicode, size_t room) {
  UINT size = 0;
  std::memcpy(&size, p, sizeof size);
  // A smaller cbSize is raised to the first version here, not refused, so callers must make sure
  // the structure really has that many bytes.
  size = std::min<UINT>(std::max<UINT>(size, TTTOOLINFOW_V1_SIZE), sizeof(TOOLINFOW));
  TOOLINFOW ti{};
  // Starting from the caller's own bytes lets fields that are not set below, such as lpReserved,
  // go back unchanged.
  std::memcpy(&ti, p, size);
  const Tool& t = s.tools[static_cast<size_t>(i)];
  ti.uFlags = t.flags;
  ti.hwnd = t.hwnd;
  ti.uId = t.id;
  ti.rect = t.rect;
  ti.hinst = t.hinst;
  if (size >= kLParamEnd) ti.lParam = t.param;
  LPWSTR buffer = ti.lpszText;
  if (t.callback) ti.lpszText = LPSTR_TEXTCALLBACKW;
  else if (t.text_id) ti.lpszText = reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(t.text_id));
  std::memcpy(p, &ti, size);
  if (!buffer || IS_INTRESOURCE(buffer) || buffer == LPSTR_TEXTCALLBACKW || room == 0) return;
  if (t.callback || t.text_id) return;  // nothing of its own to copy
  const std::u16string text = text_of(tip, s, i);
  if (unicode) {
    const size_t n = std::min(text.size(), room - 1);
    std::copy_n(text.data(), n, reinterpret_cast<char16_t*>(buffer));
    reinterpret_cast<char16_t*>(buffer)[n] = 0;
  } else {
    const std::string a = wide_to_multibyte(text, CP_ACP);
    const size_t n = std::min(a.size(), room - 1);
    std::copy_n(a.data(), n, reinterpret_cast<char*>(buffer));
    reinterpret_cast<char*>(buffer)[n] = 0;
  }
}

void paint(HWND tip, TipState& s, HDC hdc) {
  RECT client;
  GetClientRect(tip, &client);
  const COLORREF bk = s.bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s.bk;
  HBRUSH brush = CreateSolidBrush(bk);
  controls::fill(hdc, client, brush);
  DeleteObject(brush);
  controls::frame_rect(hdc, client, GetSysColor(COLOR_INFOTEXT));
  RECT box = client;
  InflateRect(&box, -(kMargin + 1), -(kMargin + 1));
  const COLORREF ink = s.ink == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s.ink;
  unsigned flags = controls::kLeft;
  if (s.max_width > 0) flags |= controls::kWordWrap;
  if (!(style_of(tip) & TTS_NOPREFIX)) flags |= controls::kPrefix;
  controls::draw_text(hdc, s.font, box, s.shown_text, ink, controls::TextStyle{flags});
}

}  // namespace

// The state is created at WM_NCCREATE and dropped at WM_NCDESTROY; messages outside that span go
// to DefWindowProcW. Most cases only edit TipState, and the visible work is left to show, hide and
// paint.
LRESULT CALLBACK tooltip_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    put_state(hwnd, std::make_shared<TipState>());
    // A tooltip is always a borderless pop-up of its own, whatever style
    // it was made with.
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    SetWindowLongPtrW(hwnd, GWL_STYLE,
                      (style & ~(WS_CHILD | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE | WS_BORDER)) | WS_POPUP);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  }
  auto sp = state_of<TipState>(hwnd);
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  TipState& s = *sp;
  // The wide messages are numbered in one run from TTM_ADDTOOLW to TTM_GETCURRENTTOOLW, apart from
  // their ANSI twins, so this range tells the shared cases below how to treat the text.
  const bool unicode = msg >= TTM_ADDTOOLW && msg <= TTM_GETCURRENTTOOLW;
  if (auto done = controls::painting_message(hwnd, msg, wparam, [&](HDC hdc) { paint(hwnd, s, hdc); })) return *done;
  switch (msg) {
    case WM_DESTROY:
      // Done while the state still exists, so no watched window goes on listing this tip after it
      // is gone.
      unwatch_all(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wparam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEMOVE:
      // The pointer reached the tip itself: it is in the way, so it goes.
      hide(hwnd, s);
      return 0;
    case WM_TIMER:
      if (wparam == kShowTimer) {
        // Windows timers repeat until killed, so each is stopped at its first tick.
        KillTimer(hwnd, kShowTimer);
        if (!s.suppressed) show(hwnd, s);
      } else if (wparam == kPopTimer) {
        KillTimer(hwnd, kPopTimer);
        hide(hwnd, s);
        s.suppressed = true;  // until the pointer moves to another tool
      }
      return 0;
    case TTM_ACTIVATE:
      // While inactive, relay still tracks the pointer and may start the timer; it is show that
      // refuses.
      s.active = wparam != 0;
      if (!s.active) {
        KillTimer(hwnd, kShowTimer);
        hide(hwnd, s);
      }
      return 0;
    case TTM_SETDELAYTIME: {
      // The delay is a signed 16-bit value: 0xFFFF reads as -1 and restores the default, and 32767
      // ms is the longest possible.
      const int t = static_cast<SHORT>(LOWORD(lparam));
      switch (wparam) {
        case TTDT_AUTOMATIC: {
          // The other two delays follow from the base: 200 gives an auto-pop of 2000 and a reshow
          // of 40, while a negative value gives the usual 500, 5000 and 100.
          const UINT base = t < 0 ? 500u : static_cast<UINT>(t);
          s.initial = base;
          s.autopop = base * 10;
          s.reshow = base / 5;
          break;
        }
        case TTDT_INITIAL: s.initial = t < 0 ? 500u : static_cast<UINT>(t); break;
        case TTDT_AUTOPOP: s.autopop = t < 0 ? 5000u : static_cast<UINT>(t); break;
        case TTDT_RESHOW: s.reshow = t < 0 ? 100u : static_cast<UINT>(t); break;
        default: break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      switch (wparam) {
        case TTDT_INITIAL: return s.initial;
        case TTDT_AUTOPOP: return s.autopop;
        case TTDT_RESHOW: return s.reshow;
        default: return s.initial;
      }
    case TTM_ADDTOOLW:
    case TTM_ADDTOOLA: {
      Tool t;
      if (!read_tool(reinterpret_cast<const void*>(lparam), unicode, t, true)) return FALSE;
      // Adding a tool whose hwnd and id are already listed replaces it, which keeps the key unique
      // for find_tool.
      const int existing = find_tool(s, t.hwnd, t.id);
      if (existing >= 0) s.tools[static_cast<size_t>(existing)] = t;
      else s.tools.push_back(t);
      if (t.flags & TTF_SUBCLASS) watch(hwnd, tool_window(t));
      return TRUE;
    }
    case TTM_DELTOOLW:
    case TTM_DELTOOLA: {
      Tool t;
      if (!read_tool(reinterpret_cast<const void*>(lparam), unicode, t, false)) return 0;
      const int i = find_tool(s, t.hwnd, t.id);
      if (i < 0) return 0;
      if (i == s.current) {
        KillTimer(hwnd, kShowTimer);
        // The tip must go before the tool is erased and current reset, or TTN_POP could not name
        // it.
        hide(hwnd, s);
        s.current = -1;
      } else if (i < s.current) {
        // The tools behind the removed one move down by a place: with current at 2, deleting tool
        // 0 makes it 1.
        --s.current;
      }
      s.tools.erase(s.tools.begin() + i);
      return 0;
    }
    case TTM_NEWTOOLRECTW:
    case TTM_NEWTOOLRECTA: {
      Tool t;
      if (!read_tool(reinterpret_cast<const void*>(lparam), unicode, t, false)) return 0;
      const int i = find_tool(s, t.hwnd, t.id);
      if (i >= 0) s.tools[static_cast<size_t>(i)].rect = t.rect;
      return 0;
    }
    case TTM_UPDATETIPTEXTW:
    case TTM_UPDATETIPTEXTA: {
      Tool t;
      if (!read_tool(reinterpret_cast<const void*>(lparam), unicode, t, true)) return 0;
      const int i = find_tool(s, t.hwnd, t.id);
      if (i < 0) return 0;
      Tool& have = s.tools[static_cast<size_t>(i)];
      have.text = t.text;
      have.text_id = t.text_id;
      have.callback = t.callback;
      // hinst matters only to a resource text, so a plain text leaves the stored one alone. Flags,
      // rectangle and lParam are kept as well.
      if (t.text_id) have.hinst = t.hinst;
      if (s.shown && i == s.current) {
        // paint draws shown_text and not the tool's text, so a visible tip needs the new text
        // fetched before it is invalidated.
        s.shown_text = text_of(hwnd, s, i);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case TTM_SETTOOLINFOW:
    case TTM_SETTOOLINFOA: {
      Tool t;
      if (!read_tool(reinterpret_cast<const void*>(lparam), unicode, t, true)) return 0;
      const int i = find_tool(s, t.hwnd, t.id);
      if (i >= 0) s.tools[static_cast<size_t>(i)] = t;
      return 0;
    }
    case TTM_GETTOOLINFOW:
    case TTM_GETTOOLINFOA: {
      Tool t;
      if (!read_tool(reinterpret_cast<const void*>(lparam), unicode, t, false)) return FALSE;
      const int i = find_tool(s, t.hwnd, t.id);
      if (i < 0) return FALSE;
      write_tool(hwnd, s, i, reinterpret_cast<void*>(lparam), unicode, 0);
      return TRUE;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s.tools.size());
    case TTM_ENUMTOOLSW:
    case TTM_ENUMTOOLSA: {
      const int i = static_cast<int>(wparam);
      if (!lparam || i < 0 || i >= static_cast<int>(s.tools.size())) return FALSE;
      UINT size = 0;
      std::memcpy(&size, reinterpret_cast<const void*>(lparam), sizeof size);
      // Checked here because write_tool would raise a smaller size and write beyond the caller's
      // structure.
      if (size < TTTOOLINFOW_V1_SIZE) return FALSE;
      write_tool(hwnd, s, i, reinterpret_cast<void*>(lparam), unicode, 0);
      return TRUE;
    }
    case TTM_GETCURRENTTOOLW:
    case TTM_GETCURRENTTOOLA: {
      if (s.current < 0 || !s.shown) return FALSE;
      // A null lParam merely asks whether a tip is showing.
      if (lparam) {
        UINT size = 0;
        std::memcpy(&size, reinterpret_cast<const void*>(lparam), sizeof size);
        if (size < TTTOOLINFOW_V1_SIZE) return FALSE;
        write_tool(hwnd, s, s.current, reinterpret_cast<void*>(lparam), unicode, 0);
      }
      return TRUE;
    }
    case TTM_GETTEXTW:
    case TTM_GETTEXTA: {
      Tool t;
      if (!read_tool(reinterpret_cast<const void*>(lparam), unicode, t, false)) return 0;
      const int i = find_tool(s, t.hwnd, t.id);
      TOOLINFOW ti{};
      // read_tool has already made sure that cbSize covers the first version, whose last field is
      // lpszText.
      std::memcpy(&ti, reinterpret_cast<const void*>(lparam), TTTOOLINFOW_V1_SIZE);
      if (!ti.lpszText || IS_INTRESOURCE(ti.lpszText)) return 0;
      // wParam gives the buffer's size; older callers gave none (80).
      const size_t room = wparam ? static_cast<size_t>(wparam) : 80;
      // An unknown tool gives an empty string, so the caller's buffer is still terminated.
      const std::u16string text = i >= 0 ? text_of(hwnd, s, i) : std::u16string();
      if (unicode) {
        // Leaves a place for the terminator: with room for 80, a text of 100 characters is cut to
        // 79. The ANSI branch counts bytes after conversion instead.
        const size_t n = std::min(text.size(), room - 1);
        std::copy_n(text.data(), n, reinterpret_cast<char16_t*>(ti.lpszText));
        reinterpret_cast<char16_t*>(ti.lpszText)[n] = 0;
      } else {
        const std::string a = wide_to_multibyte(text, CP_ACP);
        const size_t n = std::min(a.size(), room - 1);
        std::copy_n(a.data(), n, reinterpret_cast<char*>(ti.lpszText));
        reinterpret_cast<char*>(ti.lpszText)[n] = 0;
      }
      return 0;
    }
    case TTM_HITTESTW:
    case TTM_HITTESTA: {
      auto* info = reinterpret_cast<TTHITTESTINFOW*>(lparam);
      if (!info) return FALSE;
      const int i = tool_at(s, info->hwnd, info->pt);
      if (i < 0) return FALSE;
      // The caller's ti is at least the first version; its cbSize may say more.
      if (info->ti.cbSize < TTTOOLINFOW_V1_SIZE) info->ti.cbSize = TTTOOLINFOW_V1_SIZE;
      write_tool(hwnd, s, i, &info->ti, unicode, 0);
      return TRUE;
    }
    case TTM_RELAYEVENT: {
      const auto* m = reinterpret_cast<const MSG*>(lparam);
      if (m && is_mouse(m->message)) relay(hwnd, s, m->hwnd, m->message, POINT{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)});
      return 0;
    }
    case TTM_POP:
      KillTimer(hwnd, kShowTimer);
      // current is left as it is, and relay starts no timer for moves within the same tool, so the
      // tip returns only after the pointer has entered a tool anew.
      hide(hwnd, s);
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = s.max_width;
      s.max_width = static_cast<int>(lparam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return s.max_width;
    case TTM_SETTIPBKCOLOR:
      s.bk = static_cast<COLORREF>(wparam);
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      s.ink = static_cast<COLORREF>(wparam);
      return 0;
    case TTM_GETTIPBKCOLOR:
      return s.bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s.bk;
    case TTM_GETTIPTEXTCOLOR:
      return s.ink == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s.ink;
    case TTM_UPDATE:
      if (s.shown) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::commctl
