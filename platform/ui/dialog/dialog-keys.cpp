// IsDialogMessage: the keyboard interface of a dialog. The control with the
// focus is asked first (WM_GETDLGCODE with the message) what it wants;
// keys it does not want move the focus or act for the dialog:
//   Tab / Shift+Tab   the next / previous WS_TABSTOP control (WM_NEXTDLGCTL)
//   arrow keys        the next / previous control of the WS_GROUP; a radio
//                     button reached this way is clicked
//   Enter             the focused push button, else the default button
//                     (WM_COMMAND with BN_CLICKED; IDOK when there is none)
//   Escape            WM_COMMAND IDCANCEL
//   Alt+letter, and a letter the focus does not take: the control whose text
//                     has that mnemonic ("&Name")
// F1 travels on to DefWindowProc, which sends WM_HELP. Every other message
// for the dialog or its controls is translated and dispatched here.
#include <cwctype>
#include <vector>

#include "ui/dialog/dialog-internal.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/ui.h"

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

namespace {

void dispatch(MSG* msg, bool unicode) {
  TranslateMessage(msg);
  if (unicode) {
    DispatchMessageW(msg);
  } else {
    DispatchMessageA(msg);
  }
}

std::u16string text_of(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

char16_t fold(char16_t c) { return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c))); }

// The mnemonic of a text: the character after a single '&' ("&&" is a
// literal ampersand); 0 for none.
char16_t mnemonic_of(const std::u16string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return fold(text[i + 1]);
  }
  return 0;
}

void all_controls(HWND parent, std::vector<HWND>& out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
      all_controls(child, out);
    } else {
      out.push_back(child);
    }
  }
}

// Acts on the control whose mnemonic is `c`, searching from the one after
// the focus; false when no control has it.
bool mnemonic(HWND dialog, char16_t c) {
  c = fold(c);
  if (!c) return false;
  std::vector<HWND> controls;
  all_controls(dialog, controls);
  if (controls.empty()) return false;
  HWND focus = GetFocus();
  size_t start = 0;
  for (size_t i = 0; i < controls.size(); ++i) {
    if (controls[i] == focus) start = i + 1;
  }
  for (size_t k = 0; k < controls.size(); ++k) {
    HWND h = controls[(start + k) % controls.size()];
    if (!IsWindowVisible(h) || !IsWindowEnabled(h)) continue;
    const UINT code = dialog_code(h);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    if ((code & DLGC_STATIC) && (style & SS_NOPREFIX)) continue;
    if (!(code & (DLGC_STATIC | DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)))
      continue;
    if (mnemonic_of(text_of(h)) != c) continue;
    const bool group_box = (code & DLGC_STATIC) || (style & BS_TYPEMASK) == BS_GROUPBOX;
    if (group_box) {
      // A label or group box hands the focus to the control after it.
      if (HWND next = GetNextDlgTabItem(dialog, h, FALSE)) set_dialog_focus(dialog, next);
      return true;
    }
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      SendMessageW(h, BM_CLICK, 0, 0);
    } else {
      set_dialog_focus(dialog, h);
      SendMessageW(h, BM_CLICK, 0, 0);
    }
    return true;
  }
  return false;
}

void press_default(HWND dialog, HWND focus, UINT focus_code) {
  if (focus && (focus_code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsWindowEnabled(focus)) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED), reinterpret_cast<LPARAM>(focus));
    return;
  }
  const LRESULT id = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(id) == DC_HASDEFID) {
    HWND button = GetDlgItem(dialog, LOWORD(id));
    if (button && !IsWindowEnabled(button)) {
      MessageBeep(0);
      return;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(LOWORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return;
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

BOOL is_dialog_message(HWND dialog, MSG* msg, bool unicode) {
  if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  const UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) {
    dispatch(msg, unicode);
    return TRUE;
  }
  HWND focus = msg->hwnd;
  const UINT code = dialog_code(focus, msg);
  if (m == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_TAB:
        if (!(code & DLGC_WANTTAB)) {
          const bool back = GetKeyState(VK_SHIFT) & 0x8000;
          SendMessageW(dialog, WM_NEXTDLGCTL, back ? 1 : 0, 0);
          return TRUE;
        }
        break;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (!(code & DLGC_WANTARROWS)) {
          const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dialog, focus == dialog ? nullptr : focus, back);
          if (next && next != focus) {
            set_dialog_focus(dialog, next);
            if (dialog_code(next) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        break;
      case VK_RETURN:
        if (!(code & DLGC_WANTALLKEYS)) {
          press_default(dialog, focus == dialog ? nullptr : focus, code);
          return TRUE;
        }
        break;
      case VK_ESCAPE:
        if (!(code & DLGC_WANTALLKEYS)) {
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
          return TRUE;
        }
        break;
      default:
        break;
    }
    dispatch(msg, unicode);
    return TRUE;
  }
  if (m == WM_CHAR) {
    // The characters of the keys handled above never reach a control that
    // does not want them.
    if (!(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))) {
      const auto c = static_cast<char16_t>(msg->wParam);
      if (c == u'\t' || c == u'\r' || c == 0x1B) return TRUE;
      if (mnemonic(dialog, c)) return TRUE;
    }
    dispatch(msg, unicode);
    return TRUE;
  }
  // WM_SYSCHAR: Alt+letter.
  if (mnemonic(dialog, static_cast<char16_t>(msg->wParam))) return TRUE;
  dispatch(msg, unicode);
  return TRUE;
}

}  // namespace

BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) { return is_dialog_message(hDlg, lpMsg, true); }
BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg) { return is_dialog_message(hDlg, lpMsg, false); }
