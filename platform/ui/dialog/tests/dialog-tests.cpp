// Making and ending dialogs: the order of creation, the modal loop with its
// disabled owner and EndDialog's value, DefDlgProc's return rules, dialog
// units, templates that cannot be used, templates from memory and ANSI
// dialog procedures, the stall rule, and the helpers that reach controls.
#include <cstring>

#include "dialog-test-support.h"

using namespace dialog_test;
using kemaro::platform::find_dialog;
using kemaro::platform::pump_until_idle;

namespace {

const LPCWSTR kOrderForm = MAKEINTRESOURCEW(100);

TEST_F(DialogTest, AModalDialogIsMadeInWindowsOrderAndEndsWithItsValue) {
  HWND seen_dialog = nullptr;
  bool owner_disabled = false, shown = false;
  HWND focus = nullptr, edit = nullptr;
  LONG_PTR instance = 0, user = 0;
  script(100, {[&](HWND dlg) {
    seen_dialog = dlg;
    owner_disabled = !IsWindowEnabled(main_);
    shown = IsWindowVisible(dlg);
    focus = GetFocus();
    edit = GetDlgItem(dlg, 1001);
    instance = GetWindowLongPtrW(dlg, GWLP_HINSTANCE);
    user = GetWindowLongPtrW(dlg, DWLP_USER);
    EXPECT_EQ(find_dialog(100), dlg);
    EXPECT_TRUE(EndDialog(dlg, 42));
    EXPECT_TRUE(IsWindow(dlg));  // EndDialog only marks it
  }});
  const INT_PTR result = DialogBoxParamW(module_, kOrderForm, main_, dialog_proc, 0x1234);
  EXPECT_EQ(result, 42);
  ASSERT_TRUE(seen_dialog);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(shown);
  EXPECT_EQ(instance, reinterpret_cast<LONG_PTR>(module_));
  EXPECT_EQ(user, 0x1234);
  EXPECT_EQ(focus, edit);
  // Afterwards the dialog is gone and the owner is back.
  EXPECT_FALSE(IsWindow(seen_dialog));
  EXPECT_FALSE(find_dialog(100));
  EXPECT_TRUE(IsWindowEnabled(main_));
  EXPECT_EQ(GetActiveWindow(), main_);

  // The font goes to the dialog first, then each control in template order
  // is made and given the font; the owner-drawn list measures its items
  // while it is made, before WM_INITDIALOG and with no DWLP_USER yet; the
  // first tab stop (the edit) has its text selected.
  auto order = events_from("dialog WM_SETFONT");
  order.resize(std::min<size_t>(order.size(), 27));
  const std::vector<std::string> expected = {
      "dialog WM_SETFONT",
      "create -1", "font -1",
      "create 1001", "font 1001",
      "create 1002", "font 1002",
      "create 1003", "font 1003",
      "create 1004", "font 1004",
      "create 1005", "font 1005",
      "create 1006", "dialog WM_MEASUREITEM 1006 user 0", "item height 21", "font 1006",
      "create 1", "font 1",
      "create 2", "font 2",
      "create 1009", "font 1009",
      "dialog WM_INITDIALOG",
      "select 1001 0 -1",
  };
  ASSERT_GE(order.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + static_cast<long>(expected.size())), expected);
}

TEST_F(DialogTest, EveryControlGetsTheDialogFontAndWmGetFontAnswersIt) {
  HWND dlg = CreateDialogParamW(module_, kOrderForm, main_, dialog_proc, 0);
  ASSERT_TRUE(dlg);
  auto font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  ASSERT_TRUE(font);
  for (int id : {1001, 1002, 1006, IDOK, IDCANCEL})
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg, id, WM_GETFONT, 0, 0)), font) << id;
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -11);  // 8 points at 96 pixels an inch
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfCharSet, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(lf.lfFaceName)), u"MS Shell Dlg");
  // A dialog without a font in its template has none.
  HWND plain = CreateDialogParamW(module_, MAKEINTRESOURCEW(101), main_, dialog_proc, 0);
  ASSERT_TRUE(plain);
  EXPECT_EQ(SendMessageW(plain, WM_GETFONT, 0, 0), 0);
}

