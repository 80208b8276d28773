// DefDlgProc: the window procedure of the dialog class. It calls the dialog
// procedure kept in DWLP_DLGPROC and applies Windows' return rule: a TRUE
// answer means "handled", and the message's result is then DWLP_MSGRESULT
// (cleared before each call); FALSE runs the default processing. The
// messages whose result is the answer itself (WM_INITDIALOG, WM_CTLCOLOR*,
// WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM, WM_QUERYDRAGICON) return the
// procedure's own value.
#include "ui/dialog/dialog-internal.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/errors.h"
#include "win/ui.h"

namespace kemaro::platform::ui {
bool proc_is_ansi(WNDPROC proc);
}

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

namespace {

constexpr UINT kQueryDragIcon = 0x0037;  // WM_QUERYDRAGICON

bool answers_itself(UINT msg) {
  switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case kQueryDragIcon:
      return true;
    default:
      return false;
  }
}

// Whether the window keeps the dialog slots (DLGWINDOWEXTRA bytes).
bool has_dialog_slots(HWND hwnd) {
  auto w = find_window_quiet(hwnd);
  if (!w) return false;
  UiLock lock(ui_mutex());
  return w->extra.size() >= DLGWINDOWEXTRA - 6;
}

bool usable(HWND dialog, HWND control) {
  if (!control || !IsWindow(control) || !IsChild(dialog, control)) return false;
  const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

void save_focus(HWND dialog, const std::shared_ptr<DialogInfo>& info) {
  HWND focus = GetFocus();
  if (focus && IsChild(dialog, focus)) info->saved_focus = focus;
}

void restore_focus(HWND dialog, const std::shared_ptr<DialogInfo>& info) {
  HWND target = usable(dialog, info->saved_focus) ? info->saved_focus : GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (target && usable(dialog, target)) {
    SetFocus(target);
    update_default_look(dialog, target);
  }
}

// WM_NEXTDLGCTL: LOWORD(lParam) TRUE: wParam is the control; else wParam 0
// is the next tab stop and non-zero the previous one.
void next_control(HWND dialog, WPARAM wparam, LPARAM lparam) {
  HWND target = nullptr;
  if (LOWORD(lparam)) {
    target = reinterpret_cast<HWND>(wparam);
  } else {
    HWND focus = GetFocus();
    if (focus && !IsChild(dialog, focus)) focus = nullptr;
    target = GetNextDlgTabItem(dialog, focus, wparam != 0);
  }
  if (target && IsWindow(target) && (target == dialog || IsChild(dialog, target))) set_dialog_focus(dialog, target);
}

// The dialog's default button id: the one DM_SETDEFID set, else the first
// control that answers DLGC_DEFPUSHBUTTON.
LRESULT default_id(HWND dialog, const std::shared_ptr<DialogInfo>& info) {
  if (info->def_id) return MAKELRESULT(info->def_id, DC_HASDEFID);
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (dialog_code(child) & DLGC_DEFPUSHBUTTON) return MAKELRESULT(GetDlgCtrlID(child), DC_HASDEFID);
  }
  return 0;
}

LRESULT default_processing(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool unicode) {
  auto plain = [&] {
    return unicode ? DefWindowProcW(hwnd, msg, wparam, lparam) : DefWindowProcA(hwnd, msg, wparam, lparam);
  };
  switch (msg) {
    case WM_ERASEBKGND: {
      HDC hdc = reinterpret_cast<HDC>(wparam);
      if (!hdc) return 0;
      // The brush is asked of the dialog itself, so its procedure may answer.
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessageW(hwnd, WM_CTLCOLORDLG, wparam, reinterpret_cast<LPARAM>(hwnd)));
      if (!brush) brush = reinterpret_cast<HBRUSH>(DefWindowProcW(hwnd, WM_CTLCOLORDLG, wparam, 0));
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(hdc, &client, brush);
      return 1;
    }
    case WM_ACTIVATE: {
      // The dialog never keeps the focus itself: its control gets it back.
      auto info = dialog_info(hwnd);
      if (!info) return 0;
      if (LOWORD(wparam) == WA_INACTIVE) {
        save_focus(hwnd, info);
      } else if (!HIWORD(wparam)) {
        restore_focus(hwnd, info);
      }
      return 0;
    }
    case WM_SETFOCUS:
      if (auto info = dialog_info(hwnd)) restore_focus(hwnd, info);
      return 0;
    case WM_SHOWWINDOW:
      if (!wparam) {
        if (auto info = dialog_info(hwnd)) save_focus(hwnd, info);
      }
      return plain();
    case WM_CLOSE: {
      // As the Cancel button: posted, unless that button is disabled.
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_NEXTDLGCTL:
      next_control(hwnd, wparam, lparam);
      return 0;
    case DM_GETDEFID: {
      auto info = dialog_info(hwnd);
      return info ? default_id(hwnd, info) : 0;
    }
    case DM_SETDEFID: {
      auto info = dialog_info(hwnd);
      if (!info) return FALSE;
      info->def_id = static_cast<WORD>(wparam);
      HWND focus = GetFocus();
      update_default_look(hwnd, focus && IsChild(hwnd, focus) ? focus : nullptr);
      return TRUE;
    }
    case DM_REPOSITION:
      return 0;
    case WM_GETFONT: {
      auto info = existing_dialog_info(hwnd);
      return info ? reinterpret_cast<LRESULT>(info->font) : 0;
    }
    case WM_SETFONT: {
      auto info = dialog_info(hwnd);
      if (info && reinterpret_cast<HFONT>(wparam) != info->font) {
        if (info->own_font && info->font) DeleteObject(info->font);
        info->font = reinterpret_cast<HFONT>(wparam);
        info->own_font = false;
      }
      return 0;
    }
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      // Not handled: the list box does its default action.
      return -1;
    case WM_NCDESTROY: {
      LRESULT r = plain();
      forget_dialog_info(hwnd);
      return r;
    }
    default:
      return plain();
  }
}

