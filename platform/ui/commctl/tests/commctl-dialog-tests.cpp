// A modal dialog from a resource script holding the common controls,
// driven through its modal loop as a person would: a click on a tab and
// Ctrl+Tab on the focused tabs (the dialog manager must hand Ctrl+Tab to
// the tab control), a click on a list row, an address typed, the pointer
// resting on OK until its tooltip shows the module's string, then OK. The
// dialog procedure writes down the notifications it gets, and a
// screenshot of the dialog (and of the screen with the tip) is kept.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kemaro/clock.h"
#include "kemaro/ui-driver.h"
#include "windows.h"

using kemaro::platform::click_at;
using kemaro::platform::kControl;
using kemaro::platform::move_mouse_to;
using kemaro::platform::on_modal_idle;
using kemaro::platform::press_key;
using kemaro::platform::pump_for;
using kemaro::platform::pump_until_idle;
using kemaro::platform::type_text;

namespace {

// Shared by dialog_proc, which appends, and the steps of the test, which read and clear it. Each
// step therefore sees only what the step before it caused.
std::vector<std::string>& told() {
  static std::vector<std::string> t;
  return t;
}
HMODULE g_module = nullptr;
// Created in fill, then asked by the test for its visibility and text.
HWND g_tip = nullptr;

// A code not listed gives an empty string, which dialog_proc leaves out, so an unrelated
// notification cannot disturb the exact lists compared at the end.
std::string code_name(UINT code) {
  switch (code) {
    case TCN_SELCHANGING: return "TCN_SELCHANGING";
    case TCN_SELCHANGE: return "TCN_SELCHANGE";
    case NM_CLICK: return "NM_CLICK";
    case LVN_ITEMCHANGED: return "LVN_ITEMCHANGED";
    case IPN_FIELDCHANGED: return "IPN_FIELDCHANGED";
    case TTN_SHOW: return "TTN_SHOW";
    default: return "";
  }
}

// Runs during WM_INITDIALOG, before any step of the test. The numbers are the control ids the
// dialog template must use. What the controls report while being filled is thrown away by the
// first step.
void fill(HWND dlg) {
  HWND tab = GetDlgItem(dlg, 1201);
  const char16_t* pages[] = {u"General", u"Ports", u"Advanced"};
  for (int i = 0; i < 3; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(pages[i]));
    SendMessageW(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  HWND list = GetDlgItem(dlg, 1202);
  // The first argument is the mask and the second the values, so only these two styles change.
  // Full-row selection matters later, when the list is clicked in its second column.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
               LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  const int widths[] = {80, 80};
  const char16_t* titles[] = {u"Printer", u"Port"};
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = widths[c];
    col.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(titles[c]));
    SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
  }
  const char16_t* printers[][2] = {{u"Office", u"IP_10.0.0.7"}, {u"Basement", u"USB001"}, {u"Plotter", u"LPT1:"}};
  for (int i = 0; i < 3; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(printers[i][0]));
    // Each row goes in at iItem, in table order, so the port text set just below with the same i
    // lands on the same row.
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(printers[i][1]));
    SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&sub));
  }
  LVITEMW checked{};
  // In a list with checkboxes, state image 1 is the empty box and 2 the ticked one, so this ticks
  // the first row.
  checked.state = INDEXTOSTATEIMAGEMASK(2);
  checked.stateMask = LVIS_STATEIMAGEMASK;
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&checked));
  HWND tree = GetDlgItem(dlg, 1203);
  // Answers the new item's handle, which lets a call be used directly as the parent of another.
  auto add = [&](HTREEITEM parent, const char16_t* text) {
    TVINSERTSTRUCTW in{};
    in.hParent = parent;
    in.hInsertAfter = TVI_LAST;
    in.item.mask = TVIF_TEXT;
    in.item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text));
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
  };
  HTREEITEM office = add(TVI_ROOT, u"Office");
  add(office, u"IP_10.0.0.7");
  add(office, u"USB001");
  add(add(TVI_ROOT, u"Plotter"), u"LPT1:");
  // Comes after the children are added, since an item without any has nothing to expand.
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(office));
  // Differs in all four fields from the address typed later, so the final check cannot pass on a
  // leftover value.
  SendMessageW(GetDlgItem(dlg, 1204), IPM_SETADDRESS, 0, MAKEIPADDRESS(11, 22, 33, 44));
  SendMessageW(GetDlgItem(dlg, 1206), UDM_SETRANGE32, 1, 99);
  SendMessageW(GetDlgItem(dlg, 1206), UDM_SETPOS32, 0, 2);
  SendMessageW(GetDlgItem(dlg, 1207), TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendMessageW(GetDlgItem(dlg, 1207), TBM_SETPOS, TRUE, 4);
  // No range is set, so 60 is taken within the control's default of 0 to 100.
  SendMessageW(GetDlgItem(dlg, 1208), PBM_SETPOS, 60, 0);
  // The OK button's tip comes from the module's string table; a tool with
  // an empty rectangle is a hidden entry that never shows.
  g_tip = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(TOOLTIPS_CLASSW), nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dlg, nullptr, g_module, nullptr);
  SendMessageW(g_tip, TTM_SETMAXTIPWIDTH, 0, 256);
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // With TTF_IDISHWND the tool is identified by the button's window handle in uId. TTF_SUBCLASS
  // lets the tooltip watch the mouse by itself, without the dialog passing messages on.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = dlg;
  ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg, IDOK));
  ti.hinst = g_module;
  // A resource id in place of a pointer makes the tooltip load the text from hinst.
  ti.lpszText = MAKEINTRESOURCEW(7000);
  SendMessageW(g_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  TOOLINFOW hidden{};
  // The older structure size, which ends before the last field, so both sizes are passed to
  // TTM_ADDTOOLW.
  hidden.cbSize = TTTOOLINFOW_V2_SIZE;
  hidden.uFlags = TTF_SUBCLASS;
  hidden.hwnd = dlg;
  hidden.uId = 7001;
  hidden.hinst = g_module;
  hidden.lpszText = MAKEINTRESOURCEW(7001);
  SendMessageW(g_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&hidden));
}