TEST_F(DialogTest, DialogUnitsComeFromTheDialogFont) {
  HWND dlg = CreateDialogParamW(module_, kOrderForm, main_, dialog_proc, 0);
  ASSERT_TRUE(dlg);
  RECT units{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(dlg, &units));
  const int bx = units.right, by = units.bottom;
  // The 8-point dialog face stands for DejaVu Sans: its letters average 7
  // units of (x / 26 + 1) / 2 and its cell is 13 pixels high, the same on
  // every run with the installed font.
  EXPECT_EQ(bx, 7);
  EXPECT_EQ(by, 13);
  // The client area is the template's size, each control its rectangle.
  RECT client;
  GetClientRect(dlg, &client);
  EXPECT_EQ(client.right, MulDiv(180, bx, 4));
  EXPECT_EQ(client.bottom, MulDiv(100, by, 8));
  RECT edit;
  GetWindowRect(GetDlgItem(dlg, 1001), &edit);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&edit), 2);
  EXPECT_EQ(edit.left, MulDiv(40, bx, 4));
  EXPECT_EQ(edit.top, MulDiv(7, by, 8));
  EXPECT_EQ(edit.right - edit.left, MulDiv(100, bx, 4));
  EXPECT_EQ(edit.bottom - edit.top, MulDiv(12, by, 8));
  // The template's position is in the owner's client coordinates.
  POINT origin{0, 0};
  ClientToScreen(main_, &origin);
  RECT window;
  GetWindowRect(dlg, &window);
  EXPECT_EQ(window.left, origin.x + MulDiv(20, bx, 4));
  EXPECT_EQ(window.top, origin.y + MulDiv(10, by, 8));
  // Without a font: the system font's units, which GetDialogBaseUnits gives.
  HWND plain = CreateDialogParamW(module_, MAKEINTRESOURCEW(101), main_, dialog_proc, 0);
  RECT system{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(plain, &system));
  const LONG base = GetDialogBaseUnits();
  EXPECT_EQ(system.right, LOWORD(base));
  EXPECT_EQ(system.bottom, HIWORD(base));
  // Only a dialog has units.
  RECT r{0, 0, 4, 8};
  EXPECT_FALSE(MapDialogRect(main_, &r));
}

