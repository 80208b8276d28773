// The "SysIPAddress32" class: four number fields (child edits taking
// digits only) separated by dots. A field holds 0..255 (or the range
// IPM_SETRANGE gave it): a typed number above it becomes the maximum. A
// third digit, "." or a space moves on to the next field, Backspace in an
// empty field and the arrow keys at a field's ends move between fields.
// The parent hears EN_CHANGE (WM_COMMAND with the control's id) for each
// change a person makes, and IPN_FIELDCHANGED when a person leaves a
// field they changed; its answer may change the field's value. Messages
// (IPM_SETADDRESS, IPM_CLEARADDRESS) change the fields silently.
#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "ui/commctl/commctl-internal.h"
#include "win/ui.h"

namespace kemaro::platform::ui::commctl {

namespace {

// Four subclassed edit controls are made to act as one. A key reaches field_proc first, which
// moves between fields, drops the key or passes it to the edit's former procedure; the edit's
// EN_CHANGE then comes to ipaddress_proc, which marks the field dirty and tells the parent. When
// focus leaves a dirty field, field_changed reports its value and writes back the answer. The
// IpState of the control is shared by both procedures, and the fields() map leads from an edit to
// its control, index and former procedure.
constexpr int kFields = 4;

struct IpState {
  std::array<HWND, kFields> fields{};
  // The minimum is applied when a changed field is left, not while typing: with a minimum of 10, a
  // person has to get past "1" to reach "12".
  std::array<BYTE, kFields> low{0, 0, 0, 0};
  std::array<BYTE, kFields> high{255, 255, 255, 255};
  std::array<bool, kFields> dirty{};  // changed by a person since it was entered
  HFONT font = nullptr;
  bool quiet = false;  // the control is writing its own fields
  // True while focus is in one of the four fields. It lets the parent hear a single EN_SETFOCUS
  // and EN_KILLFOCUS for the whole control as focus moves among them.
  bool had_focus = false;
};

// What field_proc must know about an edit: the owning control, its place from 0 to 3, and the
// procedure it had before subclassing, which still does the editing.
struct Field {
  HWND control;
  int index;
  WNDPROC proc;
};
std::mutex& fields_lock() {
  static std::mutex m;
  return m;
}
// Guarded by fields_lock, and not freed, so no static destructor runs on it.
std::map<HWND, Field>& fields() {
  static auto* m = new std::map<HWND, Field>;
  return *m;
}

// The buffer has one unit more than the reported length for the terminator, then shrinks to what
// was really copied: "192" takes 4 units and ends as 3.
std::u16string text_of(HWND h) {
  std::u16string t(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(h, reinterpret_cast<LPWSTR>(t.data()), static_cast<int>(t.size()))));
  return t;
}

// A field's value, or -1 when it is blank.
int value_of(HWND field) {
  const std::u16string t = text_of(field);
  if (t.empty()) return -1;
  int v = 0;
  for (char16_t c : t) {
    if (c < u'0' || c > u'9') return -1;
    // Capping at 999 keeps long text from overflowing the int. A character that is not a digit
    // makes the whole field count as blank.
    v = std::min(v * 10 + (c - u'0'), 999);
  }
  return v;
}

// A negative value empties the field. The quiet flag covers the EN_CHANGE sent during
// SetWindowTextW, so writes made here neither mark the field dirty nor reach the parent.
void set_field(IpState& s, int i, int value) {
  s.quiet = true;
  std::u16string t;
  if (value >= 0) {
    for (char c : std::to_string(value)) t.push_back(static_cast<char16_t>(c));
  }
  SetWindowTextW(s.fields[static_cast<size_t>(i)], reinterpret_cast<LPCWSTR>(t.c_str()));
  s.quiet = false;
}

// Four equal fields with three gaps for the dots. With a client width of 155 and a gap of 5, width
// is (155 - 15) / 4 = 35 and the fields start at 0, 40, 80 and 120. A remainder of the division
// stays empty at the right.
void layout(HWND hwnd, IpState& s) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int dot = std::max(4, controls::text_width(s.font, u".") + 2);
  const int width = std::max(0, (client.right - 3 * dot) / kFields);
  for (int i = 0; i < kFields; ++i) {
    if (s.fields[static_cast<size_t>(i)]) {
      MoveWindow(s.fields[static_cast<size_t>(i)], i * (width + dot), 0, width, client.bottom, TRUE);
    }
  }
}