INT_PTR CALLBACK dialog_proc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_INITDIALOG:
      fill(dlg);
      // TRUE leaves it to the dialog manager to give the first control the focus.
      return TRUE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
      const std::string name = code_name(hdr->code);
      // A line is the control's id and the code's name, such as "1201 NM_CLICK". The id is taken
      // from the sending window, except for tool 7001, which is known only by idFrom.
      if (!name.empty()) told().push_back(std::to_string(hdr->idFrom == 7001 ? 7001 : GetDlgCtrlID(hdr->hwndFrom)) +
                                          " " + name);
      // The dialog manager turns this into a zero answer, which for TCN_SELCHANGING means the
      // change of tab may go ahead.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        // The id given here becomes the result of DialogBoxParamW, which the test compares with
        // IDOK.
        EndDialog(dlg, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

class CommonControlDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is static and outlives a test, so it is emptied before each one.
    told().clear();
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(true);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    // The classes must be registered before the dialog is made, or its template could not create
    // the controls.
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    // Loaded as data only: the dialog template and strings can be read, but no code in the module
    // runs.
    g_module = LoadLibraryExW(reinterpret_cast<LPCWSTR>(u"kmcommctl.xrs"), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(g_module);
  }
  void TearDown() override {
    FreeLibrary(g_module);
    kemaro::platform::freeze_clock(false);
  }
};