TEST_F(DialogTest, DefDlgProcAnswersByTheReturnRule) {
  HWND dlg = CreateDialogParamW(module_, kOrderForm, main_, dialog_proc, 0);
  ASSERT_TRUE(dlg);
  HBRUSH brush = GetSysColorBrush(COLOR_HIGHLIGHT);
  struct Case {
    const char* what;
    UINT msg;
    bool handled;      // the procedure answers TRUE (or its own value)
    INT_PTR answer;    // what the procedure returns when handling
    LONG_PTR result;   // DWLP_MSGRESULT it sets
    LRESULT expected;  // what SendMessage gives
  };
  const Case cases[] = {
      {"handled: DWLP_MSGRESULT", WM_USER + 5, true, TRUE, 77, 77},
      {"handled with no result", WM_USER + 6, true, TRUE, 0, 0},
      {"not handled: default processing", WM_USER + 7, false, FALSE, 77, 0},
      {"WM_NOTIFY not handled", WM_NOTIFY, false, FALSE, 5, 0},
      {"WM_CTLCOLORDLG: its own value", WM_CTLCOLORDLG, true, reinterpret_cast<INT_PTR>(brush), 0,
       reinterpret_cast<LRESULT>(brush)},
      {"WM_VKEYTOITEM: its own value", WM_VKEYTOITEM, true, -2, 9, -2},
      {"WM_VKEYTOITEM not handled: default action", WM_VKEYTOITEM, false, FALSE, 9, -1},
      {"WM_CHARTOITEM: its own value", WM_CHARTOITEM, true, 3, 9, 3},
      {"WM_COMPAREITEM: its own value", WM_COMPAREITEM, true, -1, 9, -1},
      {"DM_GETDEFID not handled: the default button", DM_GETDEFID, false, FALSE, 0, MAKELRESULT(IDOK, DC_HASDEFID)},
  };
  for (const Case& c : cases) {
    dialog_handler() = [&](HWND h, UINT msg, WPARAM, LPARAM, INT_PTR* r) {
      if (msg != c.msg) return false;
      SetWindowLongPtrW(h, DWLP_MSGRESULT, c.result);
      *r = c.handled ? c.answer : FALSE;
      return true;
    };
    EXPECT_EQ(SendMessageW(dlg, c.msg, 0, 0), c.expected) << c.what;
  }
  dialog_handler() = nullptr;
  // A handled WM_CTLCOLORSTATIC returning FALSE falls back to the default
  // brush of the dialog's colour.
  EXPECT_EQ(SendMessageW(dlg, WM_CTLCOLORSTATIC, 0, 0), reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
}

TEST_F(DialogTest, DefaultButtonIsTheTemplatesOrTheOneSet) {
  HWND dlg = CreateDialogParamW(module_, kOrderForm, main_, dialog_proc, 0);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  events().clear();
  EXPECT_TRUE(SendMessageW(dlg, DM_SETDEFID, IDCANCEL, 0));
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDCANCEL, DC_HASDEFID));
  // The look follows: OK is plain now, Cancel the default.
  EXPECT_EQ(type_of(GetDlgItem(dlg, IDOK)), static_cast<DWORD>(BS_PUSHBUTTON));
  EXPECT_EQ(type_of(GetDlgItem(dlg, IDCANCEL)), static_cast<DWORD>(BS_DEFPUSHBUTTON));
  // A dialog made without a template finds its default button by its look.
  HWND box = CreateWindowExW(0, u"#32770", u"made by hand", WS_POPUP, 0, 0, 100, 100, main_, nullptr, nullptr,
                             nullptr);
  CreateWindowExW(0, u"TestButton", u"Go", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 0, 40, 20, box,
                  reinterpret_cast<HMENU>(7), nullptr, nullptr);
  EXPECT_EQ(SendMessageW(box, DM_GETDEFID, 0, 0), MAKELRESULT(7, DC_HASDEFID));
}

TEST_F(DialogTest, NextDialogControlMovesTheFocusAsAskedAndSelectsAnEditsText) {
  HWND dlg = CreateDialogParamW(module_, kOrderForm, main_, dialog_proc, 0);
  ASSERT_TRUE(dlg);
  pump_until_idle();
  struct Case {
    const char* what;
    WPARAM wparam;
    LPARAM lparam;
    int focus;
    bool selects;  // the edit's text is selected on the way
  };
  const HWND list = GetDlgItem(dlg, 1006), edit = GetDlgItem(dlg, 1001);
  const Case cases[] = {
      {"a control named", reinterpret_cast<WPARAM>(list), TRUE, 1006, false},
      {"the next tab stop", 0, FALSE, IDOK, false},
      {"the previous tab stop", 1, FALSE, 1006, false},
      {"the edit named: its text is selected", reinterpret_cast<WPARAM>(edit), TRUE, 1001, true},
  };
  for (const Case& c : cases) {
    events().clear();
    SendMessageW(dlg, WM_NEXTDLGCTL, c.wparam, c.lparam);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focus) << c.what;
    EXPECT_EQ(!events_from("select 1001 0 -1").empty(), c.selects) << c.what;
  }
}