// Tells the parent a field was left after a change; its answer may
// replace the value, which is then kept within the field's range.
void field_changed(HWND hwnd, IpState& s, int i) {
  if (!s.dirty[static_cast<size_t>(i)]) return;
  // Cleared before the parent is told, so that a focus change made from its handler does not
  // report the same edit again.
  s.dirty[static_cast<size_t>(i)] = false;
  HWND field = s.fields[static_cast<size_t>(i)];
  int v = value_of(field);
  if (v >= 0) {
    v = std::clamp(v, static_cast<int>(s.low[static_cast<size_t>(i)]), static_cast<int>(s.high[static_cast<size_t>(i)]));
  }
  NMIPADDRESS nm{};
  nm.iField = i;
  nm.iValue = v;
  send_notify(hwnd, &nm.hdr, IPN_FIELDCHANGED);
  // The parent may have destroyed the control while handling the notification.
  if (!IsWindow(field)) return;
  int want = nm.iValue;
  if (want >= 0) {
    want = std::clamp(want, static_cast<int>(s.low[static_cast<size_t>(i)]), static_cast<int>(s.high[static_cast<size_t>(i)]));
  }
  // Writes only when something differs. "05" already has the value 5, so the second test catches
  // the leading zero and rewrites it as "5". With a minimum of 10, a typed 5 is reported and
  // rewritten as 10. An answer below zero blanks the field.
  if (want != value_of(field) || (want >= 0 && text_of(field).size() > 1 && text_of(field)[0] == u'0')) {
    set_field(s, i, want);
  }
}

// An index outside 0 to 3 does nothing, so callers may ask for the field after the last. Moving
// focus runs WM_KILLFOCUS in the field being left, and with it field_changed, before the selection
// is set here.
void go_to(IpState& s, int i, bool select_all, bool at_end = false) {
  if (i < 0 || i >= kFields) return;
  HWND f = s.fields[static_cast<size_t>(i)];
  SetFocus(f);
  const int len = GetWindowTextLengthW(f);
  if (select_all) SendMessageW(f, EM_SETSEL, 0, -1);
  else SendMessageW(f, EM_SETSEL, at_end ? len : 0, at_end ? len : 0);
}

