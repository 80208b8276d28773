// A message box as a real window: an owned "#32770" pop-up with the text
// and one button per answer, shown and painted (so tests can capture it)
// while its responder answers. The owner is disabled while the box is up;
// a task-modal box without an owner disables the thread's top-level
// windows instead.
#include <algorithm>

#include "kemaro/ui-driver.h"
#include "ui/ui-responder.h"
#include "ui/ui-modal.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/ui.h"

namespace kemaro::platform {

namespace {

const char16_t* button_text(int id) {
  switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"Abort";
    case IDRETRY: return u"Retry";
    case IDIGNORE: return u"Ignore";
    case IDYES: return u"Yes";
    case IDNO: return u"No";
    case IDHELP: return u"Help";
    case IDTRYAGAIN: return u"Try Again";
    case IDCONTINUE: return u"Continue";
    default: return u"";
  }
}

// The id of the box's text, as Windows gives it.
constexpr int kTextId = 0xFFFF;

// What the person pressed in a box shown on a display.
struct PersonAnswer {
  std::vector<int> buttons;
  int chosen = 0;
  WNDPROC previous = nullptr;
};
// The boxes of this thread that a person answers (boxes nest).
thread_local std::vector<std::pair<HWND, PersonAnswer*>> person_boxes;
PersonAnswer* person_of(HWND hwnd) {
  for (auto& [box, person] : person_boxes)
    if (box == hwnd) return person;
  return nullptr;
}

LRESULT CALLBACK person_box_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  PersonAnswer* person = person_of(hwnd);
  if (person) {
    const auto has = [&](int id) { return std::find(person->buttons.begin(), person->buttons.end(), id) != person->buttons.end(); };
    if (msg == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
      int id = LOWORD(wparam);
      // IDCANCEL comes from Escape too; a box without Cancel ignores it,
      // except an OK-only box, where Escape means OK.
      if (id == IDCANCEL && !has(IDCANCEL)) id = person->buttons.size() == 1 && has(IDOK) ? IDOK : 0;
      if (id && id != IDHELP && has(id)) person->chosen = id;
      return 0;
    }
    if (msg == WM_CLOSE) {
      if (has(IDCANCEL)) person->chosen = IDCANCEL;
      else if (person->buttons.size() == 1 && has(IDOK)) person->chosen = IDOK;
      return 0;
    }
  }
  return CallWindowProcW(person ? person->previous : DefDlgProcW, hwnd, msg, wparam, lparam);
}

}  // namespace

int show_message_box_window(MessageBoxRecord box) {
  const UINT flags = box.flags;
  HWND owner = box.owner ? GetAncestor(box.owner, GA_ROOT) : nullptr;
  std::vector<HWND> disabled;
  if (owner) {
    if (IsWindowEnabled(owner)) {
      EnableWindow(owner, FALSE);
      disabled.push_back(owner);
    }
  } else if ((flags & MB_MODEMASK) == MB_TASKMODAL) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM list) {
          if (IsWindowEnabled(h) && IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&disabled));
    for (HWND h : disabled) EnableWindow(h, FALSE);
  }

  // Size from the text: about 7 pixels a character, 16 a line.
  size_t longest = 0, lines = 1, run = 0;
  for (char16_t c : box.text) {
    if (c == u'\n') {
      ++lines;
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  const std::vector<int> buttons = message_box_buttons(flags);
  const int button_w = 75, button_h = 23, gap = 6;
  const int buttons_w = static_cast<int>(buttons.size()) * (button_w + gap) - gap;
  const int client_w = std::clamp(static_cast<int>(longest) * 7 + 40, buttons_w + 24, 600);
  const int text_h = static_cast<int>(std::min<size_t>(lines, 30)) * 16;
  const int client_h = 16 + text_h + 16 + button_h + 12;
  RECT frame{0, 0, client_w, client_h};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME | ((flags & MB_TOPMOST) ? WS_EX_TOPMOST : 0), u"#32770",
                                box.caption.c_str(), style, 100, 100, frame.right - frame.left,
                                frame.bottom - frame.top, owner, nullptr, nullptr, nullptr);
  if (window) {
    CreateWindowExW(0, u"Static", box.text.c_str(), WS_CHILD | WS_VISIBLE | WS_GROUP, 20, 16, client_w - 40, text_h,
                    window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), nullptr, nullptr);
    int x = (client_w - buttons_w) / 2;
    const int default_id = default_message_box_answer(flags);
    for (int id : buttons) {
      DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == default_id ? 1 /* BS_DEFPUSHBUTTON */ : 0);
      CreateWindowExW(0, u"Button", button_text(id), bs, x, client_h - 12 - button_h, button_w, button_h, window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
      x += button_w + gap;
    }
    ShowWindow(window, SW_SHOW);
    if (HWND def = GetDlgItem(window, default_id)) SetFocus(def);
    // The box is painted before anyone answers it.
    pump_until_idle(1000);
  }
  // On a display the person answers: the loop runs until a button of the
  // box is pressed (Escape and the close button count as Cancel when the box
  // has one, as on Windows).
  auto ask_person = [&]() -> std::optional<int> {
    if (!window || !ui::display_attached()) return std::nullopt;
    PersonAnswer person{buttons};
    person_boxes.emplace_back(window, &person);
    person.previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&person_box_proc)));
    ui::run_modal_loop(
        window, [&] { return person.chosen != 0 || !IsWindow(window); }, [] {},
        [&](MSG& msg) { return IsDialogMessageW(window, &msg) != FALSE; });
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(person.previous));
    person_boxes.pop_back();
    if (person.chosen == 0) return std::nullopt;
    return person.chosen;
  };
  const int answer = answer_message_box(std::move(box), ask_person);
  // As the dialog manager ends a box: the owner is enabled before the box
  // goes, so the activation that passes back to it can give the focus back
  // to the control that had it (a disabled window takes no focus).
  for (HWND h : disabled) EnableWindow(h, TRUE);
  if (window) DestroyWindow(window);
  if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  return answer;
}

}  // namespace kemaro::platform