TEST_F(DialogTest, TemplatesThatCannotBeUsedFailTheCall) {
  struct Case {
    const char* what;
    LPCWSTR name;
    DWORD error;  // 0: any
  };
  const Case cases[] = {
      {"no such template", MAKEINTRESOURCEW(999), ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a template cut short", MAKEINTRESOURCEW(103), ERROR_INVALID_DATA},
      {"a control of no class", MAKEINTRESOURCEW(102), 0},
  };
  for (const Case& c : cases) {
    events().clear();
    SetLastError(0);
    EXPECT_EQ(DialogBoxParamW(module_, c.name, main_, dialog_proc, 0), -1) << c.what;
    if (c.error) EXPECT_EQ(GetLastError(), c.error) << c.what;
    SetLastError(0);
    EXPECT_FALSE(CreateDialogParamW(module_, c.name, main_, dialog_proc, 0)) << c.what;
    if (c.error) EXPECT_EQ(GetLastError(), c.error) << c.what;
    // Nothing is left behind: no dialog, no WM_INITDIALOG, the owner enabled.
    EXPECT_FALSE(FindWindowW(nullptr, u"Broken")) << c.what;
    EXPECT_TRUE(events_from("dialog WM_INITDIALOG").empty()) << c.what;
    EXPECT_TRUE(IsWindowEnabled(main_)) << c.what;
  }
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
}

TEST_F(DialogTest, ATemplateInMemoryAndAnAnsiDialogProcedure) {
  HRSRC resource = FindResourceW(module_, kOrderForm, RT_DIALOG);
  ASSERT_TRUE(resource);
  const DWORD size = SizeofResource(module_, resource);
  const void* bytes = LockResource(LoadResource(module_, resource));
  // The template copied into memory of the caller's own, as a program that
  // builds or patches templates does.
  void* copy = HeapAlloc(GetProcessHeap(), 0, size);
  std::memcpy(copy, bytes, size);
  // An ANSI procedure: what it sees of a text is ANSI.
  static std::string seen_text;
  seen_text.clear();
  DLGPROC ansi = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> INT_PTR {
    if (msg == WM_SETTEXT) seen_text = reinterpret_cast<const char*>(l);
    if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL) EndDialog(h, 7);
    return msg == WM_INITDIALOG;
  };
  bool checked = false;
  kemaro::platform::on_modal_idle(u"Order form", [&](HWND dlg) {
    // Text messages reach an ANSI procedure in ANSI.
    SendMessageW(dlg, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Grüße"));
    char title[32] = {};
    GetWindowTextA(dlg, title, sizeof title);
    checked = std::string(title) == "Gr\xFC\xDF" "e";
    EXPECT_TRUE(SetDlgItemTextA(dlg, 1001, "typed"));
    char back[8] = {};
    EXPECT_EQ(GetDlgItemTextA(dlg, 1001, back, sizeof back), 5u);
    EXPECT_STREQ(back, "typed");
    kemaro::platform::press_key(VK_ESCAPE);
  });
  EXPECT_EQ(DialogBoxIndirectParamA(module_, static_cast<LPCDLGTEMPLATEA>(copy), main_, ansi, 0), 7);
  EXPECT_TRUE(checked);
  EXPECT_EQ(seen_text, "Gr\xFC\xDF" "e");
  // CreateDialogIndirectParamW reads the same memory.
  HWND dlg = CreateDialogIndirectParamW(module_, static_cast<LPCDLGTEMPLATEW>(copy), main_, dialog_proc, 0);
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(GetDlgItem(dlg, 1006));
  DestroyWindow(dlg);
  HeapFree(GetProcessHeap(), 0, copy);

  // A template handed over straight from its resource is read within the
  // resource: the damaged one fails rather than reading past it.
  HRSRC damaged = FindResourceW(module_, MAKEINTRESOURCEW(103), RT_DIALOG);
  ASSERT_TRUE(damaged);
  const void* damaged_bytes = LockResource(LoadResource(module_, damaged));
  SetLastError(0);
  EXPECT_EQ(DialogBoxIndirectParamW(module_, static_cast<LPCDLGTEMPLATEW>(damaged_bytes), main_, dialog_proc, 0),
            -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST_F(DialogTest, ADialogMadeFromItsLockedResourceIsFoundByItsTemplate) {
  // The way MFC makes every dialog: the resource found, loaded and locked,
  // and the indirect call given the locked bytes.
  HRSRC resource = FindResourceW(module_, MAKEINTRESOURCEW(101), RT_DIALOG);
  ASSERT_TRUE(resource);
  const DWORD size = SizeofResource(module_, resource);
  const void* locked = LockResource(LoadResource(module_, resource));
  ASSERT_TRUE(locked);
  HWND modeless = CreateDialogIndirectParamW(module_, static_cast<LPCDLGTEMPLATEW>(locked), main_, dialog_proc, 0);
  ASSERT_TRUE(modeless);
  EXPECT_EQ(find_dialog(101), modeless);
  DestroyWindow(modeless);
  EXPECT_FALSE(find_dialog(101));

  // A modal one is matched by its template for the driver's steps.
  dialog_handler() = [](HWND h, UINT msg, WPARAM w, LPARAM, INT_PTR*) {
    if (msg == WM_COMMAND && LOWORD(w) == IDOK) EndDialog(h, 42);
    return false;
  };
  HWND seen = nullptr;
  kemaro::platform::on_modal_idle(u"#101", [&](HWND dlg) {
    seen = dlg;
    EXPECT_EQ(find_dialog(101), dlg);
    kemaro::platform::press_key(VK_RETURN);  // the default button, OK
  });
  EXPECT_EQ(DialogBoxIndirectParamW(module_, static_cast<LPCDLGTEMPLATEW>(locked), main_, dialog_proc, 0), 42);
  EXPECT_TRUE(seen);
  EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);

  // A copy in the caller's memory, or a pointer into the resource past its
  // start, is no template of the module's: nothing names it.
  void* copy = HeapAlloc(GetProcessHeap(), 0, size);
  std::memcpy(copy, locked, size);
  HWND from_copy = CreateDialogIndirectParamW(module_, static_cast<LPCDLGTEMPLATEW>(copy), main_, dialog_proc, 0);
  ASSERT_TRUE(from_copy);
  EXPECT_FALSE(find_dialog(101));
  DestroyWindow(from_copy);
  HeapFree(GetProcessHeap(), 0, copy);
  dialog_handler() = nullptr;
}

TEST_F(DialogTest, AStalledDialogEndsThroughItsCancelPath) {
  struct Case {
    const char* what;
    bool ends_on_cancel;
    INT_PTR expected;
    size_t stalls;
  };
  const Case cases[] = {
      {"ends on IDCANCEL", true, IDCANCEL, 1},
      {"ignores IDCANCEL: ends anyway as cancelled", false, IDCANCEL, 2},
  };
  for (const Case& c : cases) {
    kemaro::platform::reset_ui_driver();
    dialog_handler() = [&](HWND h, UINT msg, WPARAM w, LPARAM, INT_PTR*) {
      if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL && c.ends_on_cancel) EndDialog(h, IDCANCEL);
      return false;
    };
    EXPECT_EQ(DialogBoxParamW(module_, kOrderForm, main_, dialog_proc, 0), c.expected) << c.what;
    const auto stalls = kemaro::platform::stall_history();
    ASSERT_EQ(stalls.size(), c.stalls) << c.what;
    EXPECT_EQ(stalls[0].title, u"Order form") << c.what;
    EXPECT_FALSE(FindWindowW(nullptr, u"Order form")) << c.what;
    EXPECT_TRUE(IsWindowEnabled(main_)) << c.what;
  }
}

TEST_F(DialogTest, AModalDialogIsShownEvenWithoutWsVisibleAndAChildOwnerStandsForItsWindow) {
  HWND child = CreateWindowExW(0, u"TestMain", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, main_, nullptr, nullptr,
                               nullptr);
  bool shown = false, owner_disabled = false;
  HWND owner = nullptr;
  script(101, {[&](HWND dlg) {
    shown = IsWindowVisible(dlg);
    owner_disabled = !IsWindowEnabled(main_);
    owner = GetWindow(dlg, GW_OWNER);
    EndDialog(dlg, 0);
  }});
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(101), child, dialog_proc, 0), 0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(owner_disabled);
  EXPECT_EQ(owner, main_);
  EXPECT_TRUE(IsWindowEnabled(main_));
}