LRESULT CALLBACK field_proc(HWND field, UINT msg, WPARAM wparam, LPARAM lparam) {
  Field f{};
  {
    std::lock_guard guard(fields_lock());
    auto it = fields().find(field);
    if (it == fields().end()) return DefWindowProcW(field, msg, wparam, lparam);
    // The entry is copied so the lock can be released before messages are handled: the handlers
    // send messages to other fields, which come back into this procedure, and a std::mutex cannot
    // be locked twice by one thread. The copy also lets WM_NCDESTROY reach the old procedure after
    // its entry is erased.
    f = it->second;
    if (msg == WM_NCDESTROY) fields().erase(it);
  }
  auto sp = state_of<IpState>(f.control);
  if (!sp) return CallWindowProcW(f.proc, field, msg, wparam, lparam);
  IpState& s = *sp;
  DWORD sel_start = 0, sel_end = 0;
  auto selection = [&] {
    SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&sel_start), reinterpret_cast<LPARAM>(&sel_end));
  };
  switch (msg) {
    case WM_CHAR: {
      const auto c = static_cast<char16_t>(wparam);
      if (c == u'.' || c == u' ') {
        // In an empty field the separator is swallowed without moving, so typing two dots does not
        // skip a field.
        if (!text_of(field).empty()) go_to(s, f.index + 1, true);
        return 0;
      }
      if (c >= u'0' && c <= u'9') {
        selection();
        // With a selection the digit replaces text, so a field of three digits can still take it.
        const bool replacing = sel_end > sel_start;
        if (!replacing && text_of(field).size() >= 3) {
          // A full field: the digit starts the next one.
          if (f.index + 1 < kFields) {
            // go_to selects the next field's text, so the digit sent on replaces what was there.
            // Typing 1 after "192" leaves 192 and starts the next field with 1. In the last field
            // the digit is dropped.
            go_to(s, f.index + 1, true);
            SendMessageW(s.fields[static_cast<size_t>(f.index + 1)], WM_CHAR, wparam, lparam);
          }
          return 0;
        }
        const LRESULT r = CallWindowProcW(f.proc, field, msg, wparam, lparam);
        // The limit is checked after the edit has inserted the digit, since the caret may be
        // anywhere: with a maximum of 255, "25" followed by 6 gives 256 and is replaced by 255.
        const int v = value_of(field);
        if (v > s.high[static_cast<size_t>(f.index)]) {
          // Too large: the field shows its maximum instead.
          s.dirty[static_cast<size_t>(f.index)] = true;
          set_field(s, f.index, s.high[static_cast<size_t>(f.index)]);
          // Focus stays here with the text selected, so the next digit starts the number again.
          SendMessageW(field, EM_SETSEL, 0, -1);
          MessageBeep(MB_ICONEXCLAMATION);
          // The correction was written quietly, so this tells the parent about it.
          SendMessageW(GetParent(f.control), WM_COMMAND,
                       MAKEWPARAM(GetWindowLongPtrW(f.control, GWLP_ID), EN_CHANGE),
                       reinterpret_cast<LPARAM>(f.control));
          return r;
        }
        if (text_of(field).size() >= 3 && f.index + 1 < kFields) go_to(s, f.index + 1, true);
        return r;
      }
      if (c == u'\b') {
        selection();
        // At the start of a field there is nothing to delete. The caret goes to the end of the
        // previous field, and if this field is empty the key is handed on as well; with text to
        // its right the caret merely moves.
        if (text_of(field).empty() || (sel_start == 0 && sel_end == 0)) {
          if (f.index > 0) {
            go_to(s, f.index - 1, false, true);
            if (text_of(field).empty()) {
              // Backspace in an empty field deletes into the previous one.
              SendMessageW(s.fields[static_cast<size_t>(f.index - 1)], WM_CHAR, wparam, lparam);
            }
          }
          return 0;
        }
        return CallWindowProcW(f.proc, field, msg, wparam, lparam);
      }
      // Control characters, such as those Ctrl+C and Ctrl+V produce, go to the edit; other
      // characters are refused with a beep.
      if (c < 32) return CallWindowProcW(f.proc, field, msg, wparam, lparam);
      MessageBeep(MB_OK);
      return 0;
    }
    case WM_KEYDOWN: {
      selection();
      const int len = GetWindowTextLengthW(field);
      // The caret crosses to a neighbour only from the very edge and with nothing selected;
      // elsewhere the arrow keys work as usual within the edit.
      if ((wparam == VK_LEFT) && sel_start == 0 && sel_end == 0 && f.index > 0) {
        go_to(s, f.index - 1, false, true);
        return 0;
      }
      if ((wparam == VK_RIGHT) && static_cast<int>(sel_start) == len && static_cast<int>(sel_end) == len &&
          f.index + 1 < kFields) {
        go_to(s, f.index + 1, false);
        return 0;
      }
      // With Shift held, Home and End stay with the edit, which extends the selection inside the
      // field.
      if (wparam == VK_HOME && f.index > 0 && (GetKeyState(VK_SHIFT) & 0x8000) == 0) {
        go_to(s, 0, false);
        return 0;
      }
      if (wparam == VK_END && f.index + 1 < kFields && (GetKeyState(VK_SHIFT) & 0x8000) == 0) {
        go_to(s, kFields - 1, false, true);
        return 0;
      }
      return CallWindowProcW(f.proc, field, msg, wparam, lparam);
    }
    case WM_KILLFOCUS: {
      const LRESULT r = CallWindowProcW(f.proc, field, msg, wparam, lparam);
      // Reported before EN_KILLFOCUS, so the parent has the corrected value by the time it hears
      // that the control lost focus.
      field_changed(f.control, s, f.index);
      HWND to = reinterpret_cast<HWND>(wparam);
      // wparam is the window gaining focus. If that is another of the four fields, the control as
      // a whole keeps its focus.
      const bool inside = std::find(s.fields.begin(), s.fields.end(), to) != s.fields.end();
      if (!inside && s.had_focus) {
        s.had_focus = false;
        SendMessageW(GetParent(f.control), WM_COMMAND, MAKEWPARAM(GetWindowLongPtrW(f.control, GWLP_ID), EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(f.control));
      }
      return r;
    }
    case WM_SETFOCUS: {
      const LRESULT r = CallWindowProcW(f.proc, field, msg, wparam, lparam);
      if (!s.had_focus) {
        s.had_focus = true;
        SendMessageW(GetParent(f.control), WM_COMMAND, MAKEWPARAM(GetWindowLongPtrW(f.control, GWLP_ID), EN_SETFOCUS),
                     reinterpret_cast<LPARAM>(f.control));
      }
      return r;
    }
    case WM_GETDLGCODE:
      // Without this a dialog would take the arrow keys to move between its controls.
      return CallWindowProcW(f.proc, field, msg, wparam, lparam) | DLGC_WANTARROWS;
    default:
      return CallWindowProcW(f.proc, field, msg, wparam, lparam);
  }
}