LRESULT def_dlg_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool unicode) {
  if (!find_window_quiet(hwnd)) return 0;
  DLGPROC proc = nullptr;
  const bool slots = has_dialog_slots(hwnd);
  if (slots) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
  }
  INT_PTR answer = 0;
  if (proc && proc != reinterpret_cast<DLGPROC>(DefDlgProcW) && proc != reinterpret_cast<DLGPROC>(DefDlgProcA)) {
    auto as_wndproc = reinterpret_cast<WNDPROC>(proc);
    answer = call_proc(as_wndproc, !proc_is_ansi(as_wndproc), hwnd, msg, wparam, lparam, unicode);
    if (!IsWindow(hwnd)) {
      // The procedure destroyed its dialog: nothing is left to do.
      if (msg == WM_NCDESTROY) forget_dialog_info(hwnd);
      return answers_itself(msg) ? answer : 0;
    }
  }
  if (answer) {
    if (answers_itself(msg)) return answer;
    return slots ? GetWindowLongPtrW(hwnd, DWLP_MSGRESULT) : 0;
  }
  if (msg == WM_INITDIALOG) return 0;
  return default_processing(hwnd, msg, wparam, lparam, unicode);
}

}  // namespace

namespace kemaro::platform::ui {

UINT dialog_code(HWND control, const MSG* msg) {
  if (!control || !IsWindow(control)) return 0;
  return static_cast<UINT>(SendMessageW(control, WM_GETDLGCODE, msg ? msg->wParam : 0,
                                        reinterpret_cast<LPARAM>(msg)));
}

void update_default_look(HWND dialog, HWND focus) {
  auto info = existing_dialog_info(dialog);
  if (!info) return;
  const UINT focus_code = focus ? dialog_code(focus) : 0;
  HWND target = nullptr;
  if (focus_code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    target = focus;
  } else {
    const LRESULT id = default_id(dialog, info);
    if (HIWORD(id) == DC_HASDEFID) target = GetDlgItem(dialog, LOWORD(id));
  }
  auto restyle = [](HWND button, DWORD type) {
    const DWORD style = static_cast<DWORD>(GetWindowLongW(button, GWL_STYLE));
    SendMessageW(button, BM_SETSTYLE, (style & 0xFFFF & ~static_cast<DWORD>(BS_TYPEMASK)) | type, TRUE);
  };
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (child != target && (dialog_code(child) & DLGC_DEFPUSHBUTTON)) restyle(child, BS_PUSHBUTTON);
  }
  // An owner-drawn button keeps its kind: made a push button it would lose
  // the owner's drawing.
  const bool owner_drawn =
      target && (static_cast<DWORD>(GetWindowLongW(target, GWL_STYLE)) & BS_TYPEMASK) == BS_OWNERDRAW;
  if (target && !owner_drawn && (dialog_code(target) & DLGC_UNDEFPUSHBUTTON)) restyle(target, BS_DEFPUSHBUTTON);
}

void set_dialog_focus(HWND dialog, HWND control) {
  if (!control || !IsWindow(control)) return;
  if (dialog_code(control) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
  SetFocus(control);
  if (auto info = existing_dialog_info(dialog)) {
    if (IsChild(dialog, control)) info->saved_focus = control;
  }
  update_default_look(dialog, control);
}

}  // namespace kemaro::platform::ui

LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return def_dlg_proc(hDlg, Msg, wParam, lParam, true);
}

LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return def_dlg_proc(hDlg, Msg, wParam, lParam, false);
}