TEST_F(DialogTest, AModelessDialogRunsInTheCallersLoop) {
  HWND dlg = CreateDialogParamW(module_, kOrderForm, main_, dialog_proc, 0);
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_TRUE(IsWindowEnabled(main_));  // a modeless dialog disables nothing
  pump_until_idle();
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1001));
  // The caller's loop hands each message to IsDialogMessage first.
  events().clear();
  ASSERT_TRUE(kemaro::platform::press_key(VK_TAB));
  MSG m;
  for (int i = 0; i < 100 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (!IsDialogMessageW(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1002));
  // EndDialog hides a modeless dialog; DestroyWindow ends it.
  EXPECT_TRUE(EndDialog(dlg, 1));
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_TRUE(DestroyWindow(dlg));
  EXPECT_FALSE(EndDialog(dlg, 1));
}

TEST_F(DialogTest, ControlsByIdTextsNumbersAndChecks) {
  HWND dlg = CreateDialogParamW(module_, kOrderForm, main_, dialog_proc, 0);
  ASSERT_TRUE(dlg);
  struct IntCase {
    const char16_t* text;
    BOOL is_signed;
    UINT value;
    BOOL translated;
  };
  const IntCase ints[] = {
      {u"42", FALSE, 42, TRUE},
      {u"  17", FALSE, 17, TRUE},
      {u"-5", TRUE, static_cast<UINT>(-5), TRUE},
      {u"-5", FALSE, 0, FALSE},
      {u"12mm", FALSE, 12, TRUE},
      {u"4294967295", FALSE, 4294967295u, TRUE},
      {u"4294967296", FALSE, 0, FALSE},
      {u"2147483648", TRUE, 0, FALSE},
      {u"-2147483648", TRUE, 0x80000000u, TRUE},
      {u"", FALSE, 0, FALSE},
      {u"abc", TRUE, 0, FALSE},
  };
  for (const IntCase& c : ints) {
    SetDlgItemTextW(dlg, 1001, c.text);
    BOOL ok = -1;
    EXPECT_EQ(GetDlgItemInt(dlg, 1001, &ok, c.is_signed), c.value) << kemaro::platform::to_utf8(c.text);
    EXPECT_EQ(ok, c.translated) << kemaro::platform::to_utf8(c.text);
  }
  EXPECT_TRUE(SetDlgItemInt(dlg, 1001, static_cast<UINT>(-12), TRUE));
  wchar_t text[16] = {};
  GetDlgItemTextW(dlg, 1001, reinterpret_cast<LPWSTR>(text), 16);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"-12");
  SetDlgItemInt(dlg, 1001, static_cast<UINT>(-12), FALSE);
  GetDlgItemTextW(dlg, 1001, reinterpret_cast<LPWSTR>(text), 16);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"4294967284");

  // Checks set by the program notify nothing.
  events().clear();
  EXPECT_TRUE(CheckRadioButton(dlg, 1002, 1005, 1003));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1002), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(CheckRadioButton(dlg, 1002, 1005, 1005));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1005), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(CheckDlgButton(dlg, 1002, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1002), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(events_from("command").empty());
  EXPECT_FALSE(CheckDlgButton(dlg, 4711, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 4711), 0u);
  EXPECT_FALSE(GetDlgItem(dlg, 4711));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dlg, 1006)), 1006);
}

