// What the dialog tests share: small control classes that answer the
// dialog manager as the standard controls do (WM_GETDLGCODE, BM_SETSTYLE,
// BM_CLICK, BM_SETCHECK, EM_SETSEL, an owner-drawn list that measures its
// items while it is created), an event log of what the controls and the
// dialog procedure saw, and a fixture that loads the tests' resource module.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/utf.h"
#include "kemaro/clock.h"
#include "kemaro/ui-driver.h"
#include "windows.h"

namespace dialog_test {

// The log: one line per event, such as "create 1001", "font 1001",
// "dialog WM_INITDIALOG", "command 1 0".
inline std::vector<std::string>& events() {
  // A static in an inline function is one object for the whole program, so controls, dialog
  // procedure and tests share this log. SetUp empties it.
  static std::vector<std::string> e;
  return e;
}
inline void log(const std::string& line) { events().push_back(line); }

inline std::string id_of(HWND h) { return std::to_string(static_cast<int>(GetDlgCtrlID(h))); }

// The record an owner-drawn list sends its parent while it is created
// (Windows' MEASUREITEMSTRUCT layout).
struct MeasureItem {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
// Five UINTs take 20 bytes, 4 bytes of padding align itemData, and its 8 bytes make 32; this needs
// a 64-bit ULONG_PTR.
static_assert(sizeof(MeasureItem) == 32);
inline constexpr UINT kListOwnerDrawFixed = 0x0010;  // LBS_OWNERDRAWFIXED
inline constexpr UINT kListType = 2;                 // ODT_LISTBOX

// The font a control was given, kept in second slot of the window's extra bytes.
inline void SetPropFont(HWND h, HFONT f) { SetWindowLongPtrW(h, 8, reinterpret_cast<LONG_PTR>(f)); }
inline HFONT GetPropFont(HWND h) { return reinterpret_cast<HFONT>(GetWindowLongPtrW(h, 8)); }

// Takes what the control procedures below don't handle themselves. WM_CREATE must answer 0 here,
// since -1 would make the creation of the window fail.
inline LRESULT common(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_CREATE:
      log("create " + id_of(h));
      return 0;
    case WM_SETFONT:
      log("font " + id_of(h));
      SetPropFont(h, reinterpret_cast<HFONT>(w));
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(GetPropFont(h));
    case WM_SETFOCUS:
      log("focus " + id_of(h));
      return 0;
    default:
      return DefWindowProcW(h, msg, w, l);
  }
}

inline LRESULT CALLBACK label_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // DLGC_STATIC makes the dialog manager hand the label's mnemonic on to the next control.
  if (msg == WM_GETDLGCODE) return DLGC_STATIC;
  return common(h, msg, w, l);
}

inline LRESULT CALLBACK edit_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_GETDLGCODE:
      // DLGC_WANTCHARS and DLGC_WANTARROWS keep letters and arrows from being used for dialog
      // navigation. DLGC_HASSETSEL makes set_dialog_focus send EM_SETSEL with 0 and -1, logged as
      // "select 1001 0 -1" for control 1001.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case EM_SETSEL:
      log("select " + id_of(h) + " " + std::to_string(static_cast<int>(w)) + " " + std::to_string(static_cast<int>(l)));
      return 0;
    case WM_CHAR: {
      // Control characters, such as those of Tab, Enter and Escape, must not become text.
      if (w < 0x20) return 0;
      wchar_t buffer[256] = {};
      GetWindowTextW(h, reinterpret_cast<LPWSTR>(buffer), 255);
      std::u16string text(reinterpret_cast<const char16_t*>(buffer));
      text.push_back(static_cast<char16_t>(w));
      SetWindowTextW(h, text.c_str());
      return 0;
    }
    default:
      return common(h, msg, w, l);
  }
}

inline DWORD type_of(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK; }

inline LRESULT CALLBACK button_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_GETDLGCODE:
      // The answer is worked out from the current style, so a BM_SETSTYLE changes the next one;
      // update_default_look relies on this to find and move the default button.
      switch (type_of(h)) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case BM_SETSTYLE: {
      const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
      // Only the low 16 bits, the button's own style, are replaced; the high ones hold WS_VISIBLE,
      // WS_DISABLED and WS_TABSTOP and must survive. For IDOK, becoming the default logs "style 1
      // 1" and losing it "style 1 0".
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG>((style & 0xFFFF0000u) | (static_cast<DWORD>(w) & 0xFFFF)));
      log("style " + id_of(h) + " " + std::to_string(static_cast<DWORD>(w) & BS_TYPEMASK));
      return 0;
    }
    case BM_GETCHECK:
      // The check state lives in GWLP_USERDATA, so a test must not use that slot of a button for
      // anything else.
      return GetWindowLongPtrW(h, GWLP_USERDATA);
    case BM_SETCHECK:
      SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(w));
      return 0;
    case BM_CLICK: {
      if (!IsWindowEnabled(h)) return 0;
      HWND parent = GetParent(h);
      if (type_of(h) == BS_AUTORADIOBUTTON) {
        // Checks itself and clears the others of its group.
        HWND other = h;
        // Walks the group from h until it comes round to h again, clearing the other automatic
        // radio buttons on the way.
        do {
          other = GetNextDlgGroupItem(parent, other, FALSE);
          if (other != h && type_of(other) == BS_AUTORADIOBUTTON) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        } while (other && other != h);
        SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
      }
      // Sent after the check marks are set, so the parent already finds the new state when it gets
      // the command. Being sent, not posted, it is logged before BM_CLICK returns.
      SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
      return 0;
    }
    default:
      return common(h, msg, w, l);
  }
}