// The steps are registered first, because DialogBoxParamW does not return until the dialog ends.
// They write to locals by reference, which stay alive for the whole call, and most expectations
// are checked after it.
TEST_F(CommonControlDialogTest, APersonWorksTheDialogsCommonControls) {
  std::vector<std::string> tab_lines, ctrl_tab_lines, list_lines, ip_lines;
  std::u16string tip_text;
  bool tip_shown = false;
  int focus_after_ctrl_tab = 0;
  on_modal_idle(u"#400", [&](HWND dlg) {
    told().clear();  // what filling the controls said
    HWND tab = GetDlgItem(dlg, 1201);
    RECT r{};
    // Asking for the tab's rectangle avoids relying on font widths. Index 1 is the "Ports" tab,
    // and its centre is clicked.
    SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    click_at(tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  });
  on_modal_idle(u"#400", [&](HWND dlg) {
    // Read one step after the click, when the modal loop has handled both press and release.
    tab_lines = told();
    told().clear();
    (void)dlg;
    press_key(VK_TAB, kControl);  // the focus is on the tabs since the click
  });
  on_modal_idle(u"#400", [&](HWND dlg) {
    ctrl_tab_lines = told();
    told().clear();
    focus_after_ctrl_tab = GetDlgCtrlID(GetFocus());
    HWND list = GetDlgItem(dlg, 1202);
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
    // With columns of 80 pixels, x = 100 lies in the port column, so the row is selected only
    // because of the full-row style.
    click_at(list, POINT{100, (row.top + row.bottom) / 2});
  });
  on_modal_idle(u"#400", [&](HWND dlg) {
    list_lines = told();
    told().clear();
    HWND ip = GetDlgItem(dlg, 1204);
    SendMessageW(ip, IPM_CLEARADDRESS, 0, 0);  // the owner's "new address"
    click_at(GetDlgItem(ip, 3), POINT{2, 2});
    press_key(VK_HOME);  // to the first field
  });
  // Each dot moves on to the next field, so the address can be typed in one go.
  on_modal_idle(u"#400", [&](HWND) { type_text(u"192.168.0.9"); });
  on_modal_idle(u"#400", [&](HWND dlg) {
    ip_lines = told();
    told().clear();
    pump_until_idle();
    // The pictures are optional; without the variables the test runs the same checks.
    if (const char* root = std::getenv("KEMARO_ROOT"))
      kemaro::platform::screenshot(dlg, std::filesystem::path(root) / "commctl-dialog.png");
    if (const char* extra = std::getenv("KEMARO_COMMCTL_DIALOG_SHOT")) kemaro::platform::screenshot(dlg, extra);
    move_mouse_to(GetDlgItem(dlg, IDOK), POINT{20, 6});
    // The wait has to outlast the tooltip's delay before it shows.
    pump_for(700);
    tip_shown = IsWindowVisible(g_tip);
    char16_t buffer[80] = {};
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // The tooltip finds a tool by hwnd and uId together, so both must match what fill registered.
    ti.hwnd = dlg;
    ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg, IDOK));
    ti.lpszText = reinterpret_cast<LPWSTR>(buffer);
    // The 80 is the buffer's size in characters, including the terminator.
    SendMessageW(g_tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    tip_text = buffer;
    if (const char* extra = std::getenv("KEMARO_COMMCTL_TIP_SHOT"))
      kemaro::platform::screenshot(GetDesktopWindow(), extra);
  });
  on_modal_idle(u"#400", [&](HWND dlg) {
    DWORD address = 0;
    // The answer is the number of fields that are not blank, so 4 means the whole address was
    // entered.
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 1204), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 4);
    EXPECT_EQ(address, static_cast<DWORD>(MAKEIPADDRESS(192, 168, 0, 9)));
    // Searching from -1 includes the first row; the result 2 is "Plotter", the row that was
    // clicked.
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 1202), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    // Ends the modal loop, so this has to be the last step.
    click_at(GetDlgItem(dlg, IDOK), POINT{10, 6});
  });
  EXPECT_EQ(DialogBoxParamW(g_module, MAKEINTRESOURCEW(400), nullptr, dialog_proc, 0), IDOK);
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
  // The tab changes on the press and NM_CLICK follows on the release, which fixes this order.
  EXPECT_EQ(tab_lines, (std::vector<std::string>{"1201 TCN_SELCHANGING", "1201 TCN_SELCHANGE", "1201 NM_CLICK"}));
  // A change by keyboard sends the same pair but no NM_CLICK.
  EXPECT_EQ(ctrl_tab_lines, (std::vector<std::string>{"1201 TCN_SELCHANGING", "1201 TCN_SELCHANGE"}));
  EXPECT_EQ(focus_after_ctrl_tab, 1201) << "Ctrl+Tab turned the tabs instead of moving the focus";
  EXPECT_EQ(list_lines, (std::vector<std::string>{"1202 LVN_ITEMCHANGED", "1202 NM_CLICK"}));
  ASSERT_FALSE(ip_lines.empty());
  // Typing changes several fields, so only the first line is compared and their number is left
  // open.
  EXPECT_EQ(ip_lines.front(), "1204 IPN_FIELDCHANGED");
  EXPECT_TRUE(tip_shown);
  // Matches the module's string 7000, which shows that the tooltip loaded it by id.
  EXPECT_EQ(tip_text, u"Saves the settings and closes");
}

}  // namespace