TEST_F(DialogTest, TabAndGroupOrderSkipHiddenDisabledAndNonStops) {
  HWND dlg = CreateDialogParamW(module_, kOrderForm, main_, dialog_proc, 0);
  ASSERT_TRUE(dlg);
  auto item = [&](int id) { return GetDlgItem(dlg, id); };
  struct Case {
    const char* what;
    HWND (*fn)(HWND, HWND, BOOL);
    int from;  // 0: no control
    BOOL previous;
    int expected;
  };
  const Case cases[] = {
      {"first tab stop", GetNextDlgTabItem, 0, FALSE, 1001},
      {"last tab stop (the hidden one is skipped)", GetNextDlgTabItem, 0, TRUE, IDCANCEL},
      {"edit -> first radio", GetNextDlgTabItem, 1001, FALSE, 1002},
      {"radio -> list (the group's others are no stops)", GetNextDlgTabItem, 1002, FALSE, 1006},
      {"Cancel wraps to the edit", GetNextDlgTabItem, IDCANCEL, FALSE, 1001},
      {"edit back to Cancel", GetNextDlgTabItem, 1001, TRUE, IDCANCEL},
      {"from a non-stop label", GetNextDlgTabItem, -1, FALSE, 1001},
      {"group: Red -> Green", GetNextDlgGroupItem, 1002, FALSE, 1003},
      {"group: Green -> Yellow (Blue disabled)", GetNextDlgGroupItem, 1003, FALSE, 1005},
      {"group: Yellow wraps to Red", GetNextDlgGroupItem, 1005, FALSE, 1002},
      {"group: Red back to Yellow", GetNextDlgGroupItem, 1002, TRUE, 1005},
      {"group of one: the list itself", GetNextDlgGroupItem, 1006, FALSE, 1006},
      {"group: OK -> Cancel (Hidden is hidden)", GetNextDlgGroupItem, IDOK, FALSE, IDCANCEL},
      {"group: Cancel wraps to OK", GetNextDlgGroupItem, IDCANCEL, FALSE, IDOK},
  };
  for (const Case& c : cases) {
    HWND from = c.from == 0 ? nullptr : (c.from == -1 ? item(0xFFFF) : item(c.from));
    if (c.from == -1) {
      from = GetWindow(dlg, GW_CHILD);  // the label comes first
    }
    EXPECT_EQ(c.fn(dlg, from, c.previous), item(c.expected)) << c.what;
  }
}

}  // namespace