inline LRESULT CALLBACK list_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_CREATE: {
      // Called first so that "create" stands in the log before the lines of the measuring.
      common(h, msg, w, l);
      if (GetWindowLongW(h, GWL_STYLE) & kListOwnerDrawFixed) {
        // The height starts at 16 and dialog_proc writes 21 into the record, so "item height 21"
        // shows that the parent's answer came back and 16 that it did not.
        MeasureItem mi{kListType, static_cast<UINT>(GetDlgCtrlID(h)), 0, 0, 16, 0};
        SendMessageW(GetParent(h), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
        log("item height " + std::to_string(mi.itemHeight));
      }
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      return common(h, msg, w, l);
  }
}

// SetUp calls this for every test. The classes stay registered after the first, so later calls
// fail, and their result is ignored.
inline void register_controls() {
  struct Class {
    const char16_t* name;
    WNDPROC proc;
  };
  for (const Class& c : {Class{u"TestLabel", label_proc}, Class{u"TestEdit", edit_proc},
                         Class{u"TestButton", button_proc}, Class{u"TestList", list_proc}}) {
    WNDCLASSEXW w{};
    w.cbSize = sizeof w;
    w.lpfnWndProc = c.proc;
    // Room for two 8-byte slots; the font is kept in the second, at offset 8.
    w.cbWndExtra = 16;
    w.lpszClassName = c.name;
    RegisterClassExW(&w);
  }
}

// The dialog procedure of the tests: logs what the dialog gets and lets a
// test answer.
using DialogHandler = std::function<bool(HWND, UINT, WPARAM, LPARAM, INT_PTR*)>;
// A handler that returns true has its *result returned by dialog_proc; with false, or with no
// handler set, dialog_proc gives its own answer.
inline DialogHandler& dialog_handler() {
  static DialogHandler h;
  return h;
}

inline const char* message_name(UINT msg) {
  switch (msg) {
    case WM_SETFONT: return "WM_SETFONT";
    case WM_MEASUREITEM: return "WM_MEASUREITEM";
    case WM_INITDIALOG: return "WM_INITDIALOG";
    default: return nullptr;
  }
}

inline INT_PTR CALLBACK dialog_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (const char* name = message_name(msg)) {
    std::string line = std::string("dialog ") + name;
    if (msg == WM_MEASUREITEM) {
      // DWLP_USER is filled at WM_INITDIALOG, so a list measured while it is created normally logs
      // "user 0".
      line += " " + std::to_string(reinterpret_cast<MeasureItem*>(l)->CtlID) + " user " +
              std::to_string(GetWindowLongPtrW(h, DWLP_USER));
      reinterpret_cast<MeasureItem*>(l)->itemHeight = 21;
    }
    log(line);
  }
  if (msg == WM_COMMAND) log("command " + std::to_string(LOWORD(w)) + " " + std::to_string(HIWORD(w)));
  if (msg == WM_HELP) log("help " + std::to_string(reinterpret_cast<HELPINFO*>(l)->iCtrlId));
  if (msg == WM_INITDIALOG) SetWindowLongPtrW(h, DWLP_USER, l);
  INT_PTR result = 0;
  // Runs after the logging, so a handler can change the answer but not hide the event.
  if (dialog_handler() && dialog_handler()(h, msg, w, l, &result)) return result;
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Events from the first one starting with `from` on.
inline std::vector<std::string> events_from(const std::string& from) {
  std::vector<std::string> out;
  // Stays set after the first match, so later events are kept whatever they begin with; without a
  // match the result is empty.
  bool on = false;
  for (const auto& e : events()) {
    if (e.rfind(from, 0) == 0) on = true;
    if (on) out.push_back(e);
  }
  return out;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events().clear();
    dialog_handler() = nullptr;
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(true);
    register_controls();
    module_ = LoadLibraryExW(u"kmdialogs.xrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A failed assertion here skips the test body but not TearDown, which therefore checks module_
    // before freeing it.
    ASSERT_TRUE(module_);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DefWindowProcW;
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    c.lpszClassName = u"TestMain";
    RegisterClassExW(&c);
    main_ = CreateWindowExW(0, u"TestMain", u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_TRUE(main_);
  }
  void TearDown() override {
    // Cleared before windows are destroyed: the handler may refer to locals of a test body that
    // has already returned.
    dialog_handler() = nullptr;
    // Windows are collected first and destroyed afterwards, so the enumeration doesn't run over a
    // changing set. One that went with its owner is simply not found any more.
    std::vector<HWND> left;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM l) {
          reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&left));
    for (HWND h : left) DestroyWindow(h);
    if (module_) FreeLibrary(module_);
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(false);
  }

  // Runs `steps` one per idle point of the modal loop of dialog `id`.
  void script(WORD id, std::vector<std::function<void(HWND)>> steps) {
    // A dialog made from an integer id is matched as "#" and the number, so 100 gives "#100".
    const std::u16string match = u"#" + kemaro::platform::to_utf16(std::to_string(id));
    for (auto& s : steps) kemaro::platform::on_modal_idle(match, s);
  }

  HINSTANCE module_ = nullptr;
  HWND main_ = nullptr;
};

}  // namespace dialog_test