// The gaps are taken from where the edits really are, converted from screen to client coordinates,
// so the dots stay in line with layout without repeating its arithmetic.
void paint(HWND hwnd, const IpState& s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  const bool enabled = IsWindowEnabled(hwnd);
  controls::fill_colour(hdc, client, enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  const COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  for (int i = 0; i + 1 < kFields; ++i) {
    RECT f{};
    if (!s.fields[static_cast<size_t>(i)] || !s.fields[static_cast<size_t>(i + 1)]) continue;
    RECT a, b;
    GetWindowRect(s.fields[static_cast<size_t>(i)], &a);
    GetWindowRect(s.fields[static_cast<size_t>(i + 1)], &b);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&a), 2);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&b), 2);
    f = RECT{a.right, client.top, b.left, client.bottom};
    controls::draw_text(hdc, s.font, f, u".", ink, controls::TextStyle{controls::kCentre | controls::kVCentre});
  }
}

}  // namespace

LRESULT CALLBACK ipaddress_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    put_state(hwnd, std::make_shared<IpState>());
    // A sunken field however it was made, as Windows' control is: the
    // window system draws the client edge around the four fields.
    const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if (!(ex & WS_EX_CLIENTEDGE)) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex | WS_EX_CLIENTEDGE);
  }
  auto sp = state_of<IpState>(hwnd);
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no state and get default
  // handling.
  if (!sp) return DefWindowProcW(hwnd, msg, wparam, lparam);
  IpState& s = *sp;
  switch (msg) {
    case WM_CREATE: {
      for (int i = 0; i < kFields; ++i) {
        HWND f = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Edit"), nullptr,
                                 WS_CHILD | WS_VISIBLE | ES_CENTER | ES_NUMBER, 0, 0, 10, 10, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(i)), nullptr, nullptr);
        // -1 from WM_CREATE makes the creation of the whole control fail.
        if (!f) return -1;
        SendMessageW(f, EM_LIMITTEXT, 3, 0);
        s.fields[static_cast<size_t>(i)] = f;
        auto old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(f, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&field_proc)));
        std::lock_guard guard(fields_lock());
        // The old procedure is known only once it has been swapped out, so the entry follows the
        // swap; until it is in the map field_proc would give messages for this edit to
        // DefWindowProcW.
        fields()[f] = Field{hwnd, i, old};
      }
      layout(hwnd, s);
      return 0;
    }
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SIZE:
      layout(hwnd, s);
      return 0;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wparam);
      for (HWND f : s.fields) {
        if (f) SendMessageW(f, WM_SETFONT, wparam, lparam);
      }
      // The gap depends on the width of a dot in the font, so the fields are placed again.
      layout(hwnd, s);
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_ERASEBKGND:
      // paint fills the whole client area, so erasing first would add nothing but flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A DC passed in wparam is drawn into directly; BeginPaint and EndPaint are used as a pair
      // only without one.
      HDC hdc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      paint(hwnd, s, hdc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      // The fields take the colours the parent gives the whole control.
      return SendMessageW(GetParent(hwnd), msg, wparam, reinterpret_cast<LPARAM>(hwnd));
    case WM_ENABLE:
      for (HWND f : s.fields) {
        if (f) EnableWindow(f, wparam != 0);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      go_to(s, 0, true);
      return 0;
    case WM_LBUTTONDOWN:
      // A press on a dot or the margin goes to the first field.
      go_to(s, 0, true);
      return 0;
    case WM_COMMAND: {
      const int code = HIWORD(wparam);
      const HWND from = reinterpret_cast<HWND>(lparam);
      const auto it = std::find(s.fields.begin(), s.fields.end(), from);
      if (it == s.fields.end()) return 0;
      // Edits by a person arrive with quiet off; text written by set_field is ignored here.
      if (code == EN_CHANGE && !s.quiet) {
        s.dirty[static_cast<size_t>(it - s.fields.begin())] = true;
        SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetWindowLongPtrW(hwnd, GWLP_ID), EN_CHANGE),
                     reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    }
    case IPM_CLEARADDRESS:
      for (int i = 0; i < kFields; ++i) set_field(s, i, -1);
      // Dropping the marks also discards an edit not yet reported, so leaving the field later
      // sends no IPN_FIELDCHANGED for it.
      s.dirty = {};
      return 0;
    case IPM_SETADDRESS: {
      const DWORD a = static_cast<DWORD>(lparam);
      // The first field is the highest byte: 0xC0A80001 shows as 192, 168, 0 and 1. The ranges are
      // not applied to these values.
      const int parts[kFields] = {static_cast<int>(FIRST_IPADDRESS(a)), static_cast<int>(SECOND_IPADDRESS(a)),
                                  static_cast<int>(THIRD_IPADDRESS(a)), static_cast<int>(FOURTH_IPADDRESS(a))};
      for (int i = 0; i < kFields; ++i) set_field(s, i, parts[i]);
      s.dirty = {};
      return TRUE;
    }
    case IPM_GETADDRESS: {
      DWORD a = 0;
      int filled = 0;
      for (int i = 0; i < kFields; ++i) {
        int v = value_of(s.fields[static_cast<size_t>(i)]);
        if (v >= 0) {
          ++filled;
          // Keeps a larger number from spilling into the neighbouring byte. The fields 10, blank,
          // 0, 1 give 0x0A000001 and the answer 3, as a blank counts as zero in the address but
          // not as filled.
          v = std::min(v, 255);
        } else {
          v = 0;
        }
        a |= static_cast<DWORD>(v) << (8 * (kFields - 1 - i));
      }
      if (lparam) *reinterpret_cast<DWORD*>(lparam) = a;
      return filled;
    }
    case IPM_ISBLANK:
      for (HWND f : s.fields) {
        if (value_of(f) >= 0) return FALSE;
      }
      return TRUE;
    case IPM_SETRANGE: {
      const int i = static_cast<int>(wparam);
      if (i < 0 || i >= kFields) return FALSE;
      // The low byte is the minimum and the next one the maximum: 0xFF0A means 10 to 255. Text
      // already in the field is left alone.
      const BYTE lo = LOBYTE(LOWORD(lparam)), hi = HIBYTE(LOWORD(lparam));
      if (lo > hi) return FALSE;
      s.low[static_cast<size_t>(i)] = lo;
      s.high[static_cast<size_t>(i)] = hi;
      return TRUE;
    }
    case IPM_SETFOCUS: {
      const int i = static_cast<int>(wparam);
      if (i >= 0 && i < kFields) {
        go_to(s, i, true);
      } else {
        // Out of range: the first blank field, else the first.
        int blank = 0;
        for (int k = 0; k < kFields; ++k) {
          if (value_of(s.fields[static_cast<size_t>(k)]) < 0) {
            blank = k;
            break;
          }
        }
        go_to(s, blank, true);
      }
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace kemaro::platform::ui::commctl