namespace {

// A wait dialog: its timer and a worker thread both reach it while its
// modal loop runs, as the system's progress and wait dialogs rely on.
TEST_F(DialogTest, TheModalLoopServesTimersAndOtherThreads) {
  dialog_handler() = [](HWND h, UINT msg, WPARAM w, LPARAM, INT_PTR*) {
    if (msg == WM_INITDIALOG) SetTimer(h, 9, 5000, nullptr);
    if (msg == WM_TIMER && w == 9) {
      KillTimer(h, 9);
      EndDialog(h, 9);
    }
    return false;
  };
  const ULONGLONG before = GetTickCount64();
  EXPECT_EQ(DialogBoxParamW(module_, kOrderForm, main_, dialog_proc, 0), 9);
  EXPECT_GE(GetTickCount64() - before, 5000u);  // the idle loop skipped the clock to the timer
  EXPECT_TRUE(kemaro::platform::stall_history().empty());

  // A worker sends to the dialog; the answer comes from the loop's thread.
  static HWND target;
  static DWORD answered_on;
  target = nullptr;
  answered_on = 0;
  dialog_handler() = [](HWND h, UINT msg, WPARAM, LPARAM, INT_PTR*) {
    if (msg == WM_INITDIALOG) target = h;
    if (msg == WM_USER + 20) {
      answered_on = GetCurrentThreadId();
      EndDialog(h, 20);
    }
    return false;
  };
  kemaro::platform::on_modal_idle(u"#100", [](HWND) {
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          SendMessageW(target, WM_USER + 20, 0, 0);
          return 0;
        },
        nullptr, 0, nullptr);
    CloseHandle(worker);
  });
  EXPECT_EQ(DialogBoxParamW(module_, kOrderForm, main_, dialog_proc, 0), 20);
  EXPECT_EQ(answered_on, GetCurrentThreadId());
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
}

}  // namespace
